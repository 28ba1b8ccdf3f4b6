// Whole-file reads with the system's own failure descriptions.
#pragma once

#include <string>

#include "core/failure.h"

namespace quorvel {

// The whole content of the file at path. The failure names the path and says
// what the system said ("No such file or directory: /x/a.txt"); a directory
// is a failure too ("Is a directory: /x").
Result<std::string> read_whole_file(const std::string& path);

// The description of a failed file operation on path: the system's own words
// for error_number, then the path ("Permission denied: /x/y.csv").
Failure system_failure(int error_number, const std::string& path);

}  // namespace quorvel
