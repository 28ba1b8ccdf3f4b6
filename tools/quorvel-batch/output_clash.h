// Outputs never replace inputs: the check that an output path names neither
// a file the run reads nor another output, by the files themselves (device
// and inode), so that "./a.txt", "dir/../a.txt" and a symbolic link to a.txt
// are all a.txt. Pure apart from looking at the file system; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"

namespace quorvel::batch {

// A path with what it is to the run, as the user is told of it:
// "--out", "corpus file", "the pattern file".
struct RolePath {
  std::string role;
  std::string path;
};

// The first output that is an input or an earlier output, worded, or
// nullopt. An output that does not exist yet is known by its folder and its
// name; an input that does not exist names nothing to protect.
std::optional<Failure> output_clash(const std::vector<RolePath>& outputs, const std::vector<RolePath>& inputs);

}  // namespace quorvel::batch
