// The Keywords tab: the types whose rate in a target (group A of the Compare
// tab, or every file) differs from their rate in a reference (group B of
// the Compare tab, or the reference corpus), by log-likelihood, with a chart
// of the top keywords' log ratios. The groups are the Compare tab's choices,
// handed in; the table is made off the GUI thread. GUI thread only.
#pragma once

#include <QWidget>
#include <string>

#include "core/model/comparison_table.h"
#include "core/model/keywords.h"
#include "core/model/report_table.h"
#include "ui/keyword_chart.h"
#include "ui/latest_job.h"
#include "ui/reference_corpus.h"
#include "ui/report_table_view.h"
#include "ui/word_corpus.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quorvel {

class KeywordsTab final : public QWidget {
  Q_OBJECT

 public:
  enum class Target { group_a, all_files };            // the order of target_var's items
  enum class Reference { group_b, reference_corpus };  // the order of reference_var's items

  // corpus and reference must outlive the tab.
  KeywordsTab(const WordCorpus& corpus, const ReferenceCorpus& reference, QWidget* parent = nullptr);

  // The Compare tab's groups.
  void set_groups(ComparedGroups groups);

  const ReportTable& table() const { return view->report_model().table(); }
  bool busy() const { return corpus_.merging() || reference_.loading() || job_.pending(); }

  QLabel* heading_var = nullptr;  // what is compared, or why nothing is
  QLabel* status_var = nullptr;
  QComboBox* target_var = nullptr;
  QComboBox* reference_var = nullptr;
  QSpinBox* minimum_var = nullptr;
  ReportTableView* view = nullptr;
  KeywordChart* chart = nullptr;
  QPushButton* save_table_button = nullptr;
  QPushButton* save_chart_button = nullptr;

 signals:
  void save_table_requested();
  void save_chart_requested();

 private:
  void refill();
  void update_heading();
  KeywordGroupNames names() const;

  const WordCorpus& corpus_;
  const ReferenceCorpus& reference_;
  ComparedGroups groups_;
  std::optional<KeywordsFailure> failure_;
  QString unread_;  // why a group's words could not be counted (a file changed since the search), or empty
  LatestJob job_{this};
};

}  // namespace quorvel
