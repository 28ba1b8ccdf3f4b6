#include "ui/opened_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel {

namespace {

// A pattern file's definitions come early; a corpus is not read whole to
// find out that it is one.
constexpr qint64 kBytesLookedAt = 64 * 1024;

}  // namespace

bool looks_like_pattern_file(const QString& path) {
  // Only regular files: reading a FIFO or a device could wait for ever.
  if (!QFileInfo(path).isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString head = QString::fromUtf8(file.read(kBytesLookedAt));
  // A label (a word without spaces or equals signs) and the two equals signs
  // at the start of a line; prose seldom has "==" at all.
  static const QRegularExpression definition(QStringLiteral("^[ \\t]*[^\\s=]{1,200}[ \\t]*=="),
                                             QRegularExpression::MultilineOption);
  return definition.match(head).hasMatch();
}

OpenedFiles sort_opened_files(const QStringList& paths) {
  OpenedFiles files;
  for (const QString& path : paths) {
    (looks_like_pattern_file(path) ? files.pattern_files : files.corpus_files) << path;
  }
  return files;
}

}  // namespace quorvel
