// The two scales a rate is shown in: matches per 1,000 words, or per
// million words (rare phenomena read better as whole numbers). Plain
// functions; safe on any thread.
#pragma once

#include <string_view>

namespace quorvel {

enum class RateScale { per_thousand_words, per_million_words };

// What a rate per 1,000 words is multiplied by to be on scale: 1 or 1,000.
inline double rate_factor(RateScale scale) { return scale == RateScale::per_million_words ? 1000.0 : 1.0; }

// "per 1,000 words" or "per million words".
inline std::string_view rate_scale_text(RateScale scale) {
  return scale == RateScale::per_million_words ? "per million words" : "per 1,000 words";
}

}  // namespace quorvel
