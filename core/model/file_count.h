// FileCount: what the statistics need to know about one file for one label.
//
// Plain value type; safe for concurrent use by multiple threads.
#pragma once

#include <cstdint>

namespace quorvel {

struct FileCount {
  std::uint64_t words = 0;  // the file's word count
  std::uint64_t count = 0;  // matches of the label in the file
};

}  // namespace quorvel
