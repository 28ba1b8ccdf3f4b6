// Reading a finished workbook back: libxlsxwriter does not report every
// failed write of its temporary files, so a workbook is checked before it may
// replace anything. A plain zip reader over zlib, enough for the library's
// own output (no ZIP64, no encryption), and expat to parse each XML member
// as it inflates.
//
// Keeps no state; safe on any thread.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel {

// What is wrong with the zip file at path, or an empty text: every member
// must inflate to its recorded size and checksum, every XML member must be
// well-formed, and the member sheet_member must hold exactly expected_rows
// row elements.
std::string workbook_damage(const std::string& path, const std::string& sheet_member, std::size_t expected_rows);

}  // namespace quorvel
