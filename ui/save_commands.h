// The Save commands of the tables and drawings that follow from the counts:
// the same dialog, folder and message boxes as the results' Save. A table
// is written by the window's background saver; a drawing is drawn and
// written here. GUI thread only.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include "core/model/report_table.h"
#include "export/delimited_text.h"
#include "frontend/commands.h"

class QPainter;

namespace quorvel {

class UserDialogs;

// The Save dialog's filters for a table, CSV first.
inline const QString kTableFilters =
    QStringLiteral("CSV (UTF-8) (*.csv);;Text (Tab-separated) (*.txt);;Excel workbook (*.xlsx)");

// The guard for formula-like text cells in CSV and tab-separated saves, as
// the File menu's "Guard Spreadsheet Formulas" has it (off until chosen).
FormulaGuard formula_guard_setting();

class SaveCommands {
 public:
  // Runs a write off the GUI thread and shows the box it returns.
  using Background = std::function<void(std::function<UserMessage()>)>;

  // dialogs must outlive this.
  SaveCommands(UserDialogs& dialogs, Background background)
      : dialogs_(dialogs), background_(std::move(background)) {}

  // Refuses an empty table, else asks for a path and saves the table there.
  void save_report(ReportTable table, ReportKind kind, const QString& caption);

  // Asks for a path and saves what paint draws at size there.
  void save_picture(QSize size, ReportKind kind, const QString& caption, const std::function<void(QPainter&)>& paint);

 private:
  QString ask_path(const QString& caption, const QString& filters, const QString& default_suffix);

  UserDialogs& dialogs_;
  Background background_;
};

}  // namespace quorvel
