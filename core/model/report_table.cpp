/*
 * Turns optional figures into display cells and reads cells back as text or as numbers. Rounding
 * happens once, when a cell is built, and both readers then go through DisplayValue::text().
 */
#include "core/model/report_table.h"

#include <charconv>
#include <cmath>

namespace quorvel {

std::string cell_text(const ReportCell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* value = std::get_if<DisplayValue>(&cell)) return value->text();
  return {};
}

std::optional<double> cell_number(const ReportCell& cell) {
  const auto* value = std::get_if<DisplayValue>(&cell);
  if (value == nullptr) return std::nullopt;
  // The figure a reader of the text form sees, so views, text files and
  // workbooks agree to the last digit.
  const std::string text = value->text();
  double number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

ReportCell rounded_cell(std::optional<double> value, int digits) {
  // A NaN or an infinity becomes an empty cell just as a missing value does.
  if (!value || !std::isfinite(*value)) return std::monostate{};
  return DisplayValue::fraction(round_decimal(*value, digits));
}

ReportCell significant_cell(std::optional<double> value, int digits) {
  if (!value || !std::isfinite(*value)) return std::monostate{};
  char text[64];
  // Scientific precision counts the digits after the point, hence digits - 1: with digits 4,
  // 0.000123456 is written as 1.235e-04 and read back as 0.0001235.
  const auto written = std::to_chars(text, text + sizeof text, *value, std::chars_format::scientific, digits - 1);
  double rounded = *value;
  std::from_chars(text, written.ptr, rounded);
  return DisplayValue::fraction(rounded);
}

}  // namespace quorvel
