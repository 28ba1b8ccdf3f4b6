#include "ui/linguistic_query_tool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

#include "core/commands.h"
#include "core/concordance.h"
#include "core/statistics_table.h"
#include "export/concordance_export.h"
#include "export/results_export.h"
#include "ui/concordance_model.h"
#include "ui/qt_notice_poster.h"
#include "ui/statistics_model.h"
#include "ui/user_dialogs.h"

namespace quorvel {

namespace {

const QString kTextFilesFilter = QStringLiteral("Text files (*.txt)");
const QString kResultsFilters = QStringLiteral("CSV (UTF-8) (*.csv);;Text (Tab-separated) (*.txt)");
const QString kConcordanceFilters = QStringLiteral("Excel files (*.xlsx);;Text (Tab-separated) (*.txt)");

const char* const kNotes =
    "1. Prepare a pattern file (TXT) using the format \"LABEL== regex pattern 1; regex pattern 2; "
    "... regex pattern n\".\n"
    "2. Click the \"Pattern File\" button and upload the pattern file.\n"
    "3. Click the \"Corpus Files\" button, upload your TXT corpus files, and choose the correct "
    "encoding.\n"
    "4. Click \"Search\" to run the analysis.\n"
    "5. Switch the results view with the dropdown (Counts/Ratio/tf-idf) as needed.\n"
    "6. Double-click any number in the table to open its concordance lines in the \"Concordance\" "
    "tab.\n"
    "7. Click \"Save\" to export results; tick \"Transpose\" if you prefer files as rows.\n";

constexpr int kPatternColumnWidth = 150;
constexpr int kFileColumnWidth = 120;
constexpr int kStatisticsMinimumWidth = 100;

struct ColumnWidth {
  int width;
  int minimum;
};
const ColumnWidth kConcordanceWidths[ConcordanceModel::column_count] = {
    {150, 100}, {400, 200}, {200, 100}, {400, 200}};

// Shared by both tables: a flat list with headings only, scroll bars always
// in place, and one row height for all rows (which keeps a million rows
// cheap to lay out).
void configure_table_view(QTreeView* view) {
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAlternatingRowColors(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->header()->setStretchLastSection(false);
  // The concordance is opened by the column's position, so columns stay put.
  view->header()->setSectionsMovable(false);
}

// QHeaderView has one minimum for all sections; this one holds per column.
void keep_minimum_widths(QHeaderView* header, const ColumnWidth (&widths)[ConcordanceModel::column_count]) {
  QObject::connect(header, &QHeaderView::sectionResized, header,
                   [header, &widths](int section, int, int new_size) {
                     if (section < 0 || section >= ConcordanceModel::column_count) return;
                     if (new_size < widths[section].minimum) {
                       header->resizeSection(section, widths[section].minimum);
                     }
                   });
}

QHBoxLayout* row_layout(QWidget* row, int spacing = 10) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout* group_layout(QGroupBox* group) {
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);
  return layout;
}

}  // namespace

LinguisticQueryTool::LinguisticQueryTool(QMainWindow& root_window, UserDialogs& dialogs)
    : root(root_window),
      dialogs_(dialogs),
      poster_(std::make_shared<QtNoticePoster>(this)),
      search_(std::make_unique<SearchController>(state_, static_cast<SearchObserver&>(*this), poster_)) {
  root.setWindowTitle(QStringLiteral("Quorvel 3.3"));
  root.resize(1200, 700);

  auto* central = new QWidget(&root);
  auto* central_layout = new QVBoxLayout(central);
  central_layout->setContentsMargins(10, 10, 10, 10);
  notebook = new QTabWidget(central);
  central_layout->addWidget(notebook);
  root.setCentralWidget(central);

  create_statistics_tab();
  create_concordance_tab();
  notebook->setCurrentWidget(stats_frame);
}

LinguisticQueryTool::~LinguisticQueryTool() {
  // A running worker may still post; from now on its notices go nowhere.
  poster_->detach();
  // A save in progress is the user's work: let it reach the disk whole
  // before the window goes, rather than leave a truncated file behind.
  for (std::thread& save : saves_) {
    if (save.joinable()) save.join();
  }
}

bool LinguisticQueryTool::search_running() const { return search_->running(); }

// ---- Statistics tab ------------------------------------------------------

void LinguisticQueryTool::create_statistics_tab() {
  stats_frame = new QWidget(notebook);
  auto* layout = new QVBoxLayout(stats_frame);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);

  layout->addWidget(create_control_row());
  layout->addWidget(create_display_row());
  create_statistics_table();
  layout->addWidget(tree, 1);
  progress = new QProgressBar(stats_frame);
  progress->setRange(0, 100);
  progress->setValue(0);
  layout->addWidget(progress);
  layout->addWidget(create_notes());

  notebook->addTab(stats_frame, QStringLiteral("Statistics"));
}

QWidget* LinguisticQueryTool::create_control_row() {
  auto* row = new QWidget(stats_frame);
  auto* layout = row_layout(row);

  auto* pattern_group = new QGroupBox(QStringLiteral("Pattern Settings"), row);
  auto* pattern_layout = group_layout(pattern_group);
  auto* pattern_button = new QPushButton(QStringLiteral("Pattern File"), pattern_group);
  case_var = new QCheckBox(QStringLiteral("Case"), pattern_group);
  pattern_layout->addWidget(pattern_button);
  pattern_layout->addWidget(case_var);
  pattern_layout->addStretch(1);
  connect(pattern_button, &QPushButton::clicked, this, &LinguisticQueryTool::load_pattern_file);

  auto* corpus_group = new QGroupBox(QStringLiteral("Corpus Settings"), row);
  auto* corpus_layout = group_layout(corpus_group);
  auto* corpus_button = new QPushButton(QStringLiteral("Corpus Files"), corpus_group);
  auto* encoding_label = new QLabel(QStringLiteral("Encoding:"), corpus_group);
  encoding_var = new QComboBox(corpus_group);
  encoding_var->addItems({QStringLiteral("UTF-8"), QStringLiteral("ANSI")});
  encoding_var->setMinimumContentsLength(8);
  encoding_var->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  encoding_label->setBuddy(encoding_var);
  corpus_layout->addWidget(corpus_button);
  corpus_layout->addWidget(encoding_label);
  corpus_layout->addWidget(encoding_var);
  corpus_layout->addStretch(1);
  connect(corpus_button, &QPushButton::clicked, this, &LinguisticQueryTool::load_corpus_files);

  auto* analysis_group = new QGroupBox(QStringLiteral("Analysis"), row);
  auto* analysis_layout = group_layout(analysis_group);
  auto* search_button = new QPushButton(QStringLiteral("Search"), analysis_group);
  analysis_layout->addWidget(search_button);
  connect(search_button, &QPushButton::clicked, this, &LinguisticQueryTool::run_search);

  layout->addWidget(pattern_group, 1);
  layout->addWidget(corpus_group, 1);
  layout->addWidget(analysis_group, 0);
  return row;
}

QWidget* LinguisticQueryTool::create_display_row() {
  auto* row = new QWidget(stats_frame);
  auto* layout = row_layout(row);
  layout->setContentsMargins(5, 0, 5, 0);

  auto* display_label = new QLabel(QStringLiteral("Display:"), row);
  display_var = new QComboBox(row);
  display_var->addItems({QStringLiteral("Counts"), QStringLiteral("Ratio"), QStringLiteral("tf-idf")});
  display_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  display_label->setBuddy(display_var);
  // textActivated, not currentTextChanged: choosing the mode already shown
  // rebuilds the table all the same.
  connect(display_var, &QComboBox::textActivated, this, &LinguisticQueryTool::update_display);

  transpose_var = new QCheckBox(QStringLiteral("Transpose"), row);
  auto* save_button = new QPushButton(QStringLiteral("Save"), row);
  connect(save_button, &QPushButton::clicked, this, &LinguisticQueryTool::save_results);

  layout->addWidget(display_label);
  layout->addWidget(display_var);
  layout->addStretch(1);
  layout->addWidget(transpose_var);
  layout->addWidget(save_button);
  return row;
}

void LinguisticQueryTool::create_statistics_table() {
  tree = new QTreeView(stats_frame);
  configure_table_view(tree);
  // Single cells, so that the keyboard can walk to one and open it.
  tree->setSelectionBehavior(QAbstractItemView::SelectItems);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->header()->setMinimumSectionSize(kStatisticsMinimumWidth);
  stats_model_ = new StatisticsModel(tree);
  tree->setModel(stats_model_);
  tree->viewport()->installEventFilter(this);
  tree->installEventFilter(this);
}

QWidget* LinguisticQueryTool::create_notes() {
  auto* notes = new QGroupBox(QStringLiteral("Notes"), stats_frame);
  auto* layout = new QVBoxLayout(notes);
  layout->setContentsMargins(5, 5, 5, 5);
  auto* text = new QLabel(QString::fromUtf8(kNotes), notes);
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(text);
  return notes;
}

// ---- Concordance tab -----------------------------------------------------

void LinguisticQueryTool::create_concordance_tab() {
  conc_frame = new QWidget(notebook);
  auto* layout = new QVBoxLayout(conc_frame);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);

  auto* controls = new QWidget(conc_frame);
  auto* controls_layout = row_layout(controls);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* save_button = new QPushButton(QStringLiteral("Save concordance"), controls);
  controls_layout->addStretch(1);
  controls_layout->addWidget(save_button);
  connect(save_button, &QPushButton::clicked, this, &LinguisticQueryTool::save_concordance);

  conc_tree = new QTreeView(conc_frame);
  configure_table_view(conc_tree);
  conc_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  conc_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  conc_model_ = new ConcordanceModel(conc_tree);
  conc_tree->setModel(conc_model_);
  conc_tree->setItemDelegateForColumn(ConcordanceModel::left_column, new ElideLeftDelegate(conc_tree));
  QHeaderView* header = conc_tree->header();
  header->setMinimumSectionSize(kConcordanceWidths[ConcordanceModel::file_column].minimum);
  for (int column = 0; column < ConcordanceModel::column_count; ++column) {
    header->resizeSection(column, kConcordanceWidths[column].width);
  }
  keep_minimum_widths(header, kConcordanceWidths);

  layout->addWidget(controls);
  layout->addWidget(conc_tree, 1);
  notebook->addTab(conc_frame, QStringLiteral("Concordance"));
}

// ---- Commands --------------------------------------------------------------

void LinguisticQueryTool::show_message(const UserMessage& message) { dialogs_.showMessage(message); }

void LinguisticQueryTool::load_pattern_file() {
  const QString path = dialogs_.getOpenFileName(QStringLiteral("Select pattern file"), kTextFilesFilter);
  if (path.isEmpty()) return;
  show_message(load_pattern_file_at(state_, path.toStdString()).message);
}

void LinguisticQueryTool::load_corpus_files() {
  const QStringList paths = dialogs_.getOpenFileNames(QStringLiteral("Select corpus files"), kTextFilesFilter);
  if (paths.isEmpty()) return;
  std::vector<std::string> chosen;
  chosen.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) chosen.push_back(path.toStdString());
  show_message(load_corpus_files_at(state_, chosen));
}

void LinguisticQueryTool::run_search() {
  if (auto refusal = search_refusal(state_)) {
    show_message(*refusal);
    return;
  }
  // The request is a snapshot: the worker never reads a widget.
  search_->start(make_search_request(state_, encoding_var->currentText().toStdString(), case_var->isChecked()));
}

void LinguisticQueryTool::update_results_table() {
  std::optional<StatisticsTable> table = build_statistics_table(state_);
  if (!table) {
    stats_model_->remove_rows();
    return;
  }
  stats_model_->show_table(std::move(*table));
  QHeaderView* header = tree->header();
  for (int column = 0; column < stats_model_->columnCount(); ++column) {
    header->resizeSection(column, column == 0 ? kPatternColumnWidth : kFileColumnWidth);
  }
}

void LinguisticQueryTool::update_display(const QString& mode) {
  state_.current_display_mode = mode.toStdString();
  update_results_table();
}

void LinguisticQueryTool::show_concordance(const QPoint& viewport_position) {
  // Below the last row and right of the last column indexAt finds nothing.
  open_concordance_of(tree->indexAt(viewport_position));
}

void LinguisticQueryTool::open_concordance_of(const QModelIndex& index) {
  if (!index.isValid() || index.column() == 0) return;
  const ConcordanceOutcome outcome =
      open_concordance(state_, static_cast<std::size_t>(index.column()), stats_model_->label(index.row()));
  switch (outcome.kind) {
    case ConcordanceOutcome::Kind::nothing:
      return;
    case ConcordanceOutcome::Kind::warning:
      notebook->setCurrentWidget(conc_frame);
      conc_model_->clear();
      show_message({UserMessage::Kind::warning, "Concordance", std::string(kConcordanceDataMissing)});
      return;
    case ConcordanceOutcome::Kind::lines:
      notebook->setCurrentWidget(conc_frame);
      conc_model_->show_cell(outcome.cell);
      conc_tree->scrollToTop();
      return;
  }
}

void LinguisticQueryTool::save_results() {
  if (auto refusal = results_save_refusal(state_)) {
    show_message(*refusal);
    return;
  }
  const QString path = dialogs_.getSaveFileName(QStringLiteral("Save results"), kResultsFilters, QStringLiteral("csv"));
  if (path.isEmpty()) return;
  // A copy, so that a search started meanwhile cannot change what is written.
  auto snapshot = std::make_shared<const AnalysisState>(state_);
  save_in_background([snapshot, path = path.toStdString(), transpose = transpose_var->isChecked()] {
    return save_results_to(*snapshot, path, transpose);
  });
}

void LinguisticQueryTool::save_concordance() {
  if (auto refusal = concordance_save_refusal(conc_model_->cell())) {
    show_message(*refusal);
    return;
  }
  const QString path =
      dialogs_.getSaveFileName(QStringLiteral("Save concordance"), kConcordanceFilters, QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  // The cell shares its text and spans immutably, so a copy is safe to read
  // on another thread.
  save_in_background([cell = conc_model_->cell(), path = path.toStdString()] {
    return save_concordance_to(cell, path);
  });
}

void LinguisticQueryTool::save_in_background(std::function<UserMessage()> write) {
  // A million-line workbook takes seconds to write; the window stays live
  // meanwhile and shows the outcome when it arrives.
  ++saves_running_;
  root.setCursor(Qt::BusyCursor);
  auto finish = [this](const UserMessage& message) {
    if (--saves_running_ == 0) root.unsetCursor();
    show_message(message);
  };
  try {
    saves_.emplace_back([write, finish, poster = poster_] {
      UserMessage message = write();
      poster->post([finish, message] { finish(message); });
    });
  } catch (const std::system_error&) {
    finish(write());  // no thread to be had: write here rather than not at all
  }
}

// ---- Events ----------------------------------------------------------------

bool LinguisticQueryTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    show_concordance(mouse->position().toPoint());
    return true;
  }
  if (watched == tree && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter on a cell does what a double-click on it does.
      open_concordance_of(tree->currentIndex());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void LinguisticQueryTool::on_progress(double value) { progress->setValue(static_cast<int>(std::lround(value))); }

void LinguisticQueryTool::on_complete() { update_results_table(); }

void LinguisticQueryTool::on_failure(const std::string& description) {
  show_message({UserMessage::Kind::error, "Search Error", description});
}

}  // namespace quorvel
