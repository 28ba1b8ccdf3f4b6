// Where a file dialog may start, and the name a Save dialog's answer stands
// for. Plain functions; they read the file system but change nothing, and
// are safe on any thread.
#pragma once

#include <QString>

namespace quorvel {

// remembered when it is an existing folder on an ordinary file system, else
// the home folder. A folder under /proc or /sys is never offered: a file
// dialog that lists it reads its files, and some of those never end.
QString usable_start_folder(const QString& remembered);

// The extension of a dialog filter's first pattern, "xlsx" for "Excel
// workbook (*.xlsx)", or empty.
QString filter_extension(const QString& filter);

// Whether a file could be written at path: it is a writable file, or it is
// missing and its nearest existing folder is writable (missing folders on
// the way can be made).
bool can_write_file_at(const QString& path);

// path with the chosen filter's extension when its name has none, so that
// "counts_wb" under "Excel workbook (*.xlsx)" is a workbook.
QString with_filter_extension(const QString& path, const QString& filter);

}  // namespace quorvel
