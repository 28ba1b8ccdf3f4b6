// The display drop-down's choices: what number a table shows per file and
// label. Plain values: safe on any thread.
#pragma once

#include <string_view>

namespace quorvel {

enum class DisplayMode { counts, ratio, tf_idf };

// "Counts", "Ratio" or "tf-idf": the drop-down's own texts, which the probe
// and the settings use too.
std::string_view display_mode_name(DisplayMode mode);

// The mode a drop-down text names; any other text is Counts, as the table
// has always treated it.
DisplayMode display_mode_named(std::string_view name);

}  // namespace quorvel
