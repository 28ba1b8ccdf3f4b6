// Files handed to the window from outside (the command line, a file
// manager's "Open with"): which are pattern files and which corpus files.
// Reads the start of each file; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

struct OpenedFiles {
  QStringList pattern_files;
  QStringList corpus_files;  // also every file that cannot be read: the corpus load names it
};

// True when the start of the file at path holds a line of the form
// "LABEL== ...": a pattern file, whatever its name.
bool looks_like_pattern_file(const QString& path);

// paths sorted into the two kinds, each in the order given.
OpenedFiles sort_opened_files(const QStringList& paths);

}  // namespace quorvel
