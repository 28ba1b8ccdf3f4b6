// Saving a ReportTable (dispersion, group comparison) in the three forms the
// results table has: comma-separated text for ".csv", a workbook for
// ".xlsx" (any case), tab-separated text otherwise. Text files are UTF-8
// with a byte-order mark, as every export.
//
// Each call works on its own files; calls on different threads do not
// interfere.
#pragma once

#include <optional>
#include <string>

#include "core/base/failure.h"
#include "core/model/report_table.h"
#include "export/delimited_text.h"

namespace quorvel {

// Replaces path with the table, or leaves it as it was and returns why not
// (a text a workbook cannot hold is named with its character). A text file
// writes its text cells under guard.
std::optional<Failure> save_report_table(const ReportTable& table, const std::string& path,
                                         FormulaGuard guard = FormulaGuard::off);

// The whole text form (byte-order mark first), as a ".csv" or ".txt" file
// would hold it with this separator.
std::string report_table_text(const ReportTable& table, char separator);

}  // namespace quorvel
