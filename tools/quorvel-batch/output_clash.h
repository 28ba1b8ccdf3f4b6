// Outputs never replace inputs: the check that an output path names neither
// a file the run reads nor another output, by the files themselves (device
// and inode), so that "./a.txt", "dir/../a.txt" and a symbolic link to a.txt
// are all a.txt; and the check that every output can be saved at all. Pure
// apart from looking at the file system; thread-safe.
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
// name, and a symbolic link (even a dangling one) by the file it points to,
// which its save writes; an input that does not exist names nothing to
// protect.
std::optional<Failure> output_clash(const std::vector<RolePath>& outputs, const std::vector<RolePath>& inputs);

// The first output that cannot be saved, worded ("--out cannot be saved:
// Not a regular file: /dev/null"), or nullopt: a search of hours must not
// end in a file that cannot be written. Tries what the save will do (makes
// its temporary beside the file, then removes it), so a missing or
// read-only folder, a device, a pipe or a folder in the way are all found.
std::optional<Failure> unwritable_output(const std::vector<RolePath>& outputs);

}  // namespace quorvel::batch
