// The Collocates tab: for one label of the last search, its collocates
// (windows of L and R tokens around each match, ranked by log-Dice with MI,
// t-score and log-likelihood beside it), its forms, or its clusters (the
// forms with tokens around them). All three are made from the texts and
// spans the search kept, and from the files it let go found again one at a
// time, off the GUI thread, whenever a choice changes; a double-click on a
// row gathers the label's lines it stands for.
// GUI thread only.
#pragma once

#include <QWidget>
#include <string>

#include "core/model/concordance.h"
#include "core/model/report_table.h"
#include "core/model/word_concordance.h"
#include "frontend/commands.h"
#include "ui/latest_job.h"
#include "ui/report_table_view.h"
#include "ui/word_corpus.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quorvel {

class CollocatesTab final : public QWidget {
  Q_OBJECT

 public:
  enum class Shown { collocates, forms, clusters };  // the order of show_var's items

  // corpus must outlive the tab.
  CollocatesTab(const WordCorpus& corpus, QWidget* parent = nullptr);

  // Shows label's collocates (the Statistics and Dispersion menus).
  void show_collocates_of(const QString& label);

  const ReportTable& table() const { return view->report_model().table(); }
  bool busy() const { return corpus_.merging() || table_job_.pending() || lines_job_.pending(); }
  // Gathers the lines the table's row stands for.
  void open_row(std::size_t table_row);

  QLabel* heading_var = nullptr;  // what the table shows, or why there is none
  QLabel* status_var = nullptr;
  QComboBox* label_var = nullptr;
  QComboBox* show_var = nullptr;
  QSpinBox* left_var = nullptr;   // window L
  QSpinBox* right_var = nullptr;  // window R
  QSpinBox* minimum_cooccurrence_var = nullptr;
  QSpinBox* minimum_frequency_var = nullptr;
  QSpinBox* cluster_left_var = nullptr;
  QSpinBox* cluster_right_var = nullptr;
  ReportTableView* view = nullptr;
  QPushButton* save_button = nullptr;

 signals:
  void save_requested();
  // The lines of a row; highlighted_word is the collocate, or empty.
  void concordance_ready(const quorvel::ConcordanceOutcome& outcome, const std::string& label,
                         const std::string& highlighted_word);
  // Why a row's lines are not shown (too many texts to read again at once,
  // a file changed since the search).
  void lines_refused(const quorvel::UserMessage& message);

 private:
  void fill_labels();
  void refill();
  void update_controls();
  void update_heading();
  Shown shown() const;
  LabelLinesChoice choice_of(const std::string& text) const;

  const WordCorpus& corpus_;
  QTimer* refill_delay_ = nullptr;
  // What the table on screen was made of: a double-click reads its rows so.
  struct Made {
    std::string label;
    Shown shown = Shown::collocates;
    CollocateWindow window;
    ClusterSpan cluster_span;
  };
  Made made_;
  QString table_problem_;  // why no table is shown (a file changed since the search), or empty
  LatestJob table_job_{this};
  LatestJob lines_job_{this};
};

}  // namespace quorvel
