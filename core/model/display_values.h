// Display values: the number shown for each file and label in the current
// display mode, and the text form every view and export writes it in.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "core/base/ordered_map.h"
#include "core/model/display_mode.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// A whole number or a fraction. The kind matters: a fraction whose value is
// whole still shows its point ("24.0"), a whole number never does.
class DisplayValue {
 public:
  static DisplayValue whole(std::uint64_t value) { return DisplayValue(false, value, 0.0); }
  static DisplayValue fraction(double value) { return DisplayValue(true, 0, value); }

  bool is_fraction() const { return is_fraction_; }
  std::uint64_t whole_value() const { return whole_; }
  double fraction_value() const { return is_fraction_ ? fraction_ : static_cast<double>(whole_); }

  // The same number as a fraction (the export's widening rule).
  DisplayValue widened() const { return fraction(fraction_value()); }

  std::string text() const;

  bool operator==(const DisplayValue&) const = default;

 private:
  DisplayValue(bool is_fraction, std::uint64_t whole, double fraction)
      : is_fraction_(is_fraction), whole_(whole), fraction_(fraction) {}

  bool is_fraction_;
  std::uint64_t whole_;
  double fraction_;
};

// File name -> label -> value, in the order of the snapshot's files.
using DisplayData = OrderedMap<std::string, OrderedMap<std::string, DisplayValue>>;

// The values of snapshot in mode: the counts, Ratio (matches per 1,000
// words, 3 decimals) or tf-idf (4 decimals). labels are the table's rows
// (the pattern set loaded now): tf-idf counts the files of those only, and
// a label outside them has no weight.
DisplayData calculate_display_values(const SearchSnapshot& snapshot, const std::vector<std::string>& labels,
                                     DisplayMode mode);

// Matches per 1,000 words as the Ratio mode computes them, before rounding:
// count / words · 1000, in that order, so that every table that shows a rate
// shows the Ratio mode's digits for the same counts.
double per_thousand_words(std::uint64_t count, double words);

// value rounded to digits decimals, correctly: the exact binary value goes to
// the nearest multiple of 10^-digits, ties to the even digit.
double round_decimal(double value, int digits);

// The shortest text that reads back as value: positional with at least one
// decimal ("0.0", "7.812") for decimal exponents -4..15, else exponent form
// ("1e-05", "1e+16").
std::string fraction_text(double value);

}  // namespace quorvel
