// The Words tab: the word list of the last search (every type with its
// frequency, range and rate per 1,000 tokens), filtered as the concordance
// filters its lines and cut at a minimum frequency; a double-click on a type
// gathers that word's lines over all files for the Concordance tab. The
// table is made and filtered off the GUI thread. GUI thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "core/model/concordance.h"
#include "core/model/report_table.h"
#include "frontend/commands.h"
#include "ui/latest_job.h"
#include "ui/report_table_view.h"
#include "ui/word_corpus.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quorvel {

class WordsTab final : public QWidget {
  Q_OBJECT

 public:
  // corpus must outlive the tab.
  WordsTab(const WordCorpus& corpus, QWidget* parent = nullptr);

  const ReportTable& table() const { return view->report_model().table(); }
  bool busy() const { return corpus_.merging() || table_job_.pending() || lines_job_.pending(); }
  // Gathers type's lines and hands them to concordance_ready.
  void open_type(const std::string& type);

  QLabel* heading_var = nullptr;  // the totals, or why there is no list
  QLabel* status_var = nullptr;   // the types shown
  QLineEdit* filter_var = nullptr;
  QComboBox* filter_kind_var = nullptr;
  QSpinBox* minimum_var = nullptr;
  ReportTableView* view = nullptr;
  QPushButton* save_button = nullptr;

 signals:
  void save_requested();
  // type's lines over all files; label names them in the heading.
  void concordance_ready(const quorvel::ConcordanceOutcome& outcome, const std::string& label);
  // Why a type's lines are not shown (too many texts to read again at once,
  // a file changed since the search).
  void lines_refused(const quorvel::UserMessage& message);

 private:
  void refill();
  void show_list(ReportTable table);
  void update_heading();

  const WordCorpus& corpus_;
  QTimer* filter_delay_ = nullptr;
  QString filter_problem_;
  int sort_column_ = -1;  // the heading clicked last, -1: as made
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  LatestJob table_job_{this};
  LatestJob lines_job_{this};
};

}  // namespace quorvel
