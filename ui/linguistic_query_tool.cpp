#include "ui/linguistic_query_tool.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <system_error>
#include <new>
#include <thread>

#include "frontend/commands.h"
#include "core/model/concordance.h"
#include "core/model/statistics_table.h"
#include "export/concordance_export.h"
#include "export/results_export.h"
#include "core/model/dispersion_table.h"
#include "core/model/file_metadata.h"
#include "frontend/group_texts.h"
#include "ui/collocates_tab.h"
#include "ui/compare_tab.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/dispersion_tab.h"
#include "ui/file_text_view.h"
#include "ui/guide_view.h"
#include "ui/keywords_tab.h"
#include "ui/opened_files.h"
#include "ui/reference_corpus.h"
#include "ui/qt_notice_poster.h"
#include "ui/save_commands.h"
#include "ui/save_location.h"
#include "ui/settings_keys.h"
#include "ui/statistics_tab.h"
#include "ui/pattern_tester.h"
#include "ui/precision_tab.h"
#include "ui/user_dialogs.h"
#include "ui/word_corpus.h"
#include "ui/words_tab.h"

namespace quorvel {

namespace {

const QString kTextFilesFilter = QStringLiteral("Text files (*.txt)");
const QString kMetadataFilter = QStringLiteral("Metadata tables (*.csv *.tsv *.tab *.txt);;All files (*)");
const QString kConcordanceFilters = QStringLiteral("Excel files (*.xlsx);;Text (Tab-separated) (*.txt)");

constexpr int kRecentPatternFiles = 8;
// A save quicker than this shows no progress window at all.
constexpr int kSaveProgressDelayMs = 500;
constexpr int kSaveProgressSteps = 1000;
constexpr int kTransientStatusMs = 10000;


QString folder_of(const QString& path) { return QFileInfo(path).absolutePath(); }

// Where an Open dialog starts: the folder last used for its kind of file,
// when it is still a folder a dialog may list.
QString start_folder(const QString& key) { return usable_start_folder(QSettings().value(key).toString()); }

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
      search_(std::make_unique<SearchController>(state_, static_cast<SearchObserver&>(*this), poster_)),
      lines_finder_(std::make_unique<LinesFinder>(poster_)) {
  root.setWindowTitle(QStringLiteral("Quorvel 3.3"));
  program_title_ = root.windowTitle();
  root.resize(1200, 700);

  auto* central = new QWidget(&root);
  auto* central_layout = new QVBoxLayout(central);
  central_layout->setContentsMargins(10, 10, 10, 10);
  notebook = new QTabWidget(central);
  central_layout->addWidget(notebook);
  root.setCentralWidget(central);

  create_tabs();

  status_var = new QLabel(&root);
  status_var->setObjectName(QStringLiteral("status_var"));
  root.statusBar()->addWidget(status_var, 1);
  create_menu();

  // Pattern and corpus files may be dropped anywhere on the window.
  root.setAcceptDrops(true);
  root.installEventFilter(this);

  restore_settings();
  // Said once, where it stays in sight: every folder, choice and recent file
  // of this session will be forgotten.
  if (const QString settings_file = QSettings().fileName(); !can_write_file_at(settings_file)) {
    settings_unkept_ = settings_file;
  }
  update_status();
}

LinguisticQueryTool::~LinguisticQueryTool() {
  QSettings().setValue(settings_key::geometry, root.saveGeometry());
  // A running worker may still post; from now on its notices go nowhere.
  poster_->detach();
  // A pattern file still loading hears the stop between two expressions.
  for (PatternLoad& load : pattern_loads_) load.stop->store(true);
  for (PatternLoad& load : pattern_loads_) load.thread.join();
  // The tabs go with the tool: their threads are joined while the dialogs
  // they report to still stand.
  delete root.takeCentralWidget();
  // The runner, destroyed first, lets a save in progress reach the disk
  // whole rather than leave a truncated file behind.
}

bool LinguisticQueryTool::search_running() const { return search_->running(); }

void LinguisticQueryTool::restore_settings() {
  QSettings settings;
  const QByteArray geometry = settings.value(settings_key::geometry).toByteArray();
  if (!geometry.isEmpty()) root.restoreGeometry(geometry);
  const QString display = settings.value(settings_key::display).toString();
  if (statistics->display_var->findText(display) >= 0) {
    statistics->display_var->setCurrentIndex(statistics->display_var->findText(display));
    display_mode_ = display_mode_named(display.toStdString());
  }
  rebuild_recent_menu();
  restore_metadata();
  // The encoding is not remembered: a choice of ANSI made for one corpus
  // would silently miscount the next day's UTF-8 one. Every start reads
  // UTF-8 until the user says otherwise.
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
  add(QStringLiteral("&Metadata File..."), QKeySequence(), &LinguisticQueryTool::load_metadata_file);
  add(QStringLiteral("R&eference Corpus..."), QKeySequence(), &LinguisticQueryTool::load_reference_corpus);
  file_menu->addSeparator();
  add(QStringLiteral("Open Sessio&n..."), QKeySequence(), &LinguisticQueryTool::open_session);
  add(QStringLiteral("Save Sess&ion..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), &LinguisticQueryTool::save_session);
  add(QStringLiteral("Save Session &As..."), QKeySequence(), &LinguisticQueryTool::save_session_as);
  file_menu->addSeparator();
  add(QStringLiteral("&Search"), QKeySequence(Qt::Key_F5), &LinguisticQueryTool::run_search);
  add(QStringLiteral("S&top"), QKeySequence(Qt::Key_Escape), &LinguisticQueryTool::stop_search);
  // Ctrl+S saves what the tab in front shows.
  add(QStringLiteral("S&ave"), QKeySequence::Save, [this] {
    if (notebook->currentWidget() == concordance) {
      save_concordance();
    } else if (notebook->currentWidget() == dispersion) {
      emit dispersion->save_table_requested();
    } else if (notebook->currentWidget() == compare) {
      emit compare->save_table_requested();
    } else if (notebook->currentWidget() == keywords) {
      emit keywords->save_table_requested();
    } else if (notebook->currentWidget() == words) {
      emit words->save_requested();
    } else if (notebook->currentWidget() == collocates) {
      emit collocates->save_requested();
    } else if (notebook->currentWidget() == precision) {
      emit precision->save_requested();
    } else {
      save_results();
    }
  });
  // Off by default: a saved table keeps the exact text it promises.
  QAction* guard = file_menu->addAction(QStringLiteral("Guard Spreadsheet &Formulas"));
  guard->setObjectName(QStringLiteral("guard_formulas"));
  guard->setCheckable(true);
  guard->setChecked(formula_guard_setting() == FormulaGuard::apostrophe);
  guard->setStatusTip(QStringLiteral("CSV and tab-separated saves put an apostrophe before a text that starts with "
                                     "=, +, - or @, so that a spreadsheet does not run it as a formula"));
  connect(guard, &QAction::toggled, this, [](bool on) { QSettings().setValue(settings_key::guard_formulas, on); });
  file_menu->addSeparator();
  add(QStringLiteral("&Quit"), QKeySequence::Quit, [this] { root.close(); });

  QMenu* tools_menu = root.menuBar()->addMenu(QStringLiteral("&Tools"));
  QAction* tester = tools_menu->addAction(QStringLiteral("Pattern &Tester..."));
  tester->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  tester->setShortcutContext(Qt::WindowShortcut);
  connect(tester, &QAction::triggered, this, &LinguisticQueryTool::open_pattern_tester);
  add_help_menu(root);
}

// ---- Tabs ------------------------------------------------------------------

void LinguisticQueryTool::create_tabs() {
  statistics = new StatisticsTab(notebook);
  notebook->addTab(statistics, QStringLiteral("Statistics"));
  connect(statistics, &StatisticsTab::pattern_file_requested, this, &LinguisticQueryTool::load_pattern_file);
  connect(statistics, &StatisticsTab::corpus_files_requested, this, &LinguisticQueryTool::load_corpus_files);
  connect(statistics, &StatisticsTab::search_requested, this, &LinguisticQueryTool::run_search);
  connect(statistics, &StatisticsTab::stop_requested, this, &LinguisticQueryTool::stop_search);
  connect(statistics, &StatisticsTab::save_requested, this, &LinguisticQueryTool::save_results);
  connect(statistics, &StatisticsTab::display_chosen, this, &LinguisticQueryTool::update_display);
  connect(statistics, &StatisticsTab::cell_opened, this,
          [this](const std::string& file_name, const std::string& label) { open_concordance(file_name, label); });
  connect(statistics, &StatisticsTab::label_opened, this, &LinguisticQueryTool::open_label_concordance);
  connect(statistics, &StatisticsTab::row_order_changed, this, &LinguisticQueryTool::update_status);
  connect(statistics, &StatisticsTab::sample_requested, this,
          [this](const std::string& label, const std::string& file) { sample_lines(label, file); });

  concordance = new ConcordanceTab(dialogs_, notebook);
  notebook->addTab(concordance, QStringLiteral("Concordance"));
  connect(concordance, &ConcordanceTab::save_requested, this, &LinguisticQueryTool::save_concordance);
  connect(concordance, &ConcordanceTab::show_in_file_requested, this, &LinguisticQueryTool::show_line_in_file);
  concordance->set_judgement_book(&judgements_);
  connect(concordance, &ConcordanceTab::judgements_changed, this, &LinguisticQueryTool::refresh_precision);
  connect(concordance, &ConcordanceTab::judgements_changed, this, &LinguisticQueryTool::update_title);

  create_analysis_tabs();
  notebook->setCurrentWidget(statistics);
}

void LinguisticQueryTool::create_analysis_tabs() {
  report_saves_ = std::make_unique<SaveCommands>(dialogs_, [this](SaveJob job) { save_in_background(std::move(job)); });
  connect(statistics, &StatisticsTab::dispersion_requested, this, &LinguisticQueryTool::plot_dispersion);

  dispersion = new DispersionTab(notebook);
  notebook->addTab(dispersion, QStringLiteral("Dispersion"));
  connect(dispersion, &DispersionTab::plot_requested, this, &LinguisticQueryTool::plot_dispersion);
  connect(dispersion->plot, &DispersionPlot::tick_clicked, this,
          [this](const QString& file_name, const QString& label, quint32 line) {
            open_concordance(file_name.toStdString(), label.toStdString(), line);
          });
  connect(dispersion, &DispersionTab::save_table_requested, this, [this] {
    report_saves_->save_report(dispersion->table->report_model().table(), ReportKind::dispersion_table,
                               QStringLiteral("Save dispersion table"));
  });
  connect(dispersion, &DispersionTab::save_plot_requested, this, [this] {
    DispersionPlot* plot = dispersion->plot;
    if (plot->empty()) {
      show_message({UserMessage::Kind::error, "Error", "No plot to save. Plot a label first."});
      return;
    }
    const QSize size = plot->picture_size();
    report_saves_->save_picture(size, ReportKind::dispersion_plot, QStringLiteral("Save plot"),
                                [plot, size](QPainter& painter) { plot->draw(painter, size, QRect(QPoint(0, 0), size)); });
  });

  compare = new CompareTab(notebook);
  notebook->addTab(compare, QStringLiteral("Compare"));
  connect(compare, &CompareTab::save_table_requested, this, [this] {
    report_saves_->save_report(compare->table(), ReportKind::comparison, QStringLiteral("Save comparison"));
  });
  // A sample remembers its group by name, so that a session draws it again
  // from the same files: "all other files" is no group of the metadata.
  connect(compare, &CompareTab::sample_requested, this, [this](const QString& label, const QStringList& files) {
    std::vector<std::string> names;
    for (const QString& file : files) names.push_back(file.toStdString());
    for (const FileGroup& group : current_grouping().groups) {
      if (group.file_names == names) return sample_lines(label.toStdString(), {}, group.name, SampleStrata::none);
    }
    show_message({UserMessage::Kind::warning, "Sample",
                  "All other files are not one group of the metadata: sample a group, or the label's row in the "
                  "Statistics tab."});
  });
  connect(compare, &CompareTab::save_chart_requested, this, [this] {
    GroupChart* chart = compare->chart;
    if (chart->chart().bars.empty()) {
      show_message({UserMessage::Kind::error, "Error", "No chart to save. Compare two groups first."});
      return;
    }
    const QSize size(std::max(chart->width(), 800), std::max(chart->height(), 400));
    report_saves_->save_picture(size, ReportKind::group_chart, QStringLiteral("Save chart"),
                                [chart, size](QPainter& painter) { chart->draw(painter, size); });
  });
  create_word_tabs();
  create_precision_tab();
}

void LinguisticQueryTool::plot_dispersion(const QString& label) {
  notebook->setCurrentWidget(dispersion);
  show_dispersion_plot(label.toStdString());
}

void LinguisticQueryTool::show_dispersion_plot(const std::string& label) {
  const SearchSnapshot& searched = state_.last_search();
  const auto& files = searched.files();
  if (std::none_of(files.begin(), files.end(), [&](const auto& file) { return file->needs_finding_again(label); })) {
    dispersion->show_plot(dispersion_plot_data(searched, label));
    return;
  }
  // The plot needs the spans alone: the texts go as soon as each file is searched.
  lines_finder_->find(state_.snapshot, files, label, false, [this, label](const FoundAgain& found) {
    if (refuse_unfound(found, "Dispersion")) return;
    dispersion->show_plot(dispersion_plot_data(found.files, label));
  });
}

std::uint64_t LinguisticQueryTool::lines_budget() const {
  return fixed_kept_lines_budget_.value_or(kept_lines_budget(available_memory_bytes()));
}

bool LinguisticQueryTool::refuse_unfound(const FoundAgain& found, const char* title) {
  if (found.found()) return false;
  if (found.changed_file) {
    show_message({UserMessage::Kind::warning, title, changed_file_message(*found.changed_file)});
  } else if (found.failure) {
    show_message({UserMessage::Kind::error, title, *found.failure});
  }
  return true;
}

void LinguisticQueryTool::show_line_in_file(std::uint32_t line) {
  const ConcordanceCell& cell = concordance->model().cell();
  if (line >= cell.size()) return;
  const ConcordanceCell::Part& part = cell.part(cell.part_of(line));
  if (!part.text || !part.spans) return;
  if (file_view == nullptr) file_view = new FileViewWindow(&root);
  file_view->show_file(QString::fromStdString(part.file_name), QString::fromStdString(concordance_label_), part.text,
                       *part.spans, cell.span(line));
  file_view->show();
  file_view->raise();
  file_view->activateWindow();
}

void LinguisticQueryTool::load_metadata_file() {
  const QString path = dialogs_.getOpenFileName(QStringLiteral("Select metadata file"), kMetadataFilter,
                                                start_folder(settings_key::metadata_folder));
  if (path.isEmpty()) return;
  load_metadata_file_from(path);
}

void LinguisticQueryTool::load_metadata_file_from(const QString& path) {
  QSettings().setValue(settings_key::metadata_folder, folder_of(path));
  // A metadata table is small (a row per file): read here.
  Result<FileMetadata> metadata = read_file_metadata(path.toStdString());
  if (!metadata) {
    show_message(metadata_failed(metadata.failure()));  // the metadata in use stays
    return;
  }
  const UserMessage message = metadata_loaded(metadata.value());
  QSettings().setValue(settings_key::metadata, QFileInfo(path).absoluteFilePath());
  compare->set_extra_notice({});
  compare->set_metadata(std::move(metadata.value()), QFileInfo(path).fileName());
  show_message(message);
}

void LinguisticQueryTool::restore_metadata() {
  const QString path = QSettings().value(settings_key::metadata).toString();
  if (path.isEmpty()) return;
  // Quietly: a file gone since the last session is simply not used.
  Result<FileMetadata> metadata = read_file_metadata(path.toStdString());
  if (!metadata) {
    QSettings().remove(settings_key::metadata);
    return;
  }
  compare->set_metadata(std::move(metadata.value()), QFileInfo(path).fileName());
}

// ---- Commands --------------------------------------------------------------

void LinguisticQueryTool::show_message(const UserMessage& message) { dialogs_.showMessage(message); }

void LinguisticQueryTool::load_pattern_file() {
  const QString path = dialogs_.getOpenFileName(QStringLiteral("Select pattern file"), kTextFilesFilter,
                                                start_folder(settings_key::pattern_folder));
  if (path.isEmpty()) return;
  load_pattern_file_from(path);
}

void LinguisticQueryTool::load_pattern_file_from(const QString& path) {
  QSettings().setValue(settings_key::pattern_folder, folder_of(path));
  // Read on a thread of its own: a big file takes seconds to read and
  // compile, and the window stays live meanwhile. The reader works on a copy
  // of the pattern set, which replaces the window's when it is done, so the
  // set stays as it was when the file cannot be opened. The thread is the
  // window's: closing the window tells it to stop and joins it.
  join_finished_pattern_loads();
  const std::uint64_t generation = ++pattern_load_generation_;
  ++pattern_loads_running_;
  auto attempt = std::make_shared<AnalysisState>();
  attempt->patterns = state_.patterns;
  auto finish = [this, generation, attempt, path](const PatternLoadOutcome& outcome, const PatternSetCheck& check) {
    --pattern_loads_running_;
    if (generation != pattern_load_generation_) return;  // a later load replaces this one
    state_.patterns = std::move(attempt->patterns);
    if (outcome.loaded) {
      pattern_file_name_ = QFileInfo(path).fileName();
      pattern_file_path_ = QFileInfo(path).absoluteFilePath();
      remember_recent_pattern_file(path);
      // What the search would skip, said before any search.
      invalid_expressions_ = check.invalid;
      update_notices();
    }
    update_status();
    if (outcome.loaded && check.cut_short && check.cut_short->kind == SearchEnd::Kind::failed) {
      // Loaded, but a search of it would fail: say so now, in the search's words.
      show_message({UserMessage::Kind::warning, outcome.message.title, std::string(check.cut_short->reason_text())});
    } else if (!restore_after_load_ || !outcome.loaded) {
      show_message(outcome.message);  // a session's own pattern file loads without a word
    }
    if (restore_after_load_) {
      restore_after_load_ = false;
      if (outcome.loaded) finish_session_restore();
      else restoring_.reset();
    }
  };
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Compiling every expression takes as long as reading the file: on the
  // same thread, under the search's memory budget.
  auto load = [attempt, stop, file = path.toStdString(), case_sensitive = statistics->case_var->isChecked()] {
    PatternLoadOutcome outcome = load_pattern_file_at(*attempt, file);
    PatternSetCheck check;
    if (outcome.loaded) check = check_expressions(attempt->patterns, case_sensitive, [&stop] { return stop->load(); });
    return std::make_pair(std::move(outcome), std::move(check));
  };
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    pattern_loads_.reserve(pattern_loads_.size() + 1);  // so that a started thread is always kept, and joined
    pattern_loads_.push_back({std::thread([load, poster = poster_, finish, done] {
                                auto [outcome, check] = load();
                                poster->post([finish, outcome = std::move(outcome), check = std::move(check)] {
                                  finish(outcome, check);
                                });
                                done->store(true);
                              }),
                              stop, done});
  } catch (const std::system_error&) {
    auto [outcome, check] = load();  // no thread to be had: read here
    finish(outcome, check);
  }
}

void LinguisticQueryTool::join_finished_pattern_loads() {
  std::erase_if(pattern_loads_, [](PatternLoad& load) {
    if (!load.done->load()) return false;
    load.thread.join();
    return true;
  });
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
                                                      start_folder(settings_key::corpus_folder));
  if (paths.isEmpty()) return;
  load_corpus_files_from(paths);
}

void LinguisticQueryTool::load_corpus_files_from(const QStringList& paths) {
  show_message(select_corpus_files(paths));
}

UserMessage LinguisticQueryTool::select_corpus_files(const QStringList& paths) {
  QSettings().setValue(settings_key::corpus_folder, folder_of(paths.constFirst()));
  std::vector<std::string> chosen;
  chosen.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) chosen.push_back(path.toStdString());
  const UserMessage message = load_corpus_files_at(state_, chosen);
  // Metadata about other files would only put every file in no group.
  const std::optional<FileMetadata>& metadata = compare->metadata();
  if (metadata && std::none_of(state_.corpus_file_paths.begin(), state_.corpus_file_paths.end(), [&](const auto& file) {
        return metadata->attributes_by_file.find(file.first) != nullptr;
      })) {
    QSettings().remove(settings_key::metadata);
    compare->set_metadata(std::nullopt, {});
    compare->set_extra_notice(QString::fromUtf8(kMetadataDropped));
  }
  compare->set_selection(state_.corpus_file_paths);
  update_status();
  return message;
}

void LinguisticQueryTool::run_search() {
  if (auto refusal = search_refusal(state_)) {
    show_message(*refusal);
    return;
  }
  search_encoding_ = statistics->encoding_var->currentText().toStdString();
  invalid_expressions_.clear();
  phase_ = SearchPhase::running;
  progress_value_ = 0;
  statistics->progress->setValue(0);
  search_started_at_ = QTime::currentTime().toString(QStringLiteral("HH:mm"));
  search_clock_.start();
  // The request is a snapshot: the worker never reads a widget.
  SearchRequest request =
      make_search_request(state_, encoding_from_choice(search_encoding_), statistics->case_var->isChecked());
  // The word list and keywords come from the same pass; forms, clusters
  // and collocates are made when asked for, from the texts and spans kept
  // and the files found again (gathering every label's forms in every
  // search would cost about a quarter more search time).
  request.words.types = true;
  search_case_sensitive_ = request.case_sensitive;
  request.kept_lines_budget = lines_budget();
  search_->start(std::move(request));
  if (search_->running()) {
    statistics->stop_button->setEnabled(true);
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
  if (phase != SearchPhase::completed) {
    // A session's search that did not complete leaves its inputs in place
    // and nothing to match the sample against.
    restore_after_search_ = false;
    restoring_.reset();
  }
  search_seconds_ = static_cast<double>(search_clock_.elapsed()) / 1000.0;
  statistics->stop_button->setEnabled(false);
  update_notices();
  update_status();
}

void LinguisticQueryTool::update_results_table() {
  // The state holds the last completed search, whatever a later one did.
  const SearchSnapshot& searched = state_.last_search();
  std::vector<std::string> labels = labels_of(state_.patterns);
  std::optional<StatisticsTable> table = build_statistics_table(searched, labels, display_mode_);
  dispersion->show_table(dispersion_table(searched, labels));
  // A plot on screen follows the last completed search, as the table does.
  if (!dispersion->plot->empty()) {
    show_dispersion_plot(dispersion->plot->plot().label);
  }
  shown_snapshot_ = table ? state_.snapshot : nullptr;
  shown_labels_ = table ? std::move(labels) : std::vector<std::string>();
  compare->set_counts(shown_snapshot_, shown_labels_);
  std::unordered_map<std::string, std::uint64_t> words;
  if (shown_snapshot_) {
    for (const auto& file : shown_snapshot_->files()) words[file->file_name] = file->words;
  }
  statistics->show_table(std::move(table), std::move(words));
}

void LinguisticQueryTool::update_display(const QString& mode) {
  display_mode_ = display_mode_named(mode.toStdString());
  QSettings().setValue(settings_key::display, mode);
  update_results_table();
}

void LinguisticQueryTool::open_concordance(const std::string& file_name, const std::string& label,
                                           std::optional<std::uint32_t> line) {
  show_concordance_outcome(open_concordance_of_file(state_.last_search(), file_name, label), label, line);
}

void LinguisticQueryTool::open_label_concordance(const std::string& label) {
  show_concordance_outcome(open_concordance_of_label(state_.last_search(), label), label);
}

void LinguisticQueryTool::show_concordance_outcome(const ConcordanceOutcome& outcome, const std::string& label,
                                                   std::optional<std::uint32_t> line,
                                                   const std::string& highlighted_word) {
  switch (outcome.kind) {
    case ConcordanceOutcome::Kind::nothing:
      return;
    case ConcordanceOutcome::Kind::warning:
      notebook->setCurrentWidget(concordance);
      concordance->clear();
      show_message({UserMessage::Kind::warning, "Concordance", std::string(kConcordanceDataMissing)});
      return;
    case ConcordanceOutcome::Kind::too_large:
      show_message(*concordance_too_large(outcome.lines));
      return;
    case ConcordanceOutcome::Kind::lines:
      notebook->setCurrentWidget(concordance);
      concordance_label_ = label;
      concordance->show_cell(outcome.cell, label, line, highlighted_word);
      return;
    case ConcordanceOutcome::Kind::find_again:
      // A label over every file may need more texts at once than fit.
      if (outcome.files.size() > 1) {
        if (auto refusal = label_lines_beyond_memory(bytes_to_find_again(outcome.files, label), lines_budget())) {
          show_message(*refusal);
          return;
        }
      }
      // Read and searched again off the GUI thread; a newer click or search replaces it.
      lines_finder_->find(state_.snapshot, outcome.files, label, true, [this, label, line](const FoundAgain& found) {
        if (refuse_unfound(found, "Concordance")) return;
        show_concordance_outcome(concordance_of(found.files, label), label, line);
      });
      return;
  }
}

void LinguisticQueryTool::save_results() {
  // What the table on screen shows, not what a running search has so far.
  if (auto refusal = results_save_refusal(shown_snapshot_ ? *shown_snapshot_ : no_search())) {
    show_message(*refusal);
    return;
  }
  const QString path = report_saves_->ask_path(QStringLiteral("Save results"), kTableFilters, QStringLiteral("csv"));
  if (path.isEmpty()) return;
  const std::string target = path.toStdString();
  save_in_background({target, 0,
                      [shown = shown_snapshot_, labels = shown_labels_, mode = display_mode_, target,
                       transpose = statistics->transpose_var->isChecked(),
                       guard = formula_guard_setting()](const SaveProgress&) {
                        return quorvel::save_results(calculate_display_values(*shown, labels, mode), target,
                                                     transpose, guard);
                      },
                      [target](const std::optional<Failure>& failure) { return results_save_message(failure, target); }});
}

void LinguisticQueryTool::save_concordance() {
  // A filter that leaves no line leaves nothing to save, as an empty tab does.
  const ConcordanceModel& shown = concordance->model();
  if (auto refusal = concordance_save_refusal(shown.rowCount() > 0 ? shown.cell() : ConcordanceCell())) {
    show_message(*refusal);
    return;
  }
  const QString path =
      report_saves_->ask_path(QStringLiteral("Save concordance"), kConcordanceFilters, QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  const std::string target = path.toStdString();
  // The lines as shown (sorted, filtered); they share their text and spans
  // immutably, so they are safe to cut on another thread.
  ConcordanceLines lines = shown.shown_lines();
  const std::uint64_t count = lines.count;
  save_in_background({target, count,
                      [lines = std::move(lines), target, guard = formula_guard_setting()](const SaveProgress& progress) {
                        return quorvel::save_concordance_lines(lines, target, guard, progress);
                      },
                      [target](const std::optional<Failure>& failure) { return concordance_save_message(failure, target); }});
}

void LinguisticQueryTool::open_files(const QStringList& paths) {
  const OpenedFiles files = sort_opened_files(paths);
  if (!files.pattern_files.isEmpty()) {
    load_pattern_file_from(files.pattern_files.constFirst());
    if (files.pattern_files.size() > 1) {
      show_message({UserMessage::Kind::warning, "Pattern files",
                    "Only one pattern file is used at a time: " +
                        QFileInfo(files.pattern_files.constFirst()).fileName().toStdString() +
                        " is loaded; the others given are not."});
    }
  }
  if (!files.corpus_files.isEmpty()) load_corpus_files_from(files.corpus_files);
}

void LinguisticQueryTool::open_pattern_tester() {
  if (pattern_tester == nullptr) pattern_tester = new PatternTester(&root);
  std::vector<std::pair<QString, QString>> expressions;
  for (const auto& [label, list] : state_.patterns) {
    for (const std::string& expression : list) {
      expressions.emplace_back(QString::fromStdString(label + ": " + expression), QString::fromStdString(expression));
    }
  }
  std::vector<std::pair<QString, QString>> files;
  for (const auto& [name, path] : state_.corpus_file_paths) {
    files.emplace_back(QString::fromStdString(name), QString::fromStdString(path));
  }
  pattern_tester->offer(expressions, files, statistics->encoding_var->currentText());
  pattern_tester->case_var->setChecked(statistics->case_var->isChecked());
  pattern_tester->show();
  pattern_tester->raise();
  pattern_tester->activateWindow();
}

void LinguisticQueryTool::save_in_background(SaveJob job) {
  // A million-line workbook takes a minute to write; the window stays live
  // meanwhile, shows how far the save has got with a Cancel, and shows the
  // outcome when the save has finished. Saves run one after another, never
  // two at once.
  ++saves_running_;
  root.setCursor(Qt::BusyCursor);
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  QPointer<QProgressDialog> progress = new QProgressDialog(&root);
  progress->setWindowTitle(QStringLiteral("Save"));
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setMinimumDuration(kSaveProgressDelayMs);
  if (job.lines > 0) {
    progress->setLabelText(QString::fromStdString(save_progress_text(job.lines, job.path)));
    progress->setRange(0, kSaveProgressSteps);
    connect(progress, &QProgressDialog::canceled, this, [progress, cancelled] {
      cancelled->store(true);
      progress->setLabelText(QStringLiteral("Cancelling..."));
    });
  } else {
    progress->setLabelText(QStringLiteral("Saving %1...").arg(QFileInfo(QString::fromStdString(job.path)).fileName()));
    progress->setRange(0, 0);
    progress->setCancelButton(nullptr);  // a table of counts cannot be stopped halfway, and takes a moment
  }
  progress->setValue(0);  // starts the delay after which it shows

  auto finish = [this, progress, word = job.word, path = job.path](const std::optional<Failure>& failure) {
    if (--saves_running_ == 0) root.unsetCursor();
    delete progress.data();
    if (failure && failure->description == kSaveCancelled) {
      root.statusBar()->showMessage(QString::fromStdString(save_cancelled_text(path)), kTransientStatusMs);
      return;
    }
    if (!failure) SaveCommands::saved(path);
    show_message(word(failure));
  };
  // Called on the saving thread: reads the flag and posts a new step only
  // when the bar would move, never once per line.
  auto report = [cancelled, progress, poster = poster_, last_step = std::make_shared<int>(-1)](std::size_t done,
                                                                                                std::size_t total) {
    const int step = total == 0 ? kSaveProgressSteps
                                : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kSaveProgressSteps);
    if (step != *last_step) {
      *last_step = step;
      poster->post([progress, step] {
        if (!progress) return;
        // The last line is written; closing and checking a workbook takes a while yet.
        if (step >= kSaveProgressSteps) progress->setRange(0, 0);
        else progress->setValue(step);
      });
    }
    return !cancelled->load();
  };
  try {
    saves_->post([write = job.write, report, finish, poster = poster_] {
      std::optional<Failure> failure;
      try {
        failure = write(SaveProgress{report});
      } catch (const std::bad_alloc&) {
        // The save's own memory is back by now; SaveFile never replaced the file.
        failure = Failure{"not enough memory to finish; the file on disk was left as it was"};
      }
      poster->post([finish, failure] { finish(failure); });
    });
  } catch (const std::system_error&) {
    finish(job.write(SaveProgress{}));  // no thread to be had: write here rather than not at all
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
    facts.words = state_.last_search().total_words();
  }
  facts.rows_sorted = !statistics->in_pattern_order();
  facts.settings_unkept = settings_unkept_.toStdString();
  status_var->setText(QString::fromStdString(status_line(facts)));
}

void LinguisticQueryTool::update_notices() {
  // What decoding said of the files, in search order; only once the search
  // is over.
  const std::vector<FileDecoding> files =
      phase_ == SearchPhase::running ? std::vector<FileDecoding>() : file_decodings(state_.last_search());
  const std::vector<std::string> notices = search_notices(invalid_expressions_, files, encoding_from_choice(search_encoding_));
  statistics->show_notices(notices);
}

// ---- Events ----------------------------------------------------------------

bool LinguisticQueryTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &root) {
    if (event->type() == QEvent::Close && !settle_unsaved_judgements()) {
      event->ignore();
      return true;
    }
    if (handle_drop(event)) return true;
    return QObject::eventFilter(watched, event);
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
  const QPoint at = statistics->pattern_group->mapFrom(&root, drop->position().toPoint());
  if (paths.size() == 1 && statistics->pattern_group->rect().contains(at)) {
    load_pattern_file_from(paths.constFirst());
  } else {
    load_corpus_files_from(paths);
  }
  return true;
}

void LinguisticQueryTool::on_progress(double value) {
  statistics->progress->setValue(static_cast<int>(std::lround(value)));
  progress_value_ = value;
  update_status();
}

void LinguisticQueryTool::on_complete() {
  search_ended(SearchPhase::completed);
  update_results_table();
  word_corpus_->set_search(state_.snapshot, search_case_sensitive_ ? TypeCase::as_written : TypeCase::folded,
                           lines_budget());
  reference_corpus_->ensure(encoding_from_choice(search_encoding_), search_case_sensitive_);
  // The lines on screen were the previous table's; left there, they would
  // pass for this search's.
  concordance->clear();
  report_gone_judgements();
  refresh_precision();
  if (restore_after_search_) {
    restore_after_search_ = false;
    restore_compare_choices();
    show_saved_sample();
  }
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
