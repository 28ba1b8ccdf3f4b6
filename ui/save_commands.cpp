#include "ui/save_commands.h"

#include <QFileInfo>
#include <QSettings>

#include "export/report_export.h"
#include "ui/picture_export.h"
#include "ui/settings_keys.h"
#include "ui/user_dialogs.h"

namespace quorvel {

FormulaGuard formula_guard_setting() {
  return QSettings().value(settings_key::guard_formulas, false).toBool() ? FormulaGuard::apostrophe
                                                                          : FormulaGuard::off;
}

QString SaveCommands::ask_path(const QString& caption, const QString& filters, const QString& default_suffix) {
  const QString path = dialogs_.getSaveFileName(caption, filters, default_suffix,
                                                QSettings().value(settings_key::save_folder).toString());
  if (!path.isEmpty()) QSettings().setValue(settings_key::save_folder, QFileInfo(path).absolutePath());
  return path;
}

void SaveCommands::save_report(ReportTable table, ReportKind kind, const QString& caption) {
  if (auto refusal = report_save_refusal(table)) {
    dialogs_.showMessage(*refusal);
    return;
  }
  const QString path = ask_path(caption, kTableFilters, QStringLiteral("csv"));
  if (path.isEmpty()) return;
  background_([table = std::move(table), kind, path = path.toStdString(), guard = formula_guard_setting()] {
    return report_save_message(kind, save_report_table(table, path, guard), path);
  });
}

void SaveCommands::save_picture(QSize size, ReportKind kind, const QString& caption,
                                const std::function<void(QPainter&)>& paint) {
  const QString path = ask_path(caption, kPictureFilters, QStringLiteral("png"));
  if (path.isEmpty()) return;
  const std::string target = path.toStdString();
  dialogs_.showMessage(report_save_message(kind, quorvel::save_picture(target, size, paint), target));
}

}  // namespace quorvel
