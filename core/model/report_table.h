// ReportTable: a table of labels, texts and numbers that a view shows and a
// file keeps, for the tables that follow from the counts (dispersion, group
// comparison). Plain data; safe to share between threads once built.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/display_values.h"

namespace quorvel {

// An empty cell stands for an undefined value (no words, no matches): it is
// never shown as 0 or NaN.
using ReportCell = std::variant<std::monostate, std::string, DisplayValue>;

struct ReportTable {
  std::vector<std::string> headings;
  std::vector<std::vector<ReportCell>> rows;  // each as long as headings
};

// "" for an empty cell, the text itself, or the number's text form.
std::string cell_text(const ReportCell& cell);

// The number a cell shows, for sorting and for a workbook's number cells;
// nullopt for empty and text cells.
std::optional<double> cell_number(const ReportCell& cell);

// A fraction as the Ratio mode shows it: rounded to digits decimals, or an
// empty cell when undefined.
ReportCell rounded_cell(std::optional<double> value, int digits);

// value to digits significant digits, correctly rounded as round_decimal
// rounds to decimals (p-values, so that a tiny p still reads as one), or an
// empty cell when undefined.
ReportCell significant_cell(std::optional<double> value, int digits);

}  // namespace quorvel
