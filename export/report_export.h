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
#include "frontend/commands.h"

namespace quorvel {

// Replaces path with the table, or leaves it as it was and returns why not.
std::optional<Failure> save_report_table(const ReportTable& table, const std::string& path);

// The whole text form (byte-order mark first), as a ".csv" or ".txt" file
// would hold it with this separator.
std::string report_table_text(const ReportTable& table, char separator);

// The tables a Save can write, for the words of its message boxes.
enum class ReportKind { dispersion, comparison };

// The Save command's refusal before any dialog ("No results to save.", as
// the results' Save says), or nullopt when the table has rows.
std::optional<UserMessage> report_save_refusal(const ReportTable& table);

// save_report_table, and the box to show: "Dispersion table saved to
// {path}" or "Failed to save dispersion table: {reason}" ("Comparison ..."
// likewise).
UserMessage save_report_to(const ReportTable& table, const std::string& path, ReportKind kind);

}  // namespace quorvel
