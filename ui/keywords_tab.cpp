/*
 * Compares the word counts of a chosen target with those of a chosen reference and shows the
 * outcome as a table and a chart. Changes to the selectors, the groups or either corpus lead to
 * refill, which either empties both views or starts a job from the current choices. The job's
 * first function counts and compares using only what it captured; its second puts the result into
 * the views, failure_ and unread_. update_heading then turns that state into a title with a row
 * count, or into the reason why there is nothing to show.
 */
#include "ui/keywords_tab.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "frontend/window_texts.h"
#include "ui/widget_layout.h"

namespace quorvel {

namespace {

// Keywords each side of the chart: the strongest of either direction.
constexpr std::size_t kChartedPerDirection = 10;
constexpr int kTypeColumnWidth = 180;
constexpr int kNumberColumnWidth = 110;

// What the job hands back in one piece. When unread is set, the table and chart are empty and
// failure is unset.
struct KeywordsMade {
  ReportTable table;
  KeywordChartData chart;
  std::optional<KeywordsFailure> failure;
  std::string unread;  // why a group's files could not be counted (a file changed since the search), or empty
};

// Goes through the list once per direction, so all bars for higher rates stand above those for
// lower ones. Each pass takes the first ten matches in the list's own order, so the choice of the
// strongest rests on that order. With 14 higher and 3 lower keywords the chart gets 10 + 3 = 13
// bars.
KeywordChartData chart_of(const KeywordList& list, const KeywordGroupNames& names) {
  KeywordChartData chart{names.target, names.reference, {}};
  for (const KeywordDirection direction : {KeywordDirection::higher_in_target, KeywordDirection::lower_in_target}) {
    std::size_t taken = 0;
    for (const Keyword& keyword : list.keywords) {
      if (keyword.direction != direction || taken == kChartedPerDirection) continue;
      chart.bars.push_back({keyword.type, keyword.log_ratio});
      ++taken;
    }
  }
  return chart;
}

}  // namespace

KeywordsTab::KeywordsTab(const WordCorpus& corpus, const ReferenceCorpus& reference, QWidget* parent)
    : QWidget(parent), corpus_(corpus), reference_(reference) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(8);

  const HeadingRow heading_parts = heading_row(this, QStringLiteral("keywords_heading_var"));
  QWidget* heading = heading_parts.row;
  heading_var = heading_parts.heading;
  status_var = heading_parts.status;

  auto* controls = new QWidget(this);
  auto* controls_layout = row_layout(controls, 4);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* target_label = new QLabel(QStringLiteral("&Target:"), controls);
  target_var = new QComboBox(controls);
  target_var->addItem(QStringLiteral("group A"));
  target_var->addItem(QStringLiteral("all files"));
  target_label->setBuddy(target_var);
  target_var->setToolTip(QStringLiteral("Group A is chosen in the Compare tab"));
  auto* reference_label = new QLabel(QStringLiteral("&against:"), controls);
  reference_var = new QComboBox(controls);
  reference_var->addItem(QStringLiteral("group B"));
  reference_var->addItem(QStringLiteral("reference corpus"));
  reference_label->setBuddy(reference_var);
  reference_var->setToolTip(QStringLiteral("Group B is chosen in the Compare tab; the reference corpus with File > Reference Corpus"));
  auto* minimum_label = new QLabel(QStringLiteral("Minimum &frequency:"), controls);
  minimum_var = new QSpinBox(controls);
  // The range has to come before the value: a new spin box allows 0 to 99 and would clamp a larger
  // default.
  minimum_var->setRange(1, kLargestMinimum);
  minimum_var->setValue(static_cast<int>(kDefaultKeywordMinimumFrequency));
  minimum_var->setToolTip(QStringLiteral("A type's frequency in target and reference together, at least"));
  minimum_label->setBuddy(minimum_var);
  save_table_button = new QPushButton(QStringLiteral("Save t&able"), controls);
  save_table_button->setToolTip(QStringLiteral("Save the keywords (Ctrl+S)"));
  save_chart_button = new QPushButton(QStringLiteral("Save c&hart"), controls);
  save_chart_button->setToolTip(QStringLiteral("Save the chart as a PNG image or an SVG file"));
  controls_layout->addWidget(target_label);
  controls_layout->addWidget(target_var);
  controls_layout->addWidget(reference_label);
  controls_layout->addWidget(reference_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(minimum_label);
  controls_layout->addWidget(minimum_var);
  controls_layout->addStretch(1);
  controls_layout->addWidget(save_table_button);
  controls_layout->addWidget(save_chart_button);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  view = new ReportTableView(splitter);
  auto* scroll = new QScrollArea(splitter);
  // The scroll area stretches the chart to its viewport but not below the chart's minimum height,
  // so the height set by show_chart is what makes a long list scroll.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chart = new KeywordChart(scroll);
  scroll->setWidget(chart);
  splitter->addWidget(view);
  splitter->addWidget(scroll);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  layout->addWidget(heading);
  layout->addWidget(controls);
  layout->addWidget(splitter, 1);

  // Connected only now, because adding the first item to a combo box already emits
  // currentIndexChanged, and refill needs view and chart to exist. The call at the end sets the
  // first state instead.
  connect(target_var, &QComboBox::currentIndexChanged, this, &KeywordsTab::refill);
  connect(reference_var, &QComboBox::currentIndexChanged, this, &KeywordsTab::refill);
  connect(minimum_var, &QSpinBox::valueChanged, this, &KeywordsTab::refill);
  connect(save_table_button, &QPushButton::clicked, this, &KeywordsTab::save_table_requested);
  connect(save_chart_button, &QPushButton::clicked, this, &KeywordsTab::save_chart_requested);
  connect(&corpus_, &WordCorpus::changed, this, &KeywordsTab::refill);
  connect(&corpus_, &WordCorpus::ready, this, &KeywordsTab::refill);
  connect(&reference_, &ReferenceCorpus::changed, this, &KeywordsTab::refill);
  refill();
}

// The groups are kept even while neither selector uses them, so switching back to a group needs no
// new call.
void KeywordsTab::set_groups(ComparedGroups groups) {
  groups_ = std::move(groups);
  refill();
}

KeywordGroupNames KeywordsTab::names() const {
  const bool all = target_var->currentIndex() == static_cast<int>(Target::all_files);
  const bool corpus = reference_var->currentIndex() == static_cast<int>(Reference::reference_corpus);
  return {all ? "all files" : groups_.name_a, corpus ? "reference corpus" : groups_.name_b};
}

void KeywordsTab::refill() {
  const std::shared_ptr<const TypeCounts>& types = corpus_.types();
  const bool all = target_var->currentIndex() == static_cast<int>(Target::all_files);
  const bool against_corpus = reference_var->currentIndex() == static_cast<int>(Reference::reference_corpus);
  // Null either because group B is chosen or because the reference corpus has no counts yet. The
  // check below returns in the second case, so inside the job a null reference means group B.
  const std::shared_ptr<const TypeCounts> reference = against_corpus ? reference_.types() : nullptr;
  failure_.reset();
  unread_.clear();
  // The job is cancelled before the views are emptied, since a result from earlier choices would
  // fill them again.
  if (!types || types->tokens() == 0 || (against_corpus && !reference)) {
    job_.cancel();
    view->report_model().show_table({});
    chart->show_chart({});
    update_heading();
    return;
  }
  // The captures are taken here, before the work starts, so the job reads no widget or member.
  // Copying the shared pointers keeps the counts alive for as long as the job needs them, even if
  // a corpus replaces its own meanwhile.
  job_.run_stoppable(
      [snapshot = corpus_.snapshot(), types, reference, groups = groups_, all, names = names(),
       minimum = static_cast<std::uint64_t>(minimum_var->value()),
       type_case = corpus_.type_case()](const std::function<bool()>& stopped) {
        // A group's own counts: files beyond the budget are counted again.
        const auto group_types = [&](const std::vector<std::string>& files) {
          return merged_types_of(*snapshot, files, type_case, stopped);
        };
        // Wrapping the shared counts gives both arms of the conditional one type; they are const,
        // so this copies them.
        Result<TypeCounts> target = all ? Result<TypeCounts>(*types) : group_types(groups.files_a);
        // A target that cannot be counted ends the job before the reference is tried, so only one
        // reason is reported.
        if (!target) return KeywordsMade{{}, {}, std::nullopt, target.failure()};
        Result<TypeCounts> against = reference ? Result<TypeCounts>(*reference) : group_types(groups.files_b);
        if (!against) return KeywordsMade{{}, {}, std::nullopt, against.failure()};
        const KeywordList list = keywords(target.value(), against.value(), minimum);
        return KeywordsMade{keywords_table(list, names), chart_of(list, names), list.failure, {}};
      },
      [this](KeywordsMade made) {
        failure_ = made.failure;
        unread_ = QString::fromStdString(made.unread);
        view->clearSelection();
        view->report_model().show_table(std::move(made.table));
        // The widths follow show_table because the columns and their header texts come from the
        // new table. A header that asks for 140 pixels gets 140; one that asks for 60 gets 110.
        QHeaderView* header = view->horizontalHeader();
        header->resizeSection(0, kTypeColumnWidth);
        for (int column = 1; column < view->report_model().columnCount(); ++column) {
          header->resizeSection(column, std::max(kNumberColumnWidth, header->sectionSizeHint(column)));
        }
        chart->show_chart(std::move(made.chart));
        update_heading();
      });
  // Comes after the job is started, so that the heading sees it as pending.
  update_heading();
}

// The first reason found wins: the word corpus's state, then a missing reference corpus, then
// files that could not be counted, then a side without words. Any of them replaces the title and
// clears the row count.
void KeywordsTab::update_heading() {
  // Busy while a table or lines are being made off this thread.
  if (busy()) view->viewport()->setCursor(Qt::BusyCursor);
  else view->viewport()->unsetCursor();
  QString state = word_corpus_state_text(corpus_);
  const bool against_corpus = reference_var->currentIndex() == static_cast<int>(Reference::reference_corpus);
  if (state.isEmpty() && against_corpus && !reference_.types()) {
    state = reference_.loading() ? QStringLiteral("Counting the reference corpus...")
                                 : QStringLiteral("No reference corpus: choose its files with File > Reference Corpus.");
  }
  if (state.isEmpty() && !job_.pending()) state = unread_;
  if (state.isEmpty() && failure_) {
    const KeywordGroupNames shown = names();
    state = QStringLiteral("%1 has no words to compare: choose other groups in the Compare tab.")
                .arg(QString::fromStdString(*failure_ == KeywordsFailure::target_without_tokens ? shown.target
                                                                                                : shown.reference));
  }
  if (!state.isEmpty()) {
    heading_var->setText(state);
    status_var->clear();
    return;
  }
  const KeywordGroupNames shown = names();
  heading_var->setText(QStringLiteral("Keywords of %1 against %2")
                           .arg(QString::fromStdString(shown.target), QString::fromStdString(shown.reference)));
  // While a job is pending the table still holds the previous result, so its row count is not
  // shown under the new title.
  const auto rows = static_cast<std::uint64_t>(view->report_model().rowCount());
  status_var->setText(job_.pending() ? QStringLiteral("Comparing...")
                                     : QString::fromStdString(group_thousands(rows))
                                           .append(rows == 1 ? QStringLiteral(" keyword") : QStringLiteral(" keywords")));
}

}  // namespace quorvel
