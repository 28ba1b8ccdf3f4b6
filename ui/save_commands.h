// The Save commands: the dialog (where it starts, the extension of the
// format chosen), the save itself off the GUI thread with its progress and
// Cancel, and the folder remembered once a save has succeeded. A drawing
// is drawn and written here; a table goes to the window's background saver.
// GUI thread only.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/base/failure.h"
#include "core/model/report_table.h"
#include "export/delimited_text.h"
#include "export/save_progress.h"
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

// One file to write off the GUI thread.
struct SaveJob {
  std::string path;
  // Lines the writer reports progress on and may be cancelled during; 0 for
  // a writer that does neither (a table of counts takes a moment).
  std::uint64_t lines = 0;
  std::function<std::optional<Failure>(const SaveProgress&)> write;
  // The box for the outcome of a save that was not cancelled.
  std::function<UserMessage(const std::optional<Failure>&)> word;
};

class SaveCommands {
 public:
  // Runs a job off the GUI thread; the window shows its progress and its
  // outcome, and calls saved() when it succeeded.
  using Background = std::function<void(SaveJob)>;

  // dialogs must outlive this.
  SaveCommands(UserDialogs& dialogs, Background background)
      : dialogs_(dialogs), background_(std::move(background)) {}

  // Asks for a path to save to, starting in the folder of the last
  // successful save (else home); empty when cancelled. A name without an
  // extension takes the chosen format's.
  QString ask_path(const QString& caption, const QString& filters, const QString& default_suffix);
  // The next dialog starts in path's folder.
  static void saved(const std::string& path);

  // Refuses an empty table, else asks for a path and saves the table there.
  void save_report(ReportTable table, ReportKind kind, const QString& caption);

  // Asks for a path and saves what paint draws at size there.
  void save_picture(QSize size, ReportKind kind, const QString& caption, const std::function<void(QPainter&)>& paint);

 private:
  UserDialogs& dialogs_;
  Background background_;
};

}  // namespace quorvel
