/*
 * Turns a Save command into a finished file, or a message saying why there is none. ask_path runs
 * the dialog and completes the name; an empty path from it means the user cancelled, and both
 * callers then return without a word. A table is handed to background_ as a job that owns
 * everything it needs, while a picture is written before save_picture returns. The save folder is
 * stored in saved(), so it must be called only after a write succeeded.
 */
#include "ui/save_commands.h"

#include <QFileInfo>
#include <QSettings>

#include "export/report_export.h"
#include "ui/picture_export.h"
#include "ui/save_location.h"
#include "ui/settings_keys.h"
#include "ui/user_dialogs.h"

namespace quorvel {

FormulaGuard formula_guard_setting() {
  return QSettings().value(settings_key::guard_formulas, false).toBool() ? FormulaGuard::apostrophe
                                                                          : FormulaGuard::off;
}

QString SaveCommands::ask_path(const QString& caption, const QString& filters, const QString& default_suffix) {
  // Remembered only after a save succeeded: a folder that failed (one under
  // /proc, say) is never offered again.
  const SaveAnswer answer = dialogs_.getSaveFileName(
      caption, filters, default_suffix, usable_start_folder(QSettings().value(settings_key::save_folder).toString()));
  return with_filter_extension(answer.path, answer.filter);
}

void SaveCommands::saved(const std::string& path) {
  QSettings().setValue(settings_key::save_folder, QFileInfo(QString::fromStdString(path)).absolutePath());
}

void SaveCommands::save_report(ReportTable table, ReportKind kind, const QString& caption) {
  if (auto refusal = report_save_refusal(table)) {
    dialogs_.showMessage(*refusal);
    return;
  }
  const QString path = ask_path(caption, kTableFilters, QStringLiteral("csv"));
  if (path.isEmpty()) return;
  const std::string target = path.toStdString();
  // The job runs later on another thread, so it holds its own table and path and nothing of this
  // object. The guard setting is read here, as the job is built, so changing it afterwards doesn't
  // affect a queued save.
  background_({target, 0,
               [table = std::move(table), target, guard = formula_guard_setting()](const SaveProgress&) {
                 return save_report_table(table, target, guard);
               },
               [kind, target](const std::optional<Failure>& failure) { return report_save_message(kind, failure, target); }});
}

void SaveCommands::save_picture(QSize size, ReportKind kind, const QString& caption,
                                const std::function<void(QPainter&)>& paint) {
  const QString path = ask_path(caption, kPictureFilters, QStringLiteral("png"));
  if (path.isEmpty()) return;
  const std::string target = path.toStdString();
  // The qualified name picks the free function; plain save_picture would find this member.
  const std::optional<Failure> failure = quorvel::save_picture(target, size, paint);
  if (!failure) saved(target);
  dialogs_.showMessage(report_save_message(kind, failure, target));
}

}  // namespace quorvel
