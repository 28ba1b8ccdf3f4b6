// The pattern tester: a dialog where an expression of the pattern files'
// dialect is tried on a sample (pasted text, or the first 100 KB of a corpus
// file), its matches marked as it is typed, with their count, or, for an
// invalid expression, the reason and a marker at its position. Matching
// runs on the tester's own thread on the project's engine; a newer edit
// stops an older run, and a run that takes too long stops itself, so a slow
// expression never holds up the window. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/serial_runner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace quorvel {

class QtNoticePoster;

class PatternTester final : public QDialog {
  Q_OBJECT

 public:
  explicit PatternTester(QWidget* parent);
  ~PatternTester() override;

  // What the pickers offer: the loaded expressions ("LABEL: expression"
  // shows, the expression is taken), the corpus files (name, path) and the
  // encoding their bytes are read in (the Encoding drop-down's text).
  void offer(const std::vector<std::pair<QString, QString>>& expressions,
             const std::vector<std::pair<QString, QString>>& corpus_files, const QString& encoding);

  // True while a run or a sample read is under way.
  bool busy() const { return jobs_pending_ > 0; }

  QComboBox* expression_var = nullptr;  // editable: type or pick
  QCheckBox* case_var = nullptr;
  QComboBox* sample_var = nullptr;      // "Pasted text" or a corpus file
  QPlainTextEdit* sample_text = nullptr;
  QLabel* result_var = nullptr;         // "12 matches", or why the expression is invalid
  QLabel* marker_var = nullptr;         // the expression with a caret under the fault

 private:
  void request_run();
  void load_sample(int choice);
  void show_matches(const std::vector<std::pair<int, int>>& matches, const QString& result);
  void show_invalid(const QString& expression, const QString& reason);

  QStringList sample_paths_;  // by sample_var index - 1
  QString encoding_ = QStringLiteral("UTF-8");
  QTimer* edit_delay_ = nullptr;
  int jobs_pending_ = 0;
  std::shared_ptr<QtNoticePoster> poster_;
  // Bumped by every edit; an older run sees it and stops.
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Last: destroyed first, so that its thread is joined while the rest of
  // the dialog still stands.
  std::unique_ptr<SerialRunner> jobs_ = std::make_unique<SerialRunner>();
};

}  // namespace quorvel
