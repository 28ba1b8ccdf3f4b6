// How a long save tells its caller how far it has got, and how the caller
// asks it to stop. A stopped save fails with kSaveCancelled and leaves the
// target as it was, as any failed save does.
//
// The report is called on the saving thread; whatever it touches must be
// safe to reach from there.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvel {

inline constexpr std::string_view kSaveCancelled = "the save was cancelled";

struct SaveProgress {
  // Told the lines written so far and the lines in all; returns false to
  // ask the save to stop. Empty: the save runs to its end unasked.
  std::function<bool(std::size_t done, std::size_t total)> report;

  bool keep_going(std::size_t done, std::size_t total) const { return !report || report(done, total); }
};

}  // namespace quorvel
