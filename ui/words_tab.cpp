/*
 * Shows the merged types of the last search as a table that can be filtered, cut at a minimum
 * frequency and sorted, and gathers the lines of one type on request. Changes to the filter, the
 * minimum, the sort column or the corpus all lead to refill, which has the table made in a
 * background job and receives it in show_list. Lines are gathered by a second job, started in
 * open_type, whose result leaves through a signal. update_heading derives the texts and the cursor
 * from the state of the corpus and both jobs, so it is called whenever one of them starts or ends.
 */
#include "ui/words_tab.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model/word_concordance.h"
#include "core/model/word_list.h"
#include "frontend/window_texts.h"
#include "ui/filter_choices.h"
#include "ui/widget_layout.h"

namespace quorvel {

namespace {

// Each key restarts the wait: three keys typed 100 ms apart cause one refill, 200 ms after the
// last.
constexpr int kFilterDelayMs = 200;
constexpr int kTypeColumnWidth = 220;
constexpr int kNumberColumnWidth = 140;

// The rows of table whose type (the first column) filter keeps.
ReportTable filtered(ReportTable table, const ConcordanceFilter& filter) {
  if (filter.keeps_all()) return table;
  std::erase_if(table.rows, [&](const std::vector<ReportCell>& row) {
    // A row goes when the filter finds nothing in its type. front() needs every row to have at
    // least one cell.
    return filter.matches(cell_text(row.front()), true).empty();
  });
  return table;
}

// table's rows in the order a click on column's heading asks for (-1: as made).
ReportTable sorted(ReportTable table, int column, Qt::SortOrder order) {
  // A column the table does not have leaves the rows as made, just as -1 does.
  if (column < 0 || static_cast<std::size_t>(column) >= table.headings.size()) return table;
  std::vector<std::vector<ReportCell>> rows;
  rows.reserve(table.rows.size());
  // The order is a list of row numbers: 2, 0, 1 puts the third row first. Rows are moved out, not
  // copied, so each number may occur only once.
  for (const std::size_t row : sorted_row_order(table, column, order)) rows.push_back(std::move(table.rows[row]));
  table.rows = std::move(rows);
  return table;
}

}  // namespace

WordsTab::WordsTab(const WordCorpus& corpus, QWidget* parent) : QWidget(parent), corpus_(corpus) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(8);

  const HeadingRow heading_parts = heading_row(this, QStringLiteral("words_heading_var"));
  QWidget* heading = heading_parts.row;
  heading_var = heading_parts.heading;
  status_var = heading_parts.status;

  auto* controls = new QWidget(this);
  auto* controls_layout = row_layout(controls, 4);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* filter_label = new QLabel(QStringLiteral("Fi&lter:"), controls);
  filter_var = new QLineEdit(controls);
  filter_var->setClearButtonEnabled(true);
  filter_var->setMinimumWidth(120);
  filter_var->setPlaceholderText(QStringLiteral("text in the types"));
  filter_label->setBuddy(filter_var);
  filter_kind_var = new QComboBox(controls);
  for (const FilterChoice& choice : kFilterChoices) filter_kind_var->addItem(QString::fromUtf8(choice.text));
  filter_kind_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* minimum_label = new QLabel(QStringLiteral("Minimum &frequency:"), controls);
  minimum_var = new QSpinBox(controls);
  minimum_var->setRange(1, kLargestMinimum);
  minimum_var->setValue(1);
  minimum_label->setBuddy(minimum_var);
  save_button = new QPushButton(QStringLiteral("Save &word list"), controls);
  save_button->setToolTip(QStringLiteral("Save the types shown (Ctrl+S)"));
  controls_layout->addWidget(filter_label);
  controls_layout->addWidget(filter_var, 1);
  controls_layout->addWidget(filter_kind_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(minimum_label);
  controls_layout->addWidget(minimum_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(save_button);

  view = new ReportTableView(this);
  view->setToolTip(QStringLiteral("Double-click a type for its lines in every file"));
  // 200,000 types take a third of a second to sort by their text: the
  // list is sorted where it is made, off this thread.
  view->setSortingEnabled(false);
  QHeaderView* header = view->horizontalHeader();
  // With the view's own sorting off, the headings are set up by hand: a click moves the arrow, and
  // the signal connected below passes the choice on to refill.
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Set before the connection below. Afterwards the change could call refill while filter_delay_
  // is still null.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
    sort_column_ = column;
    sort_order_ = order;
    refill();
  });

  layout->addWidget(heading);
  layout->addWidget(controls);
  layout->addWidget(view, 1);

  filter_delay_ = new QTimer(this);
  filter_delay_->setSingleShot(true);
  filter_delay_->setInterval(kFilterDelayMs);
  connect(filter_delay_, &QTimer::timeout, this, &WordsTab::refill);
  // start() on a running timer begins the wait anew. The overload without arguments is named
  // because start() also has forms that take an interval.
  connect(filter_var, &QLineEdit::textChanged, filter_delay_, qOverload<>(&QTimer::start));
  // Enter does not wait for the timer; refill stops it, so no second refill follows.
  connect(filter_var, &QLineEdit::returnPressed, this, &WordsTab::refill);
  connect(filter_kind_var, &QComboBox::currentIndexChanged, this, &WordsTab::refill);
  connect(minimum_var, &QSpinBox::valueChanged, filter_delay_, qOverload<>(&QTimer::start));
  connect(save_button, &QPushButton::clicked, this, &WordsTab::save_requested);
  // The row in the view is mapped to its row in the table before reading. The type comes from the
  // first cell, whichever column was clicked.
  connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const ReportTableModel& model = view->report_model();
    open_type(cell_text(model.table().rows[model.table_row(index.row())].front()));
  });
  // The first signal empties the list while the types are merged, the second fills it again.
  connect(&corpus_, &WordCorpus::changed, this, &WordsTab::refill);
  connect(&corpus_, &WordCorpus::ready, this, &WordsTab::refill);
  // Comes last because refill uses the timer and the widgets made above. It also covers a corpus
  // that already holds a search.
  refill();
}

void WordsTab::refill() {
  // A refill still waiting on the timer would only repeat this one.
  filter_delay_->stop();
  // The index is -1 when the combo box has no choice; max turns that into the first entry.
  const Result<ConcordanceFilter> made = ConcordanceFilter::make(
      filter_var->text().toStdString(), kFilterChoices[std::max(0, filter_kind_var->currentIndex())].kind);
  filter_problem_ = made ? QString() : QString::fromStdString(made.failure());
  filter_var->setStyleSheet(made ? QString() : QStringLiteral("QLineEdit { border: 1px solid #c0392b; }"));
  filter_var->setToolTip(filter_problem_);
  const std::shared_ptr<const TypeCounts>& types = corpus_.types();
  if (!types || types->tokens() == 0) {
    // Cancelled so that a list still being made from earlier types does not land in the emptied
    // view.
    table_job_.cancel();
    view->report_model().show_table({});
    update_heading();
    return;
  }
  if (!made) {  // the list stays as it is until the expression is whole
    update_heading();
    return;
  }
  // A list of 200,000 types takes a moment to make and filter: off this thread.
  table_job_.run(
      [types, filter = made.value(), minimum = static_cast<std::uint64_t>(minimum_var->value()),
       column = sort_column_, order = sort_order_] {
        // Runs off the GUI thread and so works on captured copies, not on members. Its share of
        // types keeps the counts alive when a new search replaces them. Filtering comes before
        // sorting, which leaves fewer rows to sort.
        return sorted(filtered(word_list_table(*types, minimum), filter), column, order);
      },
      [this](ReportTable table) { show_list(std::move(table)); });
  // With the job now started, this changes the status to the listing note; show_list calls it
  // again for the final count.
  update_heading();
}

void WordsTab::show_list(ReportTable table) {
  // The selection belonged to the rows of the old table.
  view->clearSelection();
  view->report_model().show_table(std::move(table));
  QHeaderView* header = view->horizontalHeader();
  header->resizeSection(0, kTypeColumnWidth);
  for (int column = 1; column < view->report_model().columnCount(); ++column) {
    // 140 is the least width: a heading that needs 170 gets 170, one that needs 90 gets 140.
    header->resizeSection(column, std::max(kNumberColumnWidth, header->sectionSizeHint(column)));
  }
  update_heading();
}

void WordsTab::update_heading() {
  // Busy while a table or lines are being made off this thread.
  if (busy()) view->viewport()->setCursor(Qt::BusyCursor);
  else view->viewport()->unsetCursor();
  const QString state = word_corpus_state_text(corpus_);
  // A state text also stands for types that are still null, so this return guards the dereference
  // below.
  if (!state.isEmpty()) {
    heading_var->setText(state);
    status_var->clear();
    return;
  }
  const TypeCounts& types = *corpus_.types();
  heading_var->setText(QStringLiteral("%1 tokens, %2 types in %3")
                           .arg(QString::fromStdString(group_thousands(types.tokens())),
                                QString::fromStdString(group_thousands(types.types())),
                                QString::fromStdString(group_thousands(types.files())))
                           .append(types.files() == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
  QString status = QStringLiteral("%1 shown").arg(QString::fromStdString(group_thousands(view->report_model().rowCount())));
  // Replaces the count, which still belongs to the old table, while the notes below are appended:
  // both jobs at work give "Listing... (gathering lines...)".
  if (table_job_.pending()) status = QStringLiteral("Listing...");
  if (lines_job_.pending()) status += QStringLiteral(" (gathering lines...)");
  if (!filter_problem_.isEmpty()) status += QStringLiteral(" (filter not applied: the expression is invalid)");
  status_var->setText(status);
}

void WordsTab::open_type(const std::string& type) {
  if (corpus_.files().empty()) return;
  const std::vector<SearchedFile>& files = corpus_.files();
  // A type's lines over every file may need more texts at once than fit.
  if (files.size() > 1) {
    // A single file skips this check whatever its size. For several, the bytes to read again are
    // held against the search's budget, and a refusal is sent before any job starts.
    if (auto refusal = row_lines_beyond_memory(bytes_to_read_for_type(files, type), corpus_.lines_budget())) {
      emit lines_refused(*refusal);
      return;
    }
  }
  // The job keeps its own share of the snapshot, and the type case goes with it so that the word
  // is looked up the way the types were made. The stopped callback is handed down so that the
  // search through the files can end early.
  lines_job_.run_stoppable(
      [snapshot = corpus_.snapshot(), type, type_case = corpus_.type_case()](const std::function<bool()>& stopped) {
        return type_concordance(*snapshot, type, type_case, stopped);
      },
      [this, type](Result<ConcordanceOutcome> outcome) {
        // Stands before the check so that the heading is brought up to date after a failure too.
        update_heading();
        if (!outcome) {
          emit lines_refused({UserMessage::Kind::warning, "Concordance", outcome.failure()});
          return;
        }
        emit concordance_ready(outcome.value(), type);
      });
  update_heading();
}

}  // namespace quorvel
