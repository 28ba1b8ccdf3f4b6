// The concordance as an XLSX workbook: one sheet, a styled heading row, and
// every cell a text cell, so that 007 and "=1+1" come back exactly as shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/failure.h"
#include "export/concordance_export.h"

namespace quorvel {

// The format's own limits.
inline constexpr std::size_t kWorksheetMaxRows = 1'048'576;
inline constexpr std::size_t kCellMaxCodePoints = 32'767;

// Writes the workbook, or returns why it could not. Lines the format cannot
// hold (too many, or characters it forbids) are refused before path is touched.
std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines,
                                                  const std::string& path);

}  // namespace quorvel
