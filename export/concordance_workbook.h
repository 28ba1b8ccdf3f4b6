// The concordance as an XLSX workbook: a styled heading row, and every cell
// a text cell, so that 007 and "=1+1" come back exactly as shown. Lines
// beyond what one sheet holds go on to the next sheet, each with its own
// heading row, in order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/base/failure.h"
#include "export/concordance_export.h"
#include "export/save_progress.h"
#include "export/table_export.h"
#include "export/workbook_file.h"

namespace quorvel {

// The lines as the exporter writes them: four text cells each, and a
// workbook refuses, before anything is written, lines holding characters
// the format forbids, naming the line and column. lines must outlive it.
ExportTable concordance_table(const ConcordanceLines& lines);

// Writes the workbook in place of path, or returns why it could not (path
// then as it was). Lines holding characters the format forbids are refused
// before anything is written. lines_per_sheet is the sheet's limit (less
// only for tests). progress hears of the lines written and may stop the
// save until the moment the finished workbook would replace path.
std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines, const std::string& path,
                                                  std::size_t lines_per_sheet = kWorksheetMaxRows - 1,
                                                  const SaveProgress& progress = {});

}  // namespace quorvel
