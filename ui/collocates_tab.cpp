/*
 * Builds the tab's controls and keeps one table in step with the label, the kind of table and the
 * sizes chosen. A change leads to refill, for the spin boxes by way of a short timer; refill
 * collects the choices and hands the counting to table_job_. When the result arrives, the choices
 * it was made from are stored in made_ along with the new table, and update_heading describes
 * both. open_row reads a row by made_ and not by the controls, which may have moved on while an
 * older table is still on screen, and lets lines_job_ gather the lines.
 */
#include "ui/collocates_tab.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "core/model/collocates.h"
#include "core/model/forms_table.h"
#include "core/search/found_again.h"
#include "frontend/window_texts.h"
#include "ui/widget_layout.h"

namespace quorvel {

namespace {

// Spin boxes fire on every step of an arrow held down; the table follows
// once they rest.
constexpr int kRefillDelayMs = 150;
// Columns of words get this fixed width; columns of numbers get at least the next one, and more
// where their header needs it.
constexpr int kTextColumnWidth = 220;
constexpr int kNumberColumnWidth = 110;

// The order must be that of Shown, because shown() casts the index of the drop-down to the enum.
const std::array<const char*, 3> kShownNames = {"Collocates", "Forms", "Clusters"};

// The value is set before the constructor connects valueChanged, so the defaults start no refill.
QSpinBox* spin_box(QWidget* parent, int minimum, int maximum, int value, const QString& tip) {
  auto* box = new QSpinBox(parent);
  box->setRange(minimum, maximum);
  box->setValue(value);
  box->setToolTip(tip);
  return box;
}

// The column of a table's row that names what it counts.
std::size_t text_column(CollocatesTab::Shown shown) { return shown == CollocatesTab::Shown::forms ? 1 : 0; }

}  // namespace

// The widgets are filled first and connected afterwards, so that building the tab triggers no
// counting; the fill_labels at the end does the first refill, once the view, the timer and the
// controls it reads all exist.
CollocatesTab::CollocatesTab(const WordCorpus& corpus, QWidget* parent) : QWidget(parent), corpus_(corpus) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(8);

  const HeadingRow heading_parts = heading_row(this, QStringLiteral("collocates_heading_var"));
  QWidget* heading = heading_parts.row;
  heading_var = heading_parts.heading;
  status_var = heading_parts.status;

  auto* controls = new QWidget(this);
  auto* controls_layout = row_layout(controls, 4);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* label_label = new QLabel(QStringLiteral("&Label:"), controls);
  label_var = new QComboBox(controls);
  label_var->setMinimumContentsLength(10);
  // The width follows the ten characters set above and not the longest label, so that a long label
  // cannot widen the window.
  label_var->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  label_label->setBuddy(label_var);
  show_var = new QComboBox(controls);
  for (const char* name : kShownNames) show_var->addItem(QString::fromUtf8(name));
  show_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* window_label = new QLabel(QStringLiteral("&Window L"), controls);
  left_var = spin_box(controls, 1, 20, 5, QStringLiteral("Tokens before each match"));
  window_label->setBuddy(left_var);
  right_var = spin_box(controls, 1, 20, 5, QStringLiteral("Tokens after each match"));
  auto* minimum_label = new QLabel(QStringLiteral("&Minimum together"), controls);
  minimum_cooccurrence_var =
      spin_box(controls, 1, kLargestMinimum, 3, QStringLiteral("Times a collocate stands in a window, at least"));
  minimum_label->setBuddy(minimum_cooccurrence_var);
  auto* frequency_label = new QLabel(QStringLiteral("in corpus"), controls);
  minimum_frequency_var =
      spin_box(controls, 1, kLargestMinimum, 3, QStringLiteral("A collocate's frequency in the corpus, at least"));
  auto* cluster_label = new QLabel(QStringLiteral("Cl&uster L"), controls);
  cluster_left_var = spin_box(controls, 0, 4, 0, QStringLiteral("Tokens a cluster takes before the match"));
  cluster_label->setBuddy(cluster_left_var);
  cluster_right_var = spin_box(controls, 0, 4, 0, QStringLiteral("Tokens a cluster takes after the match"));
  save_button = new QPushButton(QStringLiteral("Save &table"), controls);
  save_button->setToolTip(QStringLiteral("Save the table shown (Ctrl+S)"));
  controls_layout->addWidget(label_label);
  controls_layout->addWidget(label_var);
  controls_layout->addWidget(show_var);
  controls_layout->addStretch(1);
  controls_layout->addWidget(save_button);
  // The sizes on a row of their own, so that the window may stay narrow.
  auto* sizes = new QWidget(this);
  auto* sizes_layout = row_layout(sizes, 4);
  sizes_layout->setContentsMargins(5, 0, 5, 0);
  // From here controls_layout stands for the second row. The widgets added below were made as
  // children of controls; adding them to this layout moves them to sizes.
  controls_layout = sizes_layout;
  controls_layout->addWidget(window_label);
  controls_layout->addWidget(left_var);
  controls_layout->addWidget(new QLabel(QStringLiteral("R"), controls));
  controls_layout->addWidget(right_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(minimum_label);
  controls_layout->addWidget(minimum_cooccurrence_var);
  controls_layout->addWidget(frequency_label);
  controls_layout->addWidget(minimum_frequency_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(cluster_label);
  controls_layout->addWidget(cluster_left_var);
  controls_layout->addWidget(new QLabel(QStringLiteral("R"), controls));
  controls_layout->addWidget(cluster_right_var);
  controls_layout->addStretch(1);

  view = new ReportTableView(this);
  view->setToolTip(QStringLiteral("Double-click a row for the lines it stands for"));

  layout->addWidget(heading);
  layout->addWidget(controls);
  layout->addWidget(sizes);
  layout->addWidget(view, 1);

  refill_delay_ = new QTimer(this);
  // Starting a running timer begins its interval anew. Going from 5 to 9 in four quick steps
  // therefore counts once, 150 ms after the last step, and not four times.
  refill_delay_->setSingleShot(true);
  refill_delay_->setInterval(kRefillDelayMs);
  connect(refill_delay_, &QTimer::timeout, this, &CollocatesTab::refill);
  connect(label_var, &QComboBox::currentIndexChanged, this, &CollocatesTab::refill);
  connect(show_var, &QComboBox::currentIndexChanged, this, [this] {
    update_controls();
    refill();
  });
  for (QSpinBox* box : {left_var, right_var, minimum_cooccurrence_var, minimum_frequency_var, cluster_left_var,
                        cluster_right_var}) {
    // The overload without a parameter has to be named. The one that takes an interval would
    // receive the box's new value, and a window of 7 would turn into a delay of 7 ms.
    connect(box, &QSpinBox::valueChanged, refill_delay_, qOverload<>(&QTimer::start));
  }
  connect(save_button, &QPushButton::clicked, this, &CollocatesTab::save_requested);
  // The view's row number is translated into the table's own, which is what open_row indexes with.
  connect(view, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { open_row(view->report_model().table_row(index.row())); });
  // A changed corpus may have other labels, so the drop-down is filled anew, which also refills
  // the table. When the corpus reports ready, the labels stay and only the table is made.
  connect(&corpus_, &WordCorpus::changed, this, &CollocatesTab::fill_labels);
  connect(&corpus_, &WordCorpus::ready, this, &CollocatesTab::refill);
  update_controls();
  fill_labels();
}

CollocatesTab::Shown CollocatesTab::shown() const {
  // A drop-down with nothing selected gives -1, which the clamp turns into 0, collocates; the
  // upper bound is 2, the last of the three names.
  return static_cast<Shown>(std::clamp(show_var->currentIndex(), 0, static_cast<int>(kShownNames.size()) - 1));
}

void CollocatesTab::show_collocates_of(const QString& label) {
  // Both drop-downs are silenced because each change would start a refill of its own, the first
  // for a pair of choices nobody asked for. The handler of show_var is silenced too, so
  // update_controls and refill are called by hand below.
  const QSignalBlocker quiet_label(label_var);
  const QSignalBlocker quiet_shown(show_var);
  const int index = label_var->findText(label);
  // A label the drop-down does not have leaves the current one selected; its collocates are shown
  // instead.
  if (index >= 0) label_var->setCurrentIndex(index);
  show_var->setCurrentIndex(static_cast<int>(Shown::collocates));
  update_controls();
  refill();
}

void CollocatesTab::fill_labels() {
  {
    // The label chosen holds while the new search has it.
    const QString chosen = label_var->currentText();
    // Clearing and the first item added both change the current index, and each change would
    // refill the table from a half-filled list.
    const QSignalBlocker quiet(label_var);
    label_var->clear();
    for (const std::string& label : corpus_.labels()) label_var->addItem(QString::fromStdString(label));
    // findText gives -1 for a label that is gone, and the first label is taken instead. With no
    // labels at all the index stays -1, which refill tests for.
    label_var->setCurrentIndex(std::max(0, label_var->findText(chosen)));
  }
  refill();
}

// The window and the minimums matter to collocates alone and the cluster sizes to clusters alone,
// so for forms all six boxes are disabled. A disabled box keeps its value for when its table is
// shown again.
void CollocatesTab::update_controls() {
  const Shown now = shown();
  for (QSpinBox* box : {left_var, right_var, minimum_cooccurrence_var, minimum_frequency_var}) {
    box->setEnabled(now == Shown::collocates);
  }
  for (QSpinBox* box : {cluster_left_var, cluster_right_var}) box->setEnabled(now == Shown::clusters);
}

// Starts a new table from the present choices, or empties the view when there is nothing to count.
// The table on screen stays until the new one arrives.
void CollocatesTab::refill() {
  // This refill already reads the latest values of the boxes, so a delay still running would only
  // repeat it.
  refill_delay_->stop();
  const std::shared_ptr<const TypeCounts>& types = corpus_.types();
  // There is nothing to count before the corpus's type counts exist, when they hold no tokens, or
  // when no label is selected. The running count is cancelled here as well, since its table would
  // belong to choices that no longer apply.
  if (!types || types->tokens() == 0 || label_var->currentIndex() < 0) {
    table_job_.cancel();
    table_problem_.clear();
    view->report_model().show_table({});
    update_heading();
    return;
  }
  // The choices are copied now, on the GUI thread, because the job must not read widgets. The
  // minimums stay out of Made: they decide which rows appear, not how a row is read later.
  Made made{label_var->currentText().toStdString(), shown(),
            {static_cast<unsigned>(left_var->value()), static_cast<unsigned>(right_var->value())},
            {static_cast<unsigned>(cluster_left_var->value()), static_cast<unsigned>(cluster_right_var->value())}};
  const CollocateMinimums minimums{static_cast<std::uint64_t>(minimum_cooccurrence_var->value()),
                                   static_cast<std::uint64_t>(minimum_frequency_var->value())};
  // The first function runs off the GUI thread, so it takes copies and shared pointers and no
  // this; the snapshot and the type counts stay alive through it even if the corpus moves on. The
  // second one gets the result and may touch the widgets.
  table_job_.run_stoppable(
      [snapshot = corpus_.snapshot(), types, made, minimums,
       type_case = corpus_.type_case()](const std::function<bool()>& stopped) -> Result<ReportTable> {
        switch (made.shown) {
          case Shown::forms: {
            const Result<LabelForms> forms = label_forms(*snapshot, made.label, type_case, stopped);
            if (!forms) return Failure{forms.failure()};
            // forms_table takes a span of labels' forms; here it is a span of one.
            return forms_table(std::span(&forms.value(), 1));
          }
          case Shown::clusters: {
            Result<TypeCounts> clusters = label_clusters(*snapshot, made.label, made.cluster_span, type_case, stopped);
            if (!clusters) return Failure{clusters.failure()};
            return clusters_table(clusters.value());
          }
          // Collocates leave the switch and are handled after it, so that every path through the
          // function ends in a return.
          case Shown::collocates:
            break;
        }
        Result<CollocateCounts> collocates = label_collocates(*snapshot, made.label, made.window, type_case, stopped);
        if (!collocates) return Failure{collocates.failure()};
        // The label's counts alone do not suffice here: the corpus's type counts go in with them,
        // and the minimums apply at this step, after the counting.
        return collocates_table(collocates.value(), *types, minimums);
      },
      [this, made](Result<ReportTable> made_table) {
        // Stored only now, together with the table, so that made_ describes the rows on screen and
        // not those still being counted.
        made_ = made;
        view->clearSelection();
        // A failure shows as an empty table with its reason in the heading; a success clears the
        // reason left by an earlier failure.
        table_problem_ = made_table ? QString() : QString::fromStdString(made_table.failure());
        view->report_model().show_table(made_table ? std::move(made_table.value()) : ReportTable{});
        QHeaderView* header = view->horizontalHeader();
        for (int column = 0; column < view->report_model().columnCount(); ++column) {
          const bool text = static_cast<std::size_t>(column) == text_column(made.shown) ||
                            (made.shown == Shown::forms && column == 0);
          // For forms, columns 0 and 1 are both 220 wide. A number column whose header needs 80
          // gets 110, and one whose header needs 140 gets 140.
          header->resizeSection(column, text ? kTextColumnWidth
                                             : std::max(kNumberColumnWidth, header->sectionSizeHint(column)));
        }
        update_heading();
      });
  // Called once more after the start, so that the heading and the cursor show the count under way
  // without waiting for its result.
  update_heading();
}

void CollocatesTab::update_heading() {
  // Busy while a table or lines are being made off this thread.
  if (busy()) view->viewport()->setCursor(Qt::BusyCursor);
  else view->viewport()->unsetCursor();
  // The first reason found takes the place of the heading, in this order: the corpus's own state,
  // a search without labels, then the failure of the last table.
  QString state = word_corpus_state_text(corpus_);
  if (state.isEmpty() && label_var->count() == 0) state = QStringLiteral("The last search had no labels.");
  // While a new count is pending the old failure is held back, as it may not apply to the new
  // choices.
  if (state.isEmpty() && !table_job_.pending()) state = table_problem_;
  if (!state.isEmpty()) {
    heading_var->setText(state);
    status_var->clear();
    return;
  }
  // The heading is worded from made_, so during a count it still names the table that is on
  // screen.
  const int rows = view->report_model().rowCount();
  const QString label = QString::fromStdString(made_.label);
  switch (made_.shown) {
    case Shown::collocates:
      heading_var->setText(QStringLiteral("Collocates of %1, %2 tokens left and %3 right")
                               .arg(label)
                               .arg(made_.window.before)
                               .arg(made_.window.after));
      break;
    case Shown::forms:
      heading_var->setText(QStringLiteral("Forms of %1").arg(label));
      break;
    case Shown::clusters:
      heading_var->setText(QStringLiteral("Clusters of %1, %2 tokens left and %3 right")
                               .arg(label)
                               .arg(made_.cluster_span.before)
                               .arg(made_.cluster_span.after));
      break;
  }
  QString status = QString::fromStdString(group_thousands(static_cast<std::uint64_t>(rows)))
                       .append(rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
  // Replaces the number of rows, which is that of the older table while the new one is being made.
  if (table_job_.pending()) status = QStringLiteral("Counting...");
  // Appended and not substituted, since the rows remain valid while lines are gathered: "12 rows
  // (gathering lines...)".
  if (lines_job_.pending()) status += QStringLiteral(" (gathering lines...)");
  status_var->setText(status);
}

LabelLinesChoice CollocatesTab::choice_of(const std::string& text) const {
  // Indexed by Shown, so the order must be collocates, forms, clusters, as in the enum.
  static constexpr LabelLinesChoice::Kind kKinds[] = {LabelLinesChoice::Kind::collocate, LabelLinesChoice::Kind::form,
                                                      LabelLinesChoice::Kind::cluster};
  return {kKinds[static_cast<int>(made_.shown)], text, made_.window, made_.cluster_span};
}

void CollocatesTab::open_row(std::size_t table_row) {
  const ReportTable& shown_table = table();
  // The table may be empty or shorter than the caller thinks, and without files there is no text
  // to take lines from. Either way nothing is emitted.
  if (table_row >= shown_table.rows.size() || corpus_.files().empty()) return;
  const std::string text = cell_text(shown_table.rows[table_row][text_column(made_.shown)]);
  const LabelLinesChoice choice = choice_of(text);
  // Only a collocate is a word beside the match that can be picked out in the lines; for forms and
  // clusters the word stays empty.
  const std::string highlighted = made_.shown == Shown::collocates ? text : std::string();
  const std::vector<SearchedFile>& files = corpus_.files();
  // A label's lines over every file may need more texts at once than fit.
  if (files.size() > 1) {
    // The estimate of what must be read again is held against the corpus's budget before any work
    // starts, and a refusal goes out as a message. A single file skips this test.
    if (auto refusal = row_lines_beyond_memory(bytes_to_find_again(files, made_.label), corpus_.lines_budget())) {
      emit lines_refused(*refusal);
      return;
    }
  }
  // The label is copied into both functions because made_ may be replaced by a new table before
  // the lines are ready; the signal must name the label that was asked for.
  lines_job_.run_stoppable(
      [snapshot = corpus_.snapshot(), label = made_.label, choice,
       type_case = corpus_.type_case()](const std::function<bool()>& stopped) {
        return label_lines_with(*snapshot, label, choice, type_case, stopped);
      },
      [this, label = made_.label, highlighted](Result<ConcordanceOutcome> outcome) {
        update_heading();
        if (!outcome) {
          // The table stays as it is: only the lines failed, and the listener gets the reason to
          // show.
          emit lines_refused({UserMessage::Kind::warning, "Concordance", outcome.failure()});
          return;
        }
        emit concordance_ready(outcome.value(), label, highlighted);
      });
  update_heading();
}

}  // namespace quorvel
