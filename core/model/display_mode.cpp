/*
 * Converts between display modes and their texts by exact, case-sensitive match. Both functions
 * must spell a mode alike, or its text would read back as counts.
 */
#include "core/model/display_mode.h"

namespace quorvel {

std::string_view display_mode_name(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::ratio:
      return "Ratio";
    case DisplayMode::tf_idf:
      return "tf-idf";
    case DisplayMode::counts:
      break;
  }
  return "Counts";
}

DisplayMode display_mode_named(std::string_view name) {
  if (name == "Ratio") return DisplayMode::ratio;
  if (name == "tf-idf") return DisplayMode::tf_idf;
  return DisplayMode::counts;
}

}  // namespace quorvel
