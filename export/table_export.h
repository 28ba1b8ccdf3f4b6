// One table type and one exporter for every table a save writes (the
// statistics table, the concordance, the dispersion and comparison tables):
// a heading row, then rows of cells cut one at a time, in one of two
// formats chosen by the file's name in one place.
//
// Each call works on its own files; calls on different threads do not
// interfere.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/model/report_table.h"
#include "export/delimited_text.h"
#include "export/save_progress.h"
#include "export/workbook_file.h"

namespace quorvel {

// How many rows a save writes between two reports: often enough for a
// progress bar and a prompt Cancel, rarely enough to cost nothing.
inline constexpr std::size_t kRowsPerProgressReport = 4096;

struct ExportTable {
  std::vector<std::string> headings;
  std::size_t rows = 0;
  // Fills cells with row i (0 <= i < rows), one cell per heading: text
  // cells, numbers (DisplayValue) and empty cells.
  std::function<void(std::size_t row, std::vector<ReportCell>& cells)> row;
  // Why a workbook cannot hold the table, asked before anything is written
  // (a character no worksheet takes, more columns than a sheet has); empty:
  // it always can.
  std::function<std::optional<Failure>(const SaveProgress& progress)> workbook_refusal;
  // A workbook continues a longer table on further sheets, each with the
  // headings.
  std::size_t rows_per_sheet = kWorksheetMaxRows - 1;
};

// A way to write a table in place of a path.
class TableFormat {
 public:
  virtual ~TableFormat() = default;
  // Replaces path with table, or leaves it as it was and returns why not;
  // tells progress how far it has got, and stops with kSaveCancelled's
  // failure when it asks to.
  virtual std::optional<Failure> write(const ExportTable& table, const std::string& path,
                                       const SaveProgress& progress) const = 0;
};

// UTF-8 text with a byte-order mark, fields joined by separator, text cells
// under guard.
class DelimitedTextFormat final : public TableFormat {
 public:
  DelimitedTextFormat(char separator, FormulaGuard guard) : separator_(separator), guard_(guard) {}
  std::optional<Failure> write(const ExportTable& table, const std::string& path,
                               const SaveProgress& progress) const override;

 private:
  char separator_;
  FormulaGuard guard_;
};

// An XLSX workbook: the headings styled, text cells as text, numbers as
// numbers (a fraction with at least one decimal shown).
class WorkbookFormat final : public TableFormat {
 public:
  std::optional<Failure> write(const ExportTable& table, const std::string& path,
                               const SaveProgress& progress) const override;
};

// Which separator a text file takes: the name's (commas for ".csv", tabs
// otherwise), or tabs whatever the name.
enum class TextSeparator { by_name, tabs };

// The format path names: a workbook when it ends in ".xlsx" in any case,
// else delimited text.
std::unique_ptr<TableFormat> format_for_path(const std::string& path, FormulaGuard guard,
                                             TextSeparator separator = TextSeparator::by_name);

// Writes table in the format path names; never throws.
std::optional<Failure> save_table(const ExportTable& table, const std::string& path,
                                  FormulaGuard guard = FormulaGuard::off, const SaveProgress& progress = {},
                                  TextSeparator separator = TextSeparator::by_name);

}  // namespace quorvel
