// Results export: the statistics table of the current display mode as
// comma- or tab-separated UTF-8 text, or as a workbook.
#pragma once

#include <optional>
#include <string>

#include "core/base/failure.h"
#include "core/model/display_values.h"
#include "export/delimited_text.h"

namespace quorvel {

// The file's whole content (byte-order mark first) for display data, with
// files as rows when transpose is set.
std::string results_file_content(const DisplayData& data, bool transpose, char separator);

// Writes data (a display mode's values) in place of path, or returns why
// it could not (frontend/commands.h words either outcome). A path ending in
// ".xlsx" in any case gets a workbook of one sheet: the heading row styled as
// the concordance's, labels and file names as text, and every value as a
// number (a fraction with at least one decimal shown). Any other path gets
// text: commas when it ends in ".csv", tabs otherwise, its labels and file
// names under guard (a workbook's text cells are never formulas). On
// failure the file at path stays as it was.
std::optional<Failure> save_results(const DisplayData& data, const std::string& path, bool transpose,
                                    FormulaGuard guard = FormulaGuard::off);

}  // namespace quorvel
