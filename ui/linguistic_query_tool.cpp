#include "ui/linguistic_query_tool.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

#include "frontend/commands.h"
#include "core/model/concordance.h"
#include "core/model/statistics_table.h"
#include "export/concordance_export.h"
#include "export/results_export.h"
#include "ui/concordance_model.h"
#include "ui/guide_view.h"
#include "ui/qt_notice_poster.h"
#include "ui/statistics_model.h"
#include "ui/user_dialogs.h"

namespace quorvel {

namespace {

const QString kTextFilesFilter = QStringLiteral("Text files (*.txt)");
const QString kResultsFilters =
    QStringLiteral("CSV (UTF-8) (*.csv);;Text (Tab-separated) (*.txt);;Excel workbook (*.xlsx)");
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
constexpr int kNodeWidthLimit = 400;     // a long match must not push the right context out of sight
constexpr int kNodeWidthFloor = 30;      // room for the heading "NODE"
constexpr int kNodeWidthSampleRows = 200;  // enough to see the usual match lengths, cheap at any size

// The concordance orders, as the sort drop-down offers them.
struct SortChoice {
  const char* text;
  ConcordanceSort sort;
};
const SortChoice kSortChoices[] = {
    {"As found", ConcordanceSort::stored},       {"2nd word left", ConcordanceSort::left2},
    {"1st word left", ConcordanceSort::left1},   {"Node", ConcordanceSort::node},
    {"1st word right", ConcordanceSort::right1}, {"2nd word right", ConcordanceSort::right2},
    {"Position in file", ConcordanceSort::position}};

// The notices list shows this many lines; the tooltip holds them all.
constexpr int kShownNotices = 6;
constexpr int kRecentPatternFiles = 8;
constexpr int kFilterDelayMs = 200;

namespace settings_key {
const QString pattern_folder = QStringLiteral("folders/patterns");
const QString corpus_folder = QStringLiteral("folders/corpus");
const QString save_folder = QStringLiteral("folders/saves");
const QString geometry = QStringLiteral("window/geometry");
const QString encoding = QStringLiteral("search/encoding");
const QString display = QStringLiteral("table/display");
const QString recent = QStringLiteral("recent/patternFiles");
}  // namespace settings_key

QString folder_of(const QString& path) { return QFileInfo(path).absolutePath(); }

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
  // Columns stay where the table puts them: the concordance's fields and
  // the statistics files keep the order that saving writes.
  view->header()->setSectionsMovable(false);
}

// The concordance: the look of the statistics table, in a table view, whose
// rows cost nothing to lay out where a tree view walks all of them.
void configure_line_view(QTableView* view) {
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->setAlternatingRowColors(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setTabKeyNavigation(false);
  QHeaderView* rows = view->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(view->fontMetrics().height() + 2);  // as dense as the statistics rows
  QHeaderView* columns = view->horizontalHeader();
  columns->setStretchLastSection(false);
  columns->setSectionsMovable(false);
  columns->setHighlightSections(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// QHeaderView has one minimum for all sections; this one holds per column,
// as minimum_of(section) says at the time.
void keep_minimum_widths(QHeaderView* header, std::function<int(int)> minimum_of) {
  QObject::connect(header, &QHeaderView::sectionResized, header,
                   [header, minimum_of = std::move(minimum_of)](int section, int, int new_size) {
                     if (section < 0 || section >= ConcordanceModel::column_count) return;
                     const int minimum = minimum_of(section);
                     if (new_size < minimum) header->resizeSection(section, minimum);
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

// The inputs of the display values, which is all a saved table needs: the
// texts and spans stay with the search that made them.
std::shared_ptr<const AnalysisState> display_inputs_of(const AnalysisState& state) {
  auto copy = std::make_shared<AnalysisState>();
  copy->patterns = state.patterns;
  copy->results = state.results;
  copy->word_counts = state.word_counts;
  copy->current_display_mode = state.current_display_mode;
  return copy;
}

// The rows that ranges (first, last) cover, in view order, each once.
std::vector<int> selected_rows(const std::vector<std::pair<int, int>>& ranges) {
  std::vector<int> rows;
  for (const auto& [first, last] : ranges) {
    for (int row = first; row <= last; ++row) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

QStringList local_files_of(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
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

  status_var = new QLabel(&root);
  status_var->setObjectName(QStringLiteral("status_var"));
  root.statusBar()->addWidget(status_var, 1);
  create_menu();

  // Pattern and corpus files may be dropped anywhere on the window.
  root.setAcceptDrops(true);
  root.installEventFilter(this);

  restore_settings();
  update_status();
}

LinguisticQueryTool::~LinguisticQueryTool() {
  QSettings().setValue(settings_key::geometry, root.saveGeometry());
  // A running worker may still post; from now on its notices go nowhere.
  poster_->detach();
  // A sort or filter still running is of no use any more.
  ++*concordance_generation_;
  // The runners, destroyed first, let a save in progress reach the disk
  // whole rather than leave a truncated file behind.
}

bool LinguisticQueryTool::search_running() const { return search_->running(); }

void LinguisticQueryTool::restore_settings() {
  QSettings settings;
  const QByteArray geometry = settings.value(settings_key::geometry).toByteArray();
  if (!geometry.isEmpty()) root.restoreGeometry(geometry);
  const int encoding = encoding_var->findText(settings.value(settings_key::encoding).toString());
  if (encoding >= 0) encoding_var->setCurrentIndex(encoding);
  const QString display = settings.value(settings_key::display).toString();
  if (display_var->findText(display) >= 0) {
    display_var->setCurrentIndex(display_var->findText(display));
    state_.current_display_mode = display.toStdString();
  }
  rebuild_recent_menu();
  // Written when chosen, so that a crash loses nothing.
  connect(encoding_var, &QComboBox::currentTextChanged, this,
          [](const QString& text) { QSettings().setValue(settings_key::encoding, text); });
}

void LinguisticQueryTool::create_menu() {
  QMenu* file_menu = root.menuBar()->addMenu(QStringLiteral("&File"));
  const auto add = [&](const QString& text, const QKeySequence& keys, auto slot) {
    QAction* action = file_menu->addAction(text);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add(QStringLiteral("&Pattern File..."), QKeySequence(Qt::CTRL | Qt::Key_O), &LinguisticQueryTool::load_pattern_file);
  recent_menu = file_menu->addMenu(QStringLiteral("&Recent Pattern Files"));
  add(QStringLiteral("&Corpus Files..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
      &LinguisticQueryTool::load_corpus_files);
  file_menu->addSeparator();
  add(QStringLiteral("&Search"), QKeySequence(Qt::Key_F5), &LinguisticQueryTool::run_search);
  add(QStringLiteral("S&top"), QKeySequence(Qt::Key_Escape), &LinguisticQueryTool::stop_search);
  // Ctrl+S saves what the tab in front shows.
  add(QStringLiteral("S&ave"), QKeySequence::Save, [this] {
    if (notebook->currentWidget() == conc_frame) {
      save_concordance();
    } else {
      save_results();
    }
  });
  file_menu->addSeparator();
  add(QStringLiteral("&Quit"), QKeySequence::Quit, [this] { root.close(); });
  add_help_menu(root);
}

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

  // Shown only while the last search left something to say.
  notices_var = new QLabel(stats_frame);
  notices_var->setTextFormat(Qt::PlainText);
  notices_var->setWordWrap(true);
  notices_var->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
  notices_var->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notices_var->hide();
  layout->addWidget(notices_var);
  layout->addWidget(create_notes());

  notebook->addTab(stats_frame, QStringLiteral("Statistics"));
}

QWidget* LinguisticQueryTool::create_control_row() {
  auto* row = new QWidget(stats_frame);
  auto* layout = row_layout(row);

  pattern_group = new QGroupBox(QStringLiteral("Pattern Settings"), row);
  pattern_group->setToolTip(QStringLiteral("Drop a pattern file here to load it"));
  auto* pattern_layout = group_layout(pattern_group);
  auto* pattern_button = new QPushButton(QStringLiteral("&Pattern File"), pattern_group);
  pattern_button->setToolTip(QStringLiteral("Load a pattern file (Ctrl+O)"));
  case_var = new QCheckBox(QStringLiteral("C&ase"), pattern_group);
  pattern_layout->addWidget(pattern_button);
  pattern_layout->addWidget(case_var);
  pattern_layout->addStretch(1);
  connect(pattern_button, &QPushButton::clicked, this, &LinguisticQueryTool::load_pattern_file);

  auto* corpus_group = new QGroupBox(QStringLiteral("Corpus Settings"), row);
  auto* corpus_layout = group_layout(corpus_group);
  auto* corpus_button = new QPushButton(QStringLiteral("&Corpus Files"), corpus_group);
  corpus_button->setToolTip(QStringLiteral("Choose the corpus files (Ctrl+Shift+O), or drop them on the window"));
  auto* encoding_label = new QLabel(QStringLiteral("&Encoding:"), corpus_group);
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
  auto* search_button = new QPushButton(QStringLiteral("&Search"), analysis_group);
  search_button->setToolTip(QStringLiteral("Search the corpus files (F5)"));
  stop_button = new QPushButton(QStringLiteral("S&top"), analysis_group);
  stop_button->setToolTip(QStringLiteral("Stop the running search (Esc); the files finished so far stay"));
  stop_button->setEnabled(false);
  analysis_layout->addWidget(search_button);
  analysis_layout->addWidget(stop_button);
  connect(search_button, &QPushButton::clicked, this, &LinguisticQueryTool::run_search);
  connect(stop_button, &QPushButton::clicked, this, &LinguisticQueryTool::stop_search);

  layout->addWidget(pattern_group, 1);
  layout->addWidget(corpus_group, 1);
  layout->addWidget(analysis_group, 0);
  return row;
}

QWidget* LinguisticQueryTool::create_display_row() {
  auto* row = new QWidget(stats_frame);
  auto* layout = row_layout(row);
  layout->setContentsMargins(5, 0, 5, 0);

  auto* display_label = new QLabel(QStringLiteral("&Display:"), row);
  display_var = new QComboBox(row);
  display_var->addItems({QStringLiteral("Counts"), QStringLiteral("Ratio"), QStringLiteral("tf-idf")});
  display_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  display_label->setBuddy(display_var);
  // textActivated, not currentTextChanged: choosing the mode already shown
  // rebuilds the table all the same.
  connect(display_var, &QComboBox::textActivated, this, &LinguisticQueryTool::update_display);

  transpose_var = new QCheckBox(QStringLiteral("T&ranspose"), row);
  auto* save_button = new QPushButton(QStringLiteral("Sa&ve"), row);
  save_button->setToolTip(QStringLiteral("Save the table (Ctrl+S)"));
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
  // Single cells, so that the keyboard can walk to one and open it, and
  // rectangles of them for copying.
  tree->setSelectionBehavior(QAbstractItemView::SelectItems);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->header()->setMinimumSectionSize(kStatisticsMinimumWidth);
  stats_model_ = new StatisticsModel(tree);
  tree->setModel(stats_model_);
  // No heading is sorted at first: the rows follow the pattern file.
  tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
  tree->setSortingEnabled(true);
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
  conc_count_var = new QLabel(controls);
  auto* sort_label = new QLabel(QStringLiteral("S&ort:"), controls);
  conc_sort_var = new QComboBox(controls);
  for (const SortChoice& choice : kSortChoices) conc_sort_var->addItem(QString::fromUtf8(choice.text));
  conc_sort_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  sort_label->setBuddy(conc_sort_var);
  auto* filter_label = new QLabel(QStringLiteral("Fi&lter:"), controls);
  conc_filter_var = new QLineEdit(controls);
  conc_filter_var->setPlaceholderText(QStringLiteral("text in the lines"));
  conc_filter_var->setClearButtonEnabled(true);
  conc_filter_var->setMinimumWidth(200);
  filter_label->setBuddy(conc_filter_var);
  auto* save_button = new QPushButton(QStringLiteral("Save &concordance"), controls);
  save_button->setToolTip(QStringLiteral("Save the lines shown (Ctrl+S)"));
  controls_layout->addWidget(conc_count_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(sort_label);
  controls_layout->addWidget(conc_sort_var);
  controls_layout->addWidget(filter_label);
  controls_layout->addWidget(conc_filter_var);
  controls_layout->addStretch(1);
  controls_layout->addWidget(save_button);
  connect(save_button, &QPushButton::clicked, this, &LinguisticQueryTool::save_concordance);
  connect(conc_sort_var, &QComboBox::currentIndexChanged, this, &LinguisticQueryTool::request_concordance_order);
  // Typing waits for a pause, so a big cell is not filtered once per letter.
  filter_delay_ = new QTimer(this);
  filter_delay_->setSingleShot(true);
  filter_delay_->setInterval(kFilterDelayMs);
  connect(filter_delay_, &QTimer::timeout, this, &LinguisticQueryTool::request_concordance_order);
  connect(conc_filter_var, &QLineEdit::textChanged, filter_delay_, qOverload<>(&QTimer::start));
  connect(conc_filter_var, &QLineEdit::returnPressed, this, &LinguisticQueryTool::request_concordance_order);

  conc_tree = new ConcordanceView(conc_frame);
  configure_line_view(conc_tree);
  conc_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  conc_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  conc_model_ = new ConcordanceModel(conc_tree);
  conc_tree->setModel(conc_model_);
  conc_tree->setItemDelegateForColumn(ConcordanceModel::left_column, new ElideLeftDelegate(conc_tree));
  conc_tree->installEventFilter(this);
  QHeaderView* header = conc_tree->horizontalHeader();
  header->setMinimumSectionSize(kNodeWidthFloor);
  for (int column = 0; column < ConcordanceModel::column_count; ++column) {
    header->resizeSection(column, kConcordanceWidths[column].width);
  }
  keep_minimum_widths(header, [this](int section) {
    // NODE may be narrower than its usual minimum once fitted to short matches.
    const int minimum = kConcordanceWidths[section].minimum;
    return section == ConcordanceModel::node_column ? std::min(minimum, node_fitted_width_) : minimum;
  });

  layout->addWidget(controls);
  layout->addWidget(conc_tree, 1);
  notebook->addTab(conc_frame, QStringLiteral("Concordance"));
  update_concordance_count();
}

// ---- Commands --------------------------------------------------------------

void LinguisticQueryTool::show_message(const UserMessage& message) { dialogs_.showMessage(message); }

void LinguisticQueryTool::load_pattern_file() {
  const QString path = dialogs_.getOpenFileName(QStringLiteral("Select pattern file"), kTextFilesFilter,
                                                QSettings().value(settings_key::pattern_folder).toString());
  if (path.isEmpty()) return;
  load_pattern_file_from(path);
}

void LinguisticQueryTool::load_pattern_file_from(const QString& path) {
  QSettings().setValue(settings_key::pattern_folder, folder_of(path));
  // Read on a thread of its own: a big file takes seconds, and a special
  // file may never end; the window stays live either way. The reader works
  // on a copy of the pattern set, which replaces the window's when it is
  // done, so the set stays as it was when the file cannot be opened.
  const std::uint64_t generation = ++pattern_load_generation_;
  ++pattern_loads_running_;
  auto attempt = std::make_shared<AnalysisState>();
  attempt->patterns = state_.patterns;
  auto finish = [this, generation, attempt, path](const PatternLoadOutcome& outcome) {
    --pattern_loads_running_;
    if (generation != pattern_load_generation_) return;  // a later load replaces this one
    state_.patterns = std::move(attempt->patterns);
    if (outcome.loaded) {
      pattern_file_name_ = QFileInfo(path).fileName();
      remember_recent_pattern_file(path);
    }
    update_status();
    show_message(outcome.message);
  };
  try {
    std::thread([attempt, file = path.toStdString(), poster = poster_, finish] {
      PatternLoadOutcome outcome = load_pattern_file_at(*attempt, file);
      poster->post([finish, outcome = std::move(outcome)] { finish(outcome); });
    }).detach();
  } catch (const std::system_error&) {
    finish(load_pattern_file_at(*attempt, path.toStdString()));  // no thread to be had: read here
  }
}

void LinguisticQueryTool::remember_recent_pattern_file(const QString& path) {
  QSettings settings;
  QStringList recent = settings.value(settings_key::recent).toStringList();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kRecentPatternFiles) recent.removeLast();
  settings.setValue(settings_key::recent, recent);
  rebuild_recent_menu();
}

void LinguisticQueryTool::rebuild_recent_menu() {
  if (recent_menu == nullptr) return;
  recent_menu->clear();
  const QStringList recent = QSettings().value(settings_key::recent).toStringList();
  for (const QString& path : recent) {
    QAction* action = recent_menu->addAction(path);
    connect(action, &QAction::triggered, this, [this, path] { load_pattern_file_from(path); });
  }
  recent_menu->setEnabled(!recent.isEmpty());
}

void LinguisticQueryTool::load_corpus_files() {
  const QStringList paths = dialogs_.getOpenFileNames(QStringLiteral("Select corpus files"), kTextFilesFilter,
                                                      QSettings().value(settings_key::corpus_folder).toString());
  if (paths.isEmpty()) return;
  load_corpus_files_from(paths);
}

void LinguisticQueryTool::load_corpus_files_from(const QStringList& paths) {
  QSettings().setValue(settings_key::corpus_folder, folder_of(paths.constFirst()));
  std::vector<std::string> chosen;
  chosen.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) chosen.push_back(path.toStdString());
  const UserMessage message = load_corpus_files_at(state_, chosen);
  update_status();
  show_message(message);
}

void LinguisticQueryTool::run_search() {
  if (auto refusal = search_refusal(state_)) {
    show_message(*refusal);
    return;
  }
  search_encoding_ = encoding_var->currentText().toStdString();
  invalid_expressions_.clear();
  phase_ = SearchPhase::running;
  progress_value_ = 0;
  progress->setValue(0);
  search_started_at_ = QTime::currentTime().toString(QStringLiteral("HH:mm"));
  search_clock_.start();
  // The request is a snapshot: the worker never reads a widget.
  search_->start(make_search_request(state_, encoding_from_choice(search_encoding_), case_var->isChecked()));
  if (search_->running()) {
    stop_button->setEnabled(true);
  } else {
    phase_ = SearchPhase::failed;  // the thread could not start; on_failure has said so
  }
  update_notices();
  update_status();
}

void LinguisticQueryTool::stop_search() {
  if (!search_->running()) return;
  search_->stop();
  search_ended(SearchPhase::stopped);
}

void LinguisticQueryTool::search_ended(SearchPhase phase) {
  phase_ = phase;
  search_seconds_ = static_cast<double>(search_clock_.elapsed()) / 1000.0;
  stop_button->setEnabled(false);
  update_notices();
  update_status();
}

void LinguisticQueryTool::update_results_table() {
  // The state holds the last completed search, whatever a later one did.
  std::shared_ptr<const AnalysisState> source = display_inputs_of(state_);
  std::optional<StatisticsTable> table = build_statistics_table(*source);
  if (!table) {
    stats_model_->remove_rows();
    shown_state_.reset();
    return;
  }
  shown_state_ = std::move(source);
  stats_model_->show_table(std::move(*table));
  QHeaderView* header = tree->header();
  stats_model_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
  for (int column = 0; column < stats_model_->columnCount(); ++column) {
    header->resizeSection(column, column == 0 ? kPatternColumnWidth : kFileColumnWidth);
  }
}

void LinguisticQueryTool::update_display(const QString& mode) {
  state_.current_display_mode = mode.toStdString();
  QSettings().setValue(settings_key::display, mode);
  update_results_table();
}

void LinguisticQueryTool::show_concordance(const QPoint& viewport_position) {
  // Below the last row and right of the last column indexAt finds nothing.
  open_concordance_of(tree->indexAt(viewport_position));
}

void LinguisticQueryTool::open_concordance_of(const QModelIndex& index) {
  if (!index.isValid() || index.column() == 0) return;
  // By the file's name, not the column's place: the table on screen may be
  // an earlier search's than the state's.
  const ConcordanceOutcome outcome =
      open_concordance_of_file(state_, stats_model_->file_name(index.column()), stats_model_->label(index.row()));
  switch (outcome.kind) {
    case ConcordanceOutcome::Kind::nothing:
      return;
    case ConcordanceOutcome::Kind::warning:
      notebook->setCurrentWidget(conc_frame);
      ++*concordance_generation_;
      conc_model_->clear();
      update_concordance_count();
      show_message({UserMessage::Kind::warning, "Concordance", std::string(kConcordanceDataMissing)});
      return;
    case ConcordanceOutcome::Kind::too_large:
      show_message(*concordance_too_large(outcome.lines));
      return;
    case ConcordanceOutcome::Kind::lines:
      notebook->setCurrentWidget(conc_frame);
      ++*concordance_generation_;
      conc_model_->show_cell(outcome.cell);
      conc_tree->scrollToTop();
      fit_node_column();
      update_concordance_count();
      request_concordance_order();  // the sort and filter chosen hold for the new cell too
      return;
  }
}

void LinguisticQueryTool::request_concordance_order() {
  filter_delay_->stop();
  const std::uint64_t generation = ++*concordance_generation_;
  const ConcordanceSort sort = kSortChoices[std::max(0, conc_sort_var->currentIndex())].sort;
  const std::string filter = conc_filter_var->text().toStdString();
  if (sort == ConcordanceSort::stored && filter.empty()) {
    concordance_order_pending_ = false;
    if (conc_model_->rowCount() != static_cast<int>(conc_model_->cell().size())) show_concordance_order(nullptr);
    else update_concordance_count();
    return;
  }
  // A million lines take a second or more to sort or filter: off this thread.
  concordance_order_pending_ = true;
  update_concordance_count();
  auto finish = [this, generation](std::shared_ptr<const std::vector<std::uint32_t>> order) {
    if (generation != *concordance_generation_) return;
    concordance_order_pending_ = false;
    show_concordance_order(std::move(order));
  };
  try {
    concordance_jobs_->post([cell = conc_model_->cell(), sort, filter, generation, latest = concordance_generation_,
                             poster = poster_, finish] {
      auto order = concordance_order(cell, sort, filter, [&] { return latest->load() != generation; });
      if (!order) return;
      auto shared = std::make_shared<const std::vector<std::uint32_t>>(std::move(*order));
      poster->post([finish, shared] { finish(shared); });
    });
  } catch (const std::system_error&) {
    concordance_order_pending_ = false;
    show_message({UserMessage::Kind::error, "Concordance", "Could not start sorting the lines."});
  }
}

void LinguisticQueryTool::show_concordance_order(std::shared_ptr<const std::vector<std::uint32_t>> order) {
  conc_model_->show_order(std::move(order));
  conc_tree->clearSelection();  // a selection of rows meant other lines before
  conc_tree->scrollToTop();
  fit_node_column();
  update_concordance_count();
}

void LinguisticQueryTool::fit_node_column() {
  // Sized to the matches, so the right context follows the node directly.
  // A sample of rows is enough; measuring a million would stall the window.
  QFont font = conc_tree->font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int rows = std::min(conc_model_->rowCount(), kNodeWidthSampleRows);
  if (rows == 0) return;
  int widest = 0;
  for (int row = 0; row < rows; ++row) {
    const QString node = conc_model_->index(row, ConcordanceModel::node_column).data().toString();
    widest = std::max(widest, metrics.horizontalAdvance(node));
  }
  const int padding = 2 * conc_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, conc_tree) + 12;
  QHeaderView* header = conc_tree->horizontalHeader();
  const int heading = header->fontMetrics().horizontalAdvance(QStringLiteral("NODE")) + padding;
  node_fitted_width_ = std::clamp(std::max(widest + padding, heading), kNodeWidthFloor, kNodeWidthLimit);
  header->resizeSection(ConcordanceModel::node_column, node_fitted_width_);
}

void LinguisticQueryTool::update_concordance_count() {
  const std::uint64_t total = conc_model_->cell().size();
  const auto shown = static_cast<std::uint64_t>(conc_model_->rowCount());
  std::string text = shown == total ? line_count_text(total) : group_thousands(shown) + " of " + line_count_text(total);
  if (concordance_order_pending_) text += " (sorting...)";
  conc_count_var->setText(QString::fromStdString(text));
}

void LinguisticQueryTool::save_results() {
  // What the table on screen shows, not what a running search has so far.
  const AnalysisState nothing;
  if (auto refusal = results_save_refusal(shown_state_ ? *shown_state_ : nothing)) {
    show_message(*refusal);
    return;
  }
  const QString path = dialogs_.getSaveFileName(QStringLiteral("Save results"), kResultsFilters, QStringLiteral("csv"),
                                                QSettings().value(settings_key::save_folder).toString());
  if (path.isEmpty()) return;
  QSettings().setValue(settings_key::save_folder, folder_of(path));
  save_in_background([shown = shown_state_, path = path.toStdString(), transpose = transpose_var->isChecked()] {
    return results_save_message(quorvel::save_results(*shown, path, transpose), path);
  });
}

void LinguisticQueryTool::save_concordance() {
  // A filter that leaves no line leaves nothing to save, as an empty tab does.
  if (auto refusal = concordance_save_refusal(conc_model_->rowCount() > 0 ? conc_model_->cell() : ConcordanceCell())) {
    show_message(*refusal);
    return;
  }
  const QString path = dialogs_.getSaveFileName(QStringLiteral("Save concordance"), kConcordanceFilters,
                                                QStringLiteral("xlsx"),
                                                QSettings().value(settings_key::save_folder).toString());
  if (path.isEmpty()) return;
  QSettings().setValue(settings_key::save_folder, folder_of(path));
  // The lines as shown (sorted, filtered); they share their text and spans
  // immutably, so they are safe to cut on another thread.
  save_in_background([lines = conc_model_->shown_lines(), path = path.toStdString()] {
    return concordance_save_message(quorvel::save_concordance_lines(lines, path), path);
  });
}

void LinguisticQueryTool::save_in_background(std::function<UserMessage()> write) {
  // A million-line workbook takes seconds to write; the window stays live
  // meanwhile and shows the outcome when the save has finished. Saves run
  // one after another, never two at once.
  ++saves_running_;
  root.setCursor(Qt::BusyCursor);
  auto finish = [this](const UserMessage& message) {
    if (--saves_running_ == 0) root.unsetCursor();
    show_message(message);
  };
  try {
    saves_->post([write, finish, poster = poster_] {
      UserMessage message = write();
      poster->post([finish, message] { finish(message); });
    });
  } catch (const std::system_error&) {
    finish(write());  // no thread to be had: write here rather than not at all
  }
}

void LinguisticQueryTool::copy_statistics() {
  const QItemSelection selection = tree->selectionModel()->selection();
  if (selection.isEmpty()) return;
  int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
  for (const QItemSelectionRange& range : selection) {
    top = std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
    left = std::min(left, range.left());
    right = std::max(right, range.right());
  }
  QApplication::clipboard()->setText(QString::fromStdString(stats_model_->copy_text(top, bottom, left, right)));
}

void LinguisticQueryTool::copy_concordance() {
  // Only the selection's ranges are taken here; a million selected rows are
  // listed, mapped to lines and cut on another thread, then handed to the
  // clipboard here.
  std::vector<std::pair<int, int>> ranges;
  for (const QItemSelectionRange& range : conc_tree->selectionModel()->selection()) {
    ranges.emplace_back(range.top(), range.bottom());
  }
  if (ranges.empty()) return;
  std::size_t selected = 0;
  for (const auto& [first, last] : ranges) selected += static_cast<std::size_t>(last - first + 1);
  const std::optional<UserMessage> cut_short = copy_cut_short(selected);
  ++copies_running_;
  auto finish = [this, cut_short](const QString& text) {
    --copies_running_;
    QApplication::clipboard()->setText(text);
    if (cut_short) show_message(*cut_short);
  };
  auto copy_text = [cell = conc_model_->cell(), order = conc_model_->order(), ranges = std::move(ranges)] {
    std::vector<std::uint32_t> lines;
    for (const int row : selected_rows(ranges)) {
      if (lines.size() == kMaxCopiedLines) break;
      lines.push_back(order ? (*order)[static_cast<std::size_t>(row)] : static_cast<std::uint32_t>(row));
    }
    // Converted here too: 200 MB of text take a while to become UTF-16.
    return QString::fromStdString(concordance_copy_text(cell, lines));
  };
  try {
    concordance_jobs_->post([copy_text, poster = poster_, finish] {
      QString text = copy_text();
      poster->post([finish, text = std::move(text)] { finish(text); });
    });
  } catch (const std::system_error&) {
    finish(copy_text());
  }
}

// ---- Status and notices ----------------------------------------------------

void LinguisticQueryTool::update_status() {
  StatusFacts facts;
  facts.pattern_file_name = pattern_file_name_.toStdString();
  facts.labels = state_.patterns.size();
  facts.corpus_files = state_.corpus_file_paths.size();
  facts.phase = phase_;
  facts.progress = progress_value_;
  facts.started_at = search_started_at_.toStdString();
  facts.searched_files = search_->files_searched();
  facts.seconds = search_seconds_;
  if (phase_ == SearchPhase::completed) {
    std::uint64_t words = 0;
    for (const auto& [file_name, count] : state_.word_counts) words += count;
    facts.words = words;
  }
  status_var->setText(QString::fromStdString(status_line(facts)));
}

void LinguisticQueryTool::update_notices() {
  // Files that lost bytes, in search order; only once the search is over.
  std::vector<std::pair<std::string, std::uint64_t>> dropped;
  if (phase_ != SearchPhase::running) {
    for (const auto& [file_name, counts] : state_.results) {
      const auto found = state_.dropped_bytes.find(file_name);
      if (found != state_.dropped_bytes.end()) dropped.emplace_back(file_name, found->second);
    }
  }
  const std::vector<std::string> notices = search_notices(invalid_expressions_, dropped, search_encoding_);
  QStringList all;
  for (const std::string& notice : notices) all << QString::fromStdString(notice);
  QStringList shown = all.mid(0, kShownNotices);
  if (all.size() > kShownNotices) {
    shown << QStringLiteral("... and %1 more (hover here for all)").arg(all.size() - kShownNotices);
  }
  notices_var->setText(shown.join(QLatin1Char('\n')));
  notices_var->setToolTip(all.size() > kShownNotices ? all.join(QLatin1Char('\n')) : QString());
  notices_var->setVisible(!all.isEmpty());
}

// ---- Events ----------------------------------------------------------------

bool LinguisticQueryTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &root) {
    if (handle_drop(event)) return true;
    return QObject::eventFilter(watched, event);
  }
  if (watched == tree->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    show_concordance(mouse->position().toPoint());
    return true;
  }
  if ((watched == tree || watched == conc_tree) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      if (watched == tree) {
        copy_statistics();
      } else {
        copy_concordance();
      }
      return true;
    }
    if (watched == tree && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      // Enter on a cell does what a double-click on it does.
      open_concordance_of(tree->currentIndex());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool LinguisticQueryTool::handle_drop(QEvent* event) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (local_files_of(drag->mimeData()).isEmpty()) return false;
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QStringList paths = local_files_of(drop->mimeData());
  if (paths.isEmpty()) return false;
  drop->acceptProposedAction();
  // One file dropped on the pattern settings is a pattern file; anything
  // else dropped on the window is a corpus selection.
  const QPoint at = pattern_group->mapFrom(&root, drop->position().toPoint());
  if (paths.size() == 1 && pattern_group->rect().contains(at)) {
    load_pattern_file_from(paths.constFirst());
  } else {
    load_corpus_files_from(paths);
  }
  return true;
}

void LinguisticQueryTool::on_progress(double value) {
  progress->setValue(static_cast<int>(std::lround(value)));
  progress_value_ = value;
  update_status();
}

void LinguisticQueryTool::on_complete() {
  search_ended(SearchPhase::completed);
  update_results_table();
}

void LinguisticQueryTool::on_failure(const std::string& description) {
  search_ended(SearchPhase::failed);
  show_message({UserMessage::Kind::error, "Search Error", description});
}

void LinguisticQueryTool::on_invalid_expressions(const std::vector<InvalidExpression>& expressions) {
  invalid_expressions_ = expressions;
  update_notices();
}

}  // namespace quorvel
