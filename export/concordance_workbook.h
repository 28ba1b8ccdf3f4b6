// The concordance as an XLSX workbook: one sheet, a styled heading row, and
// every cell a text cell, so that 007 and "=1+1" come back exactly as shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/base/failure.h"
#include "export/concordance_export.h"
#include "export/workbook_file.h"

namespace quorvel {

// Writes the workbook in place of path, or returns why it could not (path
// then as it was). Lines the format cannot hold (too many, or characters it
// forbids) are refused before anything is written.
std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines,
                                                  const std::string& path);

}  // namespace quorvel
