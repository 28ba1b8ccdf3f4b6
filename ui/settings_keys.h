// The names under which the window keeps its settings in the application's
// QSettings. Constants only.
#pragma once

#include <QString>

namespace quorvel::settings_key {

// These strings are the names in the stored settings: changing one leaves the value saved under
// the old name unread.
inline const QString pattern_folder = QStringLiteral("folders/patterns");
inline const QString corpus_folder = QStringLiteral("folders/corpus");
inline const QString save_folder = QStringLiteral("folders/saves");
inline const QString metadata_folder = QStringLiteral("folders/metadata");
inline const QString geometry = QStringLiteral("window/geometry");
inline const QString display = QStringLiteral("table/display");
inline const QString recent = QStringLiteral("recent/patternFiles");
// Holds the full path of the metadata file. apply_session writes or removes it, and
// current_session reads it back.
inline const QString metadata = QStringLiteral("groups/metadataFile");
inline const QString guard_formulas = QStringLiteral("saves/guardFormulas");
inline const QString reference_files = QStringLiteral("keywords/referenceFiles");
// A folder, not a file; updated after a session was saved or read.
inline const QString session_folder = QStringLiteral("folders/sessions");

}  // namespace quorvel::settings_key
