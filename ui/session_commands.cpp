// The window's session commands: saving what is open with the judgements
// beside it, and opening a session again.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>

#include "core/io/corpus_encoding.h"
#include "frontend/group_texts.h"
#include "frontend/window_texts.h"
#include "ui/compare_tab.h"
#include "ui/concordance_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/save_location.h"
#include "ui/settings_keys.h"
#include "ui/statistics_tab.h"
#include "ui/user_dialogs.h"

namespace quorvel {

namespace {

const QString kSessionFilter = QStringLiteral("Quorvel sessions (*.quorvel);;All files (*)");
// In milliseconds, the unit of the timeout that showMessage takes.
constexpr int kSessionStatusMs = 10000;

// Selects the item of combo whose data (or text) is value; false when it has none.
bool choose(QComboBox* combo, const QString& value) {
  // The item data goes first because a combo may show one text and keep another value behind it.
  // Both lookups return -1 for no match; the combo is then left alone and nothing is emitted.
  int index = combo->findData(value);
  if (index < 0) index = combo->findText(value);
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  emit combo->activated(index);  // as a user's pick, which the tab remembers
  return true;
}

}  // namespace

// Gathers the session from the widgets and the window's state without writing anything. The path
// serves only to derive the name of the judgements file that goes beside the session.
Session LinguisticQueryTool::current_session(const QString& path) const {
  Session session;
  session.pattern_file = pattern_file_path_.toStdString();
  for (const auto& [name, file_path] : state_.corpus_file_paths) session.corpus_files.push_back(file_path);
  session.encoding = encoding_from_choice(statistics->encoding_var->currentText().toStdString());
  session.case_sensitive = statistics->case_var->isChecked();
  // Without loaded metadata both fields stay at their defaults. apply_session reads an empty
  // metadata_file as a session without metadata and clears the tab and the setting.
  if (compare->metadata()) {
    session.metadata_file = QSettings().value(settings_key::metadata).toString().toStdString();
    session.metadata_column = compare->group_by_var->currentData().toString().toStdString();
  }
  session.group_a = compare->group_a_var->currentData().toString().toStdString();
  session.group_b = compare->group_b_var->currentData().toString().toStdString();
  session.display_mode = display_mode_;
  session.judgements_file = judgements_path_beside(path.toStdString());
  session.sample = sample_;
  return session;
}

// Returns true only when both files were written. The session path, the saved mark and the title
// change after that, so a failure leaves them as they were, and settle_unsaved_judgements can pass
// the result on as its own answer.
bool LinguisticQueryTool::write_session(const QString& path) {
  const Session session = current_session(path);
  std::vector<std::string> file_order;
  for (const auto& file : state_.last_search().files()) file_order.push_back(file->file_name);
  // The judgements first: a session that names a judgements file not yet
  // written would reopen without them.
  if (auto failure = save_judgements(session.judgements_file, judgements_.all(), file_order)) {
    show_message({UserMessage::Kind::error, "Error", "Failed to save the judgements: " + failure->description});
    return false;
  }
  // The qualifier is needed: inside this class the plain name finds the member save_session(),
  // which takes no arguments and hides the free function.
  if (auto failure = quorvel::save_session(path.toStdString(), session)) {
    show_message({UserMessage::Kind::error, "Error", "Failed to save the session: " + failure->description});
    return false;
  }
  // Not straight after the judgements were written: if the session file then fails, they still
  // count as unsaved and the question is asked again. update_title reads both the mark and the
  // path, so it follows them.
  judgements_.mark_saved();
  session_path_ = path;
  update_title();
  QSettings().setValue(settings_key::session_folder, QFileInfo(path).absolutePath());
  root.statusBar()->showMessage(QStringLiteral("Session saved to %1, its judgements to %2")
                                    .arg(path, QString::fromStdString(session.judgements_file)),
                                kSessionStatusMs);
  return true;
}

void LinguisticQueryTool::save_session() {
  if (session_path_.isEmpty()) {
    save_session_as();
    return;
  }
  write_session(session_path_);
}

void LinguisticQueryTool::save_session_as() {
  const SaveAnswer answer =
      dialogs_.getSaveFileName(QStringLiteral("Save session"), kSessionFilter, QStringLiteral("quorvel"),
                               usable_start_folder(QSettings().value(settings_key::session_folder).toString()));
  // An empty path means no file was chosen; the session keeps the path it had.
  if (answer.path.isEmpty()) return;
  write_session(answer.path);
}

// Tells the caller whether it may go on and replace the judgements: true when nothing was unsaved,
// when the save succeeded or when the user discards them. Cancelling, leaving the file dialog
// without a name and a failed write all give false.
bool LinguisticQueryTool::settle_unsaved_judgements() {
  if (!judgements_.unsaved()) return true;
  const QString text =
      QStringLiteral("%1 judgements have changed since they were last saved. Save them with the session?")
          .arg(QString::fromStdString(group_thousands(judgements_.all().size())));
  switch (dialogs_.askUnsaved(QStringLiteral("Judgements not saved"), text)) {
    case UserDialogs::UnsavedChoice::save: {
      if (!session_path_.isEmpty()) return write_session(session_path_);
      const SaveAnswer answer =
          dialogs_.getSaveFileName(QStringLiteral("Save session"), kSessionFilter, QStringLiteral("quorvel"),
                                   usable_start_folder(QSettings().value(settings_key::session_folder).toString()));
      return !answer.path.isEmpty() && write_session(answer.path);
    }
    // Nothing is dropped here; the judgements stay in memory until the caller replaces them, as
    // apply_session does.
    case UserDialogs::UnsavedChoice::discard:
      return true;
    case UserDialogs::UnsavedChoice::cancel:
      return false;
  }
  // Reached only by a value outside the three cases, and treated like a cancel.
  return false;
}

void LinguisticQueryTool::open_session() {
  const QString path =
      dialogs_.getOpenFileName(QStringLiteral("Open session"), kSessionFilter,
                               usable_start_folder(QSettings().value(settings_key::session_folder).toString()));
  if (path.isEmpty()) return;
  open_session_from(path);
}

// The question about unsaved judgements comes first, while session_path_ still names the session
// they belong to. The file is read before the window changes, so one that cannot be read leaves
// the open session in place.
void LinguisticQueryTool::open_session_from(const QString& path) {
  if (!settle_unsaved_judgements()) return;
  Result<Session> session = read_session(path.toStdString());
  if (!session) {
    show_message({UserMessage::Kind::error, "Error", "Could not open the session: " + session.failure()});
    return;
  }
  QSettings().setValue(settings_key::session_folder, QFileInfo(path).absolutePath());
  session_path_ = path;
  apply_session(session.value());
  // Comes after apply_session, which replaces the judgements whose unsaved state the title shows.
  update_title();
}

// Qt replaces "[*]" in a title with its modified mark while windowModified is set, and with
// nothing otherwise. The title is set before the flag because Qt warns when a window is marked
// modified and its title lacks the placeholder.
void LinguisticQueryTool::update_title() {
  if (session_path_.isEmpty()) {
    root.setWindowTitle(judgements_.unsaved() ? program_title_ + QStringLiteral("[*]") : program_title_);
  } else {
    root.setWindowTitle(QFileInfo(session_path_).fileName() + QStringLiteral("[*] \u2014 ") + program_title_);
  }
  root.setWindowModified(judgements_.unsaved());
}

// Restores in stages. What can be set at once is set here; the group choices wait in restoring_
// until the pattern file is loaded and a search has run. finish_session_restore starts that
// search, and restore_compare_choices applies the groups and ends the restore.
void LinguisticQueryTool::apply_session(const Session& session) {
  stop_search();
  restoring_ = session;
  const std::string_view encoding = encoding_name(session.encoding);
  // findText gives -1 for a name the combo lacks, and max(0, -1) then picks the first entry. The
  // length is passed along because a string_view need not end in a null character.
  statistics->encoding_var->setCurrentIndex(
      std::max(0, statistics->encoding_var->findText(QString::fromUtf8(encoding.data(), static_cast<qsizetype>(encoding.size())))));
  statistics->case_var->setChecked(session.case_sensitive);
  const std::string_view mode = display_mode_name(session.display_mode);
  statistics->display_var->setCurrentIndex(std::max(
      0, statistics->display_var->findText(QString::fromUtf8(mode.data(), static_cast<qsizetype>(mode.size())))));
  // Set by hand: the tab reports a mode through textActivated, which setCurrentIndex does not
  // emit.
  display_mode_ = session.display_mode;

  // The judgements of the session, or none: never those of another.
  judgements_.replace({});
  // A judgements file that does not exist is passed over without a message. One that exists but
  // cannot be read is reported, and the restore goes on with no judgements.
  if (!session.judgements_file.empty() && QFileInfo::exists(QString::fromStdString(session.judgements_file))) {
    Result<Judgements> read = read_judgements(session.judgements_file);
    if (read) {
      judgements_.replace(std::move(read.value()));
    } else {
      show_message({UserMessage::Kind::error, "Judgements",
                    "Could not read " + session.judgements_file + ": " + read.failure()});
    }
  }
  sample_ = session.sample;
  concordance->clear();

  if (!session.metadata_file.empty()) {
    Result<FileMetadata> metadata = read_file_metadata(session.metadata_file);
    if (metadata) {
      // Written only after the file has been read. current_session later takes the metadata path
      // from this setting, so it has to match what the tab holds.
      QSettings().setValue(settings_key::metadata, QString::fromStdString(session.metadata_file));
      compare->set_metadata(std::move(metadata.value()),
                            QFileInfo(QString::fromStdString(session.metadata_file)).fileName());
    } else {
      show_message(metadata_failed(metadata.failure()));
    }
  } else {
    QSettings().remove(settings_key::metadata);
    compare->set_metadata(std::nullopt, {});
  }
  if (!session.corpus_files.empty()) {
    QStringList paths;
    for (const std::string& file : session.corpus_files) paths << QString::fromStdString(file);
    const UserMessage selected = select_corpus_files(paths);
    // A plain information message is dropped here; the other kinds are shown, and the restore
    // continues either way.
    if (selected.kind != UserMessage::Kind::information) show_message(selected);
  }
  // The result is ignored: a column the combo does not offer leaves its choice as it is.
  if (!session.metadata_column.empty()) choose(compare->group_by_var, QString::fromStdString(session.metadata_column));
  // With no pattern file there is no load to wait for, so the restore ends here. Left set,
  // restoring_ would let a later restore_compare_choices apply this session's groups to an
  // unrelated search.
  if (session.pattern_file.empty()) {
    restoring_.reset();
    return;
  }
  // Set before the call, so that it is in place however soon the load ends.
  restore_after_load_ = true;
  load_pattern_file_from(QString::fromStdString(session.pattern_file));
}

// run_search returns no result here, so search_running tells whether a search began. If none did,
// the restore is dropped and the groups are not chosen.
void LinguisticQueryTool::finish_session_restore() {
  if (!restoring_) return;
  run_search();
  if (search_running()) {
    restore_after_search_ = true;
  } else {
    restoring_.reset();
  }
}

// An empty name is skipped, and one its combo does not offer changes nothing. The final reset
// makes the choices apply once, so later calls leave the user's own picks alone.
void LinguisticQueryTool::restore_compare_choices() {
  if (!restoring_) return;
  if (!restoring_->group_a.empty()) choose(compare->group_a_var, QString::fromStdString(restoring_->group_a));
  if (!restoring_->group_b.empty()) choose(compare->group_b_var, QString::fromStdString(restoring_->group_b));
  restoring_.reset();
}

}  // namespace quorvel
