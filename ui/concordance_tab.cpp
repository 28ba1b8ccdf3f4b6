#include "ui/concordance_tab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <system_error>

#include "frontend/commands.h"
#include "frontend/window_texts.h"
#include "ui/concordance_model.h"
#include "ui/filter_choices.h"
#include "ui/judgement_book.h"
#include "ui/qt_notice_poster.h"
#include "ui/user_dialogs.h"
#include "ui/widget_layout.h"

namespace quorvel {

namespace {

struct ColumnWidth {
  int width;
  int minimum;
};
const ColumnWidth kConcordanceWidths[ConcordanceModel::column_count] = {
    {150, 100}, {400, 200}, {200, 100}, {400, 200}, {90, 60}};
constexpr int kNodeWidthLimit = 400;     // a long match must not push the right context out of sight
constexpr int kNodeWidthFloor = 30;      // room for the heading "NODE"
constexpr int kNodeWidthSampleRows = 200;  // enough to see the usual match lengths, cheap at any size
constexpr int kFilterDelayMs = 200;

// The judgement filter, as its drop-down offers it.
struct JudgementFilterChoice {
  const char* text;
  JudgementChoice choice;
};
const JudgementFilterChoice kJudgementChoices[] = {{"Any judgement", JudgementChoice::any},
                                                   {"Correct", JudgementChoice::correct},
                                                   {"Wrong", JudgementChoice::wrong},
                                                   {"Unsure", JudgementChoice::unsure},
                                                   {"Not judged", JudgementChoice::unjudged}};

// The concordance orders, as the sort drop-down offers them.
struct SortChoice {
  const char* text;
  ConcordanceSort sort;
};
const SortChoice kSortChoices[] = {
    {"As found", ConcordanceSort::stored},         {"3rd word left", ConcordanceSort::left3},
    {"2nd word left", ConcordanceSort::left2},     {"1st word left", ConcordanceSort::left1},
    {"Node", ConcordanceSort::node},               {"1st word right", ConcordanceSort::right1},
    {"2nd word right", ConcordanceSort::right2},   {"3rd word right", ConcordanceSort::right3},
    {"Position in file", ConcordanceSort::position}};
// The later keys offer the same, "As found" standing for no further key.
constexpr const char* kNoFurtherKey = "\u2014";

// The look of the statistics table, in a table view, whose rows cost
// nothing to lay out where a tree view walks all of them.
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
  // The fields keep the order that saving writes.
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

}  // namespace

ConcordanceTab::ConcordanceTab(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), poster_(std::make_shared<QtNoticePoster>(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);
  layout->addWidget(create_heading());
  layout->addWidget(create_controls());
  // On the heading's row, which has room to spare: the controls' row
  // already sets the window's narrowest width.
  judgement_row_layout_->addWidget(conc_judgement_var);
  create_table();
  layout->addWidget(conc_tree, 1);
  update_count();
}

ConcordanceTab::~ConcordanceTab() {
  // A job still running posts nowhere, and a sort or filter stops early.
  poster_->detach();
  ++*generation_;
}

QWidget* ConcordanceTab::create_heading() {
  auto* row = new QWidget(this);
  auto* layout = row_layout(row);
  layout->setContentsMargins(5, 0, 5, 0);
  conc_heading_var = new QLabel(QString::fromUtf8(kNoConcordanceHeading), row);
  conc_heading_var->setObjectName(QStringLiteral("conc_heading_var"));
  conc_heading_var->setTextFormat(Qt::PlainText);
  conc_heading_var->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont heading_font = conc_heading_var->font();
  heading_font.setBold(true);
  conc_heading_var->setFont(heading_font);
  // The count changes width as lines are sorted and filtered; on the
  // heading's row, at the right, it moves nothing a click may be aimed at.
  conc_count_var = new QLabel(row);
  conc_count_var->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(conc_heading_var);
  layout->addStretch(1);
  layout->addWidget(conc_count_var);
  judgement_row_layout_ = layout;
  return row;
}

QWidget* ConcordanceTab::create_controls() {
  auto* controls = new QWidget(this);
  auto* controls_layout = row_layout(controls, 4);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* sort_label = new QLabel(QStringLiteral("S&ort:"), controls);
  conc_sort_var = new QComboBox(controls);
  conc_sort2_var = new QComboBox(controls);
  conc_sort3_var = new QComboBox(controls);
  for (QComboBox* key : {conc_sort_var, conc_sort2_var, conc_sort3_var}) {
    for (const SortChoice& choice : kSortChoices) {
      key->addItem(QString::fromUtf8(key == conc_sort_var || choice.sort != ConcordanceSort::stored ? choice.text
                                                                                                     : kNoFurtherKey));
    }
    key->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(key, &QComboBox::currentIndexChanged, this, &ConcordanceTab::request_order);
  }
  conc_sort2_var->setToolTip(QStringLiteral("Then by: orders the lines that tie on the key before"));
  conc_sort3_var->setToolTip(conc_sort2_var->toolTip());
  sort_label->setBuddy(conc_sort_var);
  auto* filter_label = new QLabel(QStringLiteral("Fi&lter:"), controls);
  conc_filter_var = new QLineEdit(controls);
  conc_filter_var->setClearButtonEnabled(true);
  conc_filter_var->setMinimumWidth(100);
  filter_label->setBuddy(conc_filter_var);
  conc_filter_kind_var = new QComboBox(controls);
  for (const FilterChoice& choice : kFilterChoices) conc_filter_kind_var->addItem(QString::fromUtf8(choice.text));
  conc_filter_kind_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  conc_filter_var->setPlaceholderText(QString::fromUtf8(kFilterChoices[0].placeholder));
  conc_judgement_var = new QComboBox(this);
  for (const JudgementFilterChoice& choice : kJudgementChoices) conc_judgement_var->addItem(QString::fromUtf8(choice.text));
  conc_judgement_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  conc_judgement_var->setToolTip(QStringLiteral("Show the lines judged so; judge a line with 1 (correct), "
                                                "2 (wrong), 3 (unsure), 0 takes a judgement back"));
  connect(conc_judgement_var, &QComboBox::currentIndexChanged, this, &ConcordanceTab::request_order);
  auto* save_button = new QPushButton(QStringLiteral("Save &concordance"), controls);
  save_button->setToolTip(QStringLiteral("Save the lines shown (Ctrl+S)"));
  controls_layout->addWidget(sort_label);
  controls_layout->addWidget(conc_sort_var);
  controls_layout->addWidget(new QLabel(QStringLiteral("then"), controls));
  controls_layout->addWidget(conc_sort2_var);
  controls_layout->addWidget(new QLabel(QStringLiteral("then"), controls));
  controls_layout->addWidget(conc_sort3_var);
  controls_layout->addSpacing(4);
  controls_layout->addWidget(filter_label);
  controls_layout->addWidget(conc_filter_var, 1);
  controls_layout->addWidget(conc_filter_kind_var);
  controls_layout->addWidget(save_button);
  connect(save_button, &QPushButton::clicked, this, &ConcordanceTab::save_requested);
  connect(conc_filter_kind_var, &QComboBox::currentIndexChanged, this, [this](int kind) {
    conc_filter_var->setPlaceholderText(QString::fromUtf8(kFilterChoices[std::max(0, kind)].placeholder));
    request_order();
  });
  // Typing waits for a pause, so a big cell is not filtered once per letter.
  filter_delay_ = new QTimer(this);
  filter_delay_->setSingleShot(true);
  filter_delay_->setInterval(kFilterDelayMs);
  connect(filter_delay_, &QTimer::timeout, this, &ConcordanceTab::request_order);
  connect(conc_filter_var, &QLineEdit::textChanged, filter_delay_, qOverload<>(&QTimer::start));
  connect(conc_filter_var, &QLineEdit::returnPressed, this, &ConcordanceTab::request_order);
  return controls;
}

void ConcordanceTab::create_table() {
  conc_tree = new ConcordanceView(this);
  configure_line_view(conc_tree);
  conc_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  conc_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  model_ = new ConcordanceModel(conc_tree);
  conc_tree->setModel(model_);
  // Painting, the header asks of each column whether every row is selected,
  // walking a million rows per column after a Select All: a quarter of a
  // second each time. It highlights no section, so an empty selection of
  // its own answers the same at once.
  conc_tree->horizontalHeader()->setSelectionModel(new QItemSelectionModel(model_, conc_tree->horizontalHeader()));
  conc_tree->setItemDelegateForColumn(ConcordanceModel::left_column, new HighlightDelegate(Qt::ElideLeft, conc_tree));
  conc_tree->setItemDelegateForColumn(ConcordanceModel::node_column, new HighlightDelegate(Qt::ElideRight, conc_tree));
  conc_tree->setItemDelegateForColumn(ConcordanceModel::right_column, new HighlightDelegate(Qt::ElideRight, conc_tree));
  conc_tree->installEventFilter(this);
  conc_tree->viewport()->installEventFilter(this);
  conc_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(conc_tree, &QWidget::customContextMenuRequested, this, &ConcordanceTab::show_menu);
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
}

void ConcordanceTab::show_cell(ConcordanceCell cell, const std::string& label, std::optional<std::uint32_t> line,
                               const std::string& highlighted_word) {
  ++*generation_;
  pending_line_ = line;
  highlight_.reset();
  if (!highlighted_word.empty()) {
    Result<ConcordanceFilter> word = ConcordanceFilter::make(highlighted_word, ConcordanceFilter::Kind::whole_word);
    if (word) highlight_ = std::make_shared<const ConcordanceFilter>(std::move(word.value()));
  }
  conc_heading_var->setText(QString::fromStdString(concordance_heading(label, cell)));
  // A new cell starts unfiltered: a filter kept from the last one would hide
  // lines the heading counts, and Save would write only the lines it kept.
  // The sort chosen holds, as it hides nothing.
  {
    const QSignalBlocker quiet(conc_filter_var);
    conc_filter_var->clear();
    const QSignalBlocker quiet_judgements(conc_judgement_var);
    conc_judgement_var->setCurrentIndex(0);
  }
  model_->show_cell(std::move(cell));
  model_->set_judgements(book_, label);
  conc_tree->scrollToTop();
  fit_node_column();
  update_count();
  request_order();
  select_pending_line();
}

void ConcordanceTab::select_pending_line() {
  if (!pending_line_ || order_pending_) return;
  const std::uint32_t line = *pending_line_;
  pending_line_.reset();
  // A filter may have left the line out; then nothing is selected.
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (model_->line_index(row) != line) continue;
    const QModelIndex index = model_->index(row, ConcordanceModel::node_column);
    conc_tree->setCurrentIndex(index);
    conc_tree->selectRow(row);
    conc_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return;
  }
}

void ConcordanceTab::request_show_in_file(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  emit show_in_file_requested(model_->line_index(row));
}

void ConcordanceTab::show_menu(const QPoint& viewport_position) {
  const QModelIndex index = conc_tree->indexAt(viewport_position);
  if (!index.isValid()) return;
  QMenu menu;
  menu.addAction(QStringLiteral("Show in &file"), this, [this, row = index.row()] { request_show_in_file(row); });
  if (book_ != nullptr) {
    menu.addSeparator();
    menu.addAction(QStringLiteral("Judge &correct\t1"), this, [this] { judge_selected(Judgement::correct); });
    menu.addAction(QStringLiteral("Judge &wrong\t2"), this, [this] { judge_selected(Judgement::wrong); });
    menu.addAction(QStringLiteral("Judge &unsure\t3"), this, [this] { judge_selected(Judgement::unsure); });
    menu.addAction(QStringLiteral("&Take judgement back\t0"), this, [this] { judge_selected(std::nullopt); });
  }
  menu.exec(conc_tree->viewport()->mapToGlobal(viewport_position));
}

void ConcordanceTab::set_judgement_book(JudgementBook* book) {
  book_ = book;
  model_->set_judgements(book_, model_->label());
}

void ConcordanceTab::judge_selected(std::optional<Judgement> judgement) {
  if (book_ == nullptr || model_->rowCount() == 0) return;
  std::vector<int> rows;
  for (const QModelIndex& index : conc_tree->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty() && conc_tree->currentIndex().isValid()) rows.push_back(conc_tree->currentIndex().row());
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  for (const int row : rows) {
    const MatchKey match = model_->match_at(row);
    if (judgement) {
      book_->judge(match, *judgement, judgement_line_text(model_->cell().line(model_->line_index(row))));
    } else {
      book_->forget(match);
    }
  }
  model_->judgements_changed();
  // On to the next line, so that a sample is judged with one key per line.
  const int next = std::min(rows.back() + 1, model_->rowCount() - 1);
  const QModelIndex index = model_->index(next, ConcordanceModel::node_column);
  conc_tree->setCurrentIndex(index);
  conc_tree->selectRow(next);
  conc_tree->scrollTo(index);
  emit judgements_changed();
}

void ConcordanceTab::clear() {
  ++*generation_;
  conc_heading_var->setText(QString::fromUtf8(kNoConcordanceHeading));
  highlight_.reset();
  order_pending_ = false;
  pending_line_.reset();
  model_->clear();
  update_count();
}

void ConcordanceTab::request_order() {
  filter_delay_->stop();
  const std::uint64_t generation = ++*generation_;
  std::vector<ConcordanceSort> keys;
  for (const QComboBox* key : {conc_sort_var, conc_sort2_var, conc_sort3_var}) {
    const ConcordanceSort sort = kSortChoices[std::max(0, key->currentIndex())].sort;
    if (sort == ConcordanceSort::stored) break;  // no further key
    keys.push_back(sort);
  }
  const Result<ConcordanceFilter> made = ConcordanceFilter::make(
      conc_filter_var->text().toStdString(), kFilterChoices[std::max(0, conc_filter_kind_var->currentIndex())].kind);
  filter_problem_ = made ? QString() : QString::fromStdString(made.failure());
  conc_filter_var->setStyleSheet(made ? QString() : QStringLiteral("QLineEdit { border: 1px solid #c0392b; }"));
  conc_filter_var->setToolTip(filter_problem_);
  if (!made) {  // the lines stay as they are until the expression is whole
    order_pending_ = false;
    update_count();
    return;
  }
  auto filter = std::make_shared<const ConcordanceFilter>(made.value());
  const JudgementChoice judged_choice = kJudgementChoices[std::max(0, conc_judgement_var->currentIndex())].choice;
  // The judgements as they are now: a line judged after the filter ran stays in sight.
  std::shared_ptr<const Judgements> judged;
  if (judged_choice != JudgementChoice::any) {
    judged = std::make_shared<const Judgements>(book_ != nullptr ? book_->all() : Judgements());
  }
  if (keys.empty() && filter->keeps_all() && !judged) {
    order_pending_ = false;
    if (model_->rowCount() != static_cast<int>(model_->cell().size()) || model_->order() || highlight_) {
      show_order(nullptr, nullptr);
    }
    else update_count();
    return;
  }
  // A million lines take a second or more to sort or filter: off this thread.
  order_pending_ = true;
  update_count();
  auto finish = [this, generation, filter](std::shared_ptr<const std::vector<std::uint32_t>> order) {
    if (generation != *generation_) return;
    order_pending_ = false;
    show_order(std::move(order), filter);
  };
  try {
    jobs_->post([cell = model_->cell(), label = model_->label(), keys, filter, judged, judged_choice, generation,
                 latest = generation_, poster = poster_, finish] {
      auto order = concordance_order(cell, keys, *filter, [&] { return latest->load() != generation; });
      if (!order) return;
      if (judged) order = keep_judged(cell, label, &*order, *judged, judged_choice);
      auto shared = std::make_shared<const std::vector<std::uint32_t>>(std::move(*order));
      poster->post([finish, shared] { finish(shared); });
    });
  } catch (const std::system_error&) {
    order_pending_ = false;
    dialogs_.showMessage({UserMessage::Kind::error, "Concordance", "Could not start sorting the lines."});
  }
}

void ConcordanceTab::show_order(std::shared_ptr<const std::vector<std::uint32_t>> order,
                                std::shared_ptr<const ConcordanceFilter> filter) {
  // A selection of rows meant other lines before. Cleared first: through a
  // relayout the selection model keeps every selected row as a persistent
  // index, a million of them after a Select All.
  conc_tree->clearSelection();
  // Without a filter of the user's, the word the lines were picked by shows.
  if (highlight_ && (!filter || filter->keeps_all())) filter = highlight_;
  model_->show_order(std::move(order), std::move(filter));
  conc_tree->scrollToTop();
  fit_node_column();
  update_count();
  select_pending_line();
}

void ConcordanceTab::fit_node_column() {
  // Sized to the matches, so the right context follows the node directly.
  // A sample of rows is enough; measuring a million would stall the window.
  QFont font = conc_tree->font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int rows = std::min(model_->rowCount(), kNodeWidthSampleRows);
  if (rows == 0) return;
  int widest = 0;
  for (int row = 0; row < rows; ++row) {
    const QString node = model_->index(row, ConcordanceModel::node_column).data().toString();
    widest = std::max(widest, metrics.horizontalAdvance(node));
  }
  const int padding = 2 * conc_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, conc_tree) + 12;
  QHeaderView* header = conc_tree->horizontalHeader();
  const int heading = header->fontMetrics().horizontalAdvance(QStringLiteral("NODE")) + padding;
  node_fitted_width_ = std::clamp(std::max(widest + padding, heading), kNodeWidthFloor, kNodeWidthLimit);
  header->resizeSection(ConcordanceModel::node_column, node_fitted_width_);
}

void ConcordanceTab::update_count() {
  const std::uint64_t total = model_->cell().size();
  const auto shown = static_cast<std::uint64_t>(model_->rowCount());
  std::string text = shown == total ? line_count_text(total) : group_thousands(shown) + " of " + line_count_text(total);
  if (order_pending_) text += " (sorting...)";
  if (!filter_problem_.isEmpty()) text += " (filter not applied: the expression is invalid)";
  conc_count_var->setText(QString::fromStdString(text));
}

void ConcordanceTab::copy_selection() {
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
    if (cut_short) dialogs_.showMessage(*cut_short);
  };
  auto copy_text = [cell = model_->cell(), order = model_->order(), ranges = std::move(ranges)] {
    std::vector<std::uint32_t> lines;
    for (const int row : selected_rows(ranges)) {
      if (lines.size() == kMaxCopiedLines) break;
      lines.push_back(order ? (*order)[static_cast<std::size_t>(row)] : static_cast<std::uint32_t>(row));
    }
    // Converted here too: 200 MB of text take a while to become UTF-16.
    return QString::fromStdString(concordance_copy_text(cell, lines));
  };
  try {
    jobs_->post([copy_text, poster = poster_, finish] {
      QString text = copy_text();
      poster->post([finish, text = std::move(text)] { finish(text); });
    });
  } catch (const std::system_error&) {
    finish(copy_text());
  }
}

bool ConcordanceTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == conc_tree && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      copy_selection();
      return true;
    }
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_0) {
        judge_selected(std::nullopt);
        return true;
      }
      if (const auto judgement = judgement_for_key(static_cast<char>(key->key())); judgement && key->key() < 0x80) {
        judge_selected(*judgement);
        return true;
      }
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      request_show_in_file(conc_tree->currentIndex().row());
      return true;
    }
  }
  if (conc_tree != nullptr && watched == conc_tree->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    request_show_in_file(conc_tree->indexAt(mouse->position().toPoint()).row());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
