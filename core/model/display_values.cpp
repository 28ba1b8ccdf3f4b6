/*
 * Computes the number for each file and label in a display mode, and writes such numbers as text.
 * calculate_display_values picks the mode's function, and each of these passes its own formula to
 * map_counts, which walks the files and their counts. Ratio and tf-idf results go through
 * round_decimal before they are stored as fractions, so that fraction_text later has only the
 * rounded value's digits to write.
 */
#include "core/model/display_values.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace quorvel {

namespace {

// The words a ratio divides by.
double words_of(const FileSearchResult& file) { return static_cast<double>(file.words); }

// Display data with one value per file and label of the snapshot, in their
// order. value_of(words, label, count) gives the value.
template <typename ValueOf>
DisplayData map_counts(const SearchSnapshot& snapshot, ValueOf value_of) {
  DisplayData data;
  data.reserve(snapshot.files().size());
  for (const auto& file : snapshot.files()) {
    const double words = words_of(*file);
    OrderedMap<std::string, DisplayValue> values;
    values.reserve(file->counts.size());
    // Only labels present in the file's own counts get a value; the others have no entry for this
    // file.
    for (const auto& [label, count] : file->counts) values.assign(label, value_of(words, label, count));
    data.assign(file->file_name, std::move(values));
  }
  return data;
}

DisplayData counts(const SearchSnapshot& snapshot) {
  return map_counts(snapshot,
                    [](double, const std::string&, std::uint64_t count) { return DisplayValue::whole(count); });
}

DisplayData ratios(const SearchSnapshot& snapshot) {
  return map_counts(snapshot, [](double words, const std::string&, std::uint64_t count) {
    // A file without words would divide by zero. Its value is a whole number, so it shows as "0"
    // and not "0.0".
    if (words <= 0) return DisplayValue::whole(0);
    return DisplayValue::fraction(round_decimal(per_thousand_words(count, words), 3));
  });
}

// df of every label: the files whose count is > 0.
OrderedMap<std::string, std::uint64_t> document_frequencies(const SearchSnapshot& snapshot,
                                                            const std::vector<std::string>& labels) {
  OrderedMap<std::string, std::uint64_t> df;
  df.reserve(labels.size());
  for (const std::string& label : labels) {
    std::uint64_t files = 0;
    // The comparison adds 1 for a file with a match and 0 otherwise, however many matches the file
    // has.
    for (const auto& file : snapshot.files()) files += file->count(label) > 0;
    df.assign(label, files);
  }
  return df;
}

DisplayData tf_idf(const SearchSnapshot& snapshot, const std::vector<std::string>& labels) {
  const auto df = document_frequencies(snapshot, labels);
  const double file_total = static_cast<double>(snapshot.files().size());
  return map_counts(snapshot, [&](double words, const std::string& label, std::uint64_t count) {
    const std::uint64_t* label_df = df.find(label);
    // A label outside the table's rows is not in df, and one with no matching file would divide by
    // zero below; both get a whole 0.
    if (words <= 0 || label_df == nullptr || *label_df == 0) return DisplayValue::whole(0);
    const double tf = static_cast<double>(count) / words;
    // Natural logarithm. With 5 matches in 1,000 words and the label in 2 of 20 files, tf is 0.005
    // and idf is ln 10, about 2.3026, which rounds to 0.0115. A label found in every file has idf
    // 0, and so weight 0 everywhere.
    const double idf = std::log(file_total / static_cast<double>(*label_df));
    return DisplayValue::fraction(round_decimal(tf * idf, 4));
  });
}

}  // namespace

DisplayData calculate_display_values(const SearchSnapshot& snapshot, const std::vector<std::string>& labels,
                                     DisplayMode mode) {
  switch (mode) {
    case DisplayMode::ratio:
      return ratios(snapshot);
    case DisplayMode::tf_idf:
      return tf_idf(snapshot, labels);
    case DisplayMode::counts:
      break;
  }
  return counts(snapshot);
}

double per_thousand_words(std::uint64_t count, double words) { return static_cast<double>(count) / words * 1000; }

double round_decimal(double value, int digits) {
  if (!std::isfinite(value)) return value;
  // to_chars with a precision rounds the exact binary value (ties to even),
  // and from_chars reads back the nearest double: both correctly rounded,
  // which scaling by a power of ten is not.
  char text[400];
  // The largest double has 309 digits before the point, so with a sign and the point the buffer
  // has room for up to 89 decimals.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  double rounded = value;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

std::string fraction_text(double value) {
  // NaN and the infinities are handled first because their text has no exponent for the parsing
  // below to find.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  char text[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view scientific(text, static_cast<std::size_t>(written.ptr - text));
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a '+' is stepped over and a '-' is kept.
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                  exponent);
  if (exponent < -4 || exponent >= 16) return std::string(scientific);

  // Positional form from the shortest digits: sign, digits, exponent.
  const std::string_view mantissa = scientific.substr(0, e);
  const bool negative = mantissa.front() == '-';
  std::string digits;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  std::string result = negative ? "-" : "";
  if (exponent < 0) {
    // 1.5e-03 has digits "15" and exponent -3, so two zeros go in front: "0.0015".
    result += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integer_digits) {
      // 1.2e+03 has two digits for four integer places, so it is padded to "1200.0".
      result += digits + std::string(integer_digits - digits.size(), '0') + ".0";
    } else {
      // 7.812e+00 has one integer place, so the point goes after the first digit: "7.812".
      result += digits.substr(0, integer_digits) + "." + digits.substr(integer_digits);
    }
  }
  return result;
}

std::string DisplayValue::text() const {
  return is_fraction_ ? fraction_text(fraction_) : std::to_string(whole_);
}

}  // namespace quorvel
