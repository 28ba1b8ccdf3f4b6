/*
 * Builds the statistics tab and routes what happens in it: buttons and most menu entries emit
 * signals, while copying and row order are handled here. One model feeds two tree views, the full
 * table and a narrow view of its first column laid over the left edge, which share a selection and
 * are wired to agree on scrolling, sorting and width. The table's header holds the sort that
 * counts, and show_table applies it again after a refill. The overlay needs the table's model and
 * selection to exist first, and place_frozen_labels must follow changes to columns, widths or
 * viewport size.
 */
#include "ui/statistics_tab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "core/io/corpus_encoding.h"
#include "ui/statistics_model.h"
#include "ui/widget_layout.h"

namespace quorvel {

namespace {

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

// In pixels. show_table gives column 0 the first width and the file columns the second; the
// table's header lets no column shrink below the third.
constexpr int kPatternColumnWidth = 150;
constexpr int kFileColumnWidth = 120;
constexpr int kStatisticsMinimumWidth = 100;

// The notices list shows this many lines; the tooltip holds them all.
constexpr int kShownNotices = 6;

// A flat list with headings only, scroll bars always in place, and one row
// height for all rows.
void configure_table_view(QTreeView* view) {
  // Both the table and the frozen label view are set up here, because equal row heights and
  // styling keep each label level with its cells.
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  // Lets the view measure one row instead of all of them, which matters for long tables. It holds
  // only while every row has the same height.
  view->setUniformRowHeights(true);
  view->setAlternatingRowColors(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // create_frozen_labels turns both bars off again for its view, so it must do that after this
  // function has run.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A stretched last section would override the width that show_table sets for the last file.
  view->header()->setStretchLastSection(false);
  // The files keep the order that saving writes.
  view->header()->setSectionsMovable(false);
}

}  // namespace

StatisticsTab::StatisticsTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);

  layout->addWidget(create_control_row());
  layout->addWidget(create_display_row());
  create_table();
  // The table is the only widget here with a stretch factor, so it takes the spare height.
  layout->addWidget(tree, 1);
  progress = new QProgressBar(this);
  progress->setRange(0, 100);
  progress->setValue(0);
  layout->addWidget(progress);

  // Shown only while the last search left something to say.
  notices_var = notices_label(this);
  layout->addWidget(notices_var);
  layout->addWidget(create_notes());
}

QWidget* StatisticsTab::create_control_row() {
  auto* row = new QWidget(this);
  auto* layout = row_layout(row);

  // Kept as a member, unlike the other two groups, so that code outside the tab can tell a drop on
  // this box from one elsewhere.
  pattern_group = new QGroupBox(QStringLiteral("Pattern Settings"), row);
  pattern_group->setToolTip(QStringLiteral("Drop a pattern file here to load it"));
  auto* pattern_layout = group_layout(pattern_group);
  auto* pattern_button = new QPushButton(QStringLiteral("&Pattern File"), pattern_group);
  pattern_button->setToolTip(QStringLiteral("Load a pattern file (Ctrl+O)"));
  case_var = new QCheckBox(QStringLiteral("C&ase"), pattern_group);
  pattern_layout->addWidget(pattern_button);
  pattern_layout->addWidget(case_var);
  pattern_layout->addStretch(1);
  // Signal to signal: the click's checked argument is dropped and the tab does no loading itself.
  connect(pattern_button, &QPushButton::clicked, this, &StatisticsTab::pattern_file_requested);

  auto* corpus_group = new QGroupBox(QStringLiteral("Corpus Settings"), row);
  auto* corpus_layout = group_layout(corpus_group);
  auto* corpus_button = new QPushButton(QStringLiteral("&Corpus Files"), corpus_group);
  corpus_button->setToolTip(QStringLiteral("Choose the corpus files (Ctrl+Shift+O), or drop them on the window"));
  auto* encoding_label = new QLabel(QStringLiteral("&Encoding:"), corpus_group);
  encoding_var = new QComboBox(corpus_group);
  // The items carry only the encoding's name, without item data. current_session turns the text
  // back into an encoding and apply_session looks it up with findText, so the text must stay
  // exactly what encoding_name returns.
  for (const CorpusEncoding encoding : encoding_choices()) {
    const std::string_view name = encoding_name(encoding);
    encoding_var->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  encoding_var->setToolTip(QStringLiteral("The encoding the corpus files were saved in; Detect finds each file's own"));
  // As many as there are choices, so the popup shows them all without scrolling.
  encoding_var->setMaxVisibleItems(static_cast<int>(encoding_choices().size()));
  // Together with the size policy below, this sizes the box for about twelve characters rather
  // than for its longest name.
  encoding_var->setMinimumContentsLength(12);
  encoding_var->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The buddy makes the label's mnemonic, Alt+E, move the focus to the combo.
  encoding_label->setBuddy(encoding_var);
  corpus_layout->addWidget(corpus_button);
  corpus_layout->addWidget(encoding_label);
  corpus_layout->addWidget(encoding_var);
  corpus_layout->addStretch(1);
  connect(corpus_button, &QPushButton::clicked, this, &StatisticsTab::corpus_files_requested);

  auto* analysis_group = new QGroupBox(QStringLiteral("Analysis"), row);
  auto* analysis_layout = group_layout(analysis_group);
  auto* search_button = new QPushButton(QStringLiteral("&Search"), analysis_group);
  search_button->setToolTip(QStringLiteral("Search the corpus files (F5)"));
  stop_button = new QPushButton(QStringLiteral("S&top"), analysis_group);
  stop_button->setToolTip(QStringLiteral("Stop the running search (Esc); the files finished so far stay"));
  // No search is running when the tab is built, so there is nothing to stop yet.
  stop_button->setEnabled(false);
  analysis_layout->addWidget(search_button);
  analysis_layout->addWidget(stop_button);
  connect(search_button, &QPushButton::clicked, this, &StatisticsTab::search_requested);
  connect(stop_button, &QPushButton::clicked, this, &StatisticsTab::stop_requested);

  // The two settings groups share the extra width equally; the Analysis group, with stretch 0,
  // leaves it to them.
  layout->addWidget(pattern_group, 1);
  layout->addWidget(corpus_group, 1);
  layout->addWidget(analysis_group, 0);
  return row;
}

QWidget* StatisticsTab::create_display_row() {
  auto* row = new QWidget(this);
  auto* layout = row_layout(row);
  layout->setContentsMargins(5, 0, 5, 0);

  auto* display_label = new QLabel(QStringLiteral("&Display:"), row);
  display_var = new QComboBox(row);
  // These texts serve as identifiers too: display_chosen passes the chosen one on, and
  // apply_session looks for the session's mode among them. A text that no longer matches
  // display_mode_name would make a reopened session fall back to Counts, the entry at index 0.
  display_var->addItems({QStringLiteral("Counts"), QStringLiteral("Ratio"), QStringLiteral("tf-idf")});
  display_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  display_label->setBuddy(display_var);
  // textActivated, not currentTextChanged: choosing the mode already shown
  // rebuilds the table all the same.
  connect(display_var, &QComboBox::textActivated, this, &StatisticsTab::display_chosen);

  transpose_var = new QCheckBox(QStringLiteral("T&ranspose"), row);
  auto* save_button = new QPushButton(QStringLiteral("Sa&ve"), row);
  save_button->setToolTip(QStringLiteral("Save the table (Ctrl+S)"));
  connect(save_button, &QPushButton::clicked, this, &StatisticsTab::save_requested);

  layout->addWidget(display_label);
  layout->addWidget(display_var);
  layout->addStretch(1);
  layout->addWidget(transpose_var);
  layout->addWidget(save_button);
  return row;
}

void StatisticsTab::create_table() {
  tree = new QTreeView(this);
  configure_table_view(tree);
  // Single cells, so that the keyboard can walk to one and open it, and
  // rectangles of them for copying.
  tree->setSelectionBehavior(QAbstractItemView::SelectItems);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->header()->setMinimumSectionSize(kStatisticsMinimumWidth);
  // Owned by the table view, which deletes it. The frozen view is a child of the same table and
  // shares this model.
  model_ = new StatisticsModel(tree);
  tree->setModel(model_);
  // No heading is sorted at first: the rows follow the pattern file. A third
  // click on a heading brings that order back.
  tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
  tree->header()->setSortIndicatorClearable(true);
  // Enabling sorting sorts at once by the header's current indicator, so the indicator had to be
  // set to -1 beforehand for the rows to start in pattern order.
  tree->setSortingEnabled(true);
  // After the view's own connection, which sorts the model.
  connect(tree->header(), &QHeaderView::sortIndicatorChanged, this, &StatisticsTab::row_order_changed);
  // Two filters, because a scroll area's events are split: mouse and resize events reach the
  // viewport, while key presses reach the view itself. eventFilter tells them apart by the watched
  // object.
  tree->viewport()->installEventFilter(this);
  tree->installEventFilter(this);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, &StatisticsTab::show_row_menu);
  // Last, since it needs the model and the selection model that setModel gave the table.
  create_frozen_labels();
}

// Makes the overlay: a child of the table with the same model, showing column 0 alone. It covers
// the table's own label heading, so clicks there land on the overlay's header and have to be
// forwarded.
void StatisticsTab::create_frozen_labels() {
  frozen_labels_ = new QTreeView(tree);
  frozen_labels_->setObjectName(QStringLiteral("frozen_labels"));
  configure_table_view(frozen_labels_);
  frozen_labels_->setModel(model_);
  // After setModel, which gives a view a fresh selection model and would undo the sharing. With
  // one selection, a label picked in the overlay is selected in the table and counts for
  // copy_selection.
  frozen_labels_->setSelectionModel(tree->selectionModel());
  frozen_labels_->setSelectionBehavior(QAbstractItemView::SelectItems);
  frozen_labels_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The focus stays with the table, the view whose key presses eventFilter handles.
  frozen_labels_->setFocusPolicy(Qt::NoFocus);
  frozen_labels_->setFrameShape(QFrame::NoFrame);
  frozen_labels_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_labels_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_labels_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  frozen_labels_->header()->setSortIndicatorClearable(true);
  frozen_labels_->setSortingEnabled(true);
  // The width cannot be dragged in the overlay; it is copied from the table's column 0 by
  // place_frozen_labels.
  frozen_labels_->header()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_labels_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frozen_labels_, &QWidget::customContextMenuRequested, this, &StatisticsTab::show_row_menu);
  // One scroll position, one sort, one width for the two label columns.
  connect(frozen_labels_->verticalScrollBar(), &QScrollBar::valueChanged, tree->verticalScrollBar(),
          &QScrollBar::setValue);
  // The two connections do not loop: a scroll bar emits valueChanged only when its value differs,
  // so the echo stops at the bar that moved first.
  connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, frozen_labels_->verticalScrollBar(),
          &QScrollBar::setValue);
  // The overlay's indicator is handed to the table's header, whose own signal then sorts the model
  // and reports row_order_changed.
  connect(frozen_labels_->header(), &QHeaderView::sortIndicatorChanged, tree->header(),
          [this](int section, Qt::SortOrder order) { tree->header()->setSortIndicator(section, order); });
  connect(tree->header(), &QHeaderView::sortIndicatorChanged, frozen_labels_->header(),
          [this](int section, Qt::SortOrder order) {
            // Without the blocker the mirrored indicator would travel back. Sorting by column 3
            // sets the overlay to -1; its signal would then set the table to -1 as well and undo
            // the sort just chosen.
            const QSignalBlocker quiet(frozen_labels_->header());
            frozen_labels_->header()->setSortIndicator(section == 0 ? 0 : -1, order);
          });
  connect(tree->header(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section == 0) place_frozen_labels();
  });
  // Connected after both views were given the model, so they have already rebuilt their columns
  // when the overlay hides the new ones again.
  connect(model_, &QAbstractItemModel::modelReset, this, &StatisticsTab::place_frozen_labels);
  tree->viewport()->installEventFilter(this);  // resizes move the overlay along
  place_frozen_labels();
}

// Brings the overlay back in line with the table and can be called at any time after both views
// exist. Repeated calls give the same result.
void StatisticsTab::place_frozen_labels() {
  for (int column = 1; column < model_->columnCount(); ++column) frozen_labels_->setColumnHidden(column, true);
  frozen_labels_->setColumnHidden(0, false);
  const int width = tree->columnWidth(0);
  frozen_labels_->setColumnWidth(0, width);
  frozen_labels_->setVisible(model_->columnCount() > 0);
  const int frame = tree->frameWidth();
  // Starts inside the table's frame and spans header and viewport, leaving the horizontal scroll
  // bar free. With a frame of 1, a column of 150, a header of 25 and a viewport of 300, the
  // overlay sits at (1, 1) and measures 150 by 325.
  frozen_labels_->setGeometry(frame, frame, width, tree->viewport()->height() + tree->header()->height());
  frozen_labels_->verticalScrollBar()->setValue(tree->verticalScrollBar()->value());
}

QWidget* StatisticsTab::create_notes() {
  auto* notes = new QGroupBox(QStringLiteral("Notes"), this);
  auto* layout = new QVBoxLayout(notes);
  layout->setContentsMargins(5, 5, 5, 5);
  auto* text = new QLabel(QString::fromUtf8(kNotes), notes);
  // Stops QLabel from guessing whether the text is markup.
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(text);
  return notes;
}

// Refills the model and then restores what a refill loses: the sort, the column widths and the
// overlay's place. With no table only the rows go, so the headings and their widths stay.
void StatisticsTab::show_table(std::optional<StatisticsTable> table,
                               std::unordered_map<std::string, std::uint64_t> words) {
  if (!table) {
    model_->remove_rows();
    return;
  }
  model_->show_table(std::move(*table), std::move(words));
  QHeaderView* header = tree->header();
  // The model fills in pattern order, so the header's sort is applied afresh; section -1 keeps
  // pattern order. Calling the model directly leaves the indicator alone, so row_order_changed is
  // not emitted.
  model_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
  for (int column = 0; column < model_->columnCount(); ++column) {
    header->resizeSection(column, column == 0 ? kPatternColumnWidth : kFileColumnWidth);
  }
  // Called outright because sectionResized reports only a width that really changed.
  place_frozen_labels();
}

// Goes through the header rather than the model, so that the indicator, the overlay and the
// listeners of row_order_changed follow along.
void StatisticsTab::restore_pattern_order() { tree->header()->setSortIndicator(-1, Qt::AscendingOrder); }

bool StatisticsTab::in_pattern_order() const { return model_->in_pattern_order(); }

void StatisticsTab::show_notices(const std::vector<std::string>& notices) {
  QStringList all;
  for (const std::string& notice : notices) all << QString::fromStdString(notice);
  QStringList shown = all.mid(0, kShownNotices);
  // Six notices are shown as they are. With nine, the first six appear, then "... and 3 more", and
  // the tooltip lists all nine.
  if (all.size() > kShownNotices) {
    shown << QStringLiteral("... and %1 more (hover here for all)").arg(all.size() - kShownNotices);
  }
  notices_var->setText(shown.join(QLatin1Char('\n')));
  // The empty string removes a tooltip left by an earlier, longer list.
  notices_var->setToolTip(all.size() > kShownNotices ? all.join(QLatin1Char('\n')) : QString());
  notices_var->setVisible(!all.isEmpty());
}

// Copies a full grid, not just the selected cells: with row 2, column 1 and row 5, column 3
// selected, the text covers rows 2 and 5 by columns 1 and 3, four cells in all. The sets drop
// duplicates from overlapping ranges and give the ascending order copy_text expects.
void StatisticsTab::copy_selection() const {
  const QItemSelection selection = tree->selectionModel()->selection();
  if (selection.isEmpty()) return;
  // Every row and every column with a selected cell, in view order.
  std::set<int> rows, columns;
  for (const QItemSelectionRange& range : selection) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row);
    for (int column = range.left(); column <= range.right(); ++column) columns.insert(column);
  }
  QApplication::clipboard()->setText(QString::fromStdString(
      model_->copy_text({rows.begin(), rows.end()}, {columns.begin(), columns.end()})));
}

void StatisticsTab::open(const QModelIndex& index) {
  // Column 0 holds the labels and stands for no file. An invalid index comes from a double-click
  // on empty space or from Enter with no current cell.
  if (!index.isValid() || index.column() == 0) return;
  // By the file's name, not the column's place: the table on screen may be
  // an earlier search's than the state's.
  emit cell_opened(model_->file_name(index.column()), model_->label(index.row()));
}

// Takes any column, since only the row decides the label.
void StatisticsTab::open_label(const QModelIndex& index) {
  if (index.isValid()) emit label_opened(model_->label(index.row()));
}

void StatisticsTab::show_row_menu(const QPoint& viewport_position) {
  const QModelIndex index = tree->indexAt(viewport_position);
  if (!index.isValid()) return;
  const QString label = QString::fromStdString(model_->label(index.row()));
  QMenu menu(tree);
  if (index.column() > 0) {
    const QString file = QString::fromStdString(model_->file_name(index.column()));
    QAction* cell = menu.addAction(QStringLiteral("Lines of %1 in %2").arg(label, file));
    // The menu exists only during this call, so the shortcut mainly shows the key; in the table
    // itself eventFilter handles Enter.
    cell->setShortcut(QKeySequence(Qt::Key_Return));
    connect(cell, &QAction::triggered, this, [this, index] { open(index); });
  }
  QAction* all = menu.addAction(QStringLiteral("Lines of %1 in all files").arg(label));
  all->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
  connect(all, &QAction::triggered, this, [this, index] { open_label(index); });
  // Offered only while a sort has changed the order.
  if (!in_pattern_order()) {
    menu.addAction(QStringLiteral("Rows in &pattern file order"), this, &StatisticsTab::restore_pattern_order);
  }
  menu.addSeparator();
  if (index.column() > 0) {
    const std::string file = model_->file_name(index.column());
    menu.addAction(QStringLiteral("Sample lines of %1 in %2...").arg(label, QString::fromStdString(file)), this,
                   [this, label, file] { emit sample_requested(label.toStdString(), file); });
  }
  // The empty file name stands for all files, as the signal's declaration says.
  menu.addAction(QStringLiteral("Sample lines of %1 in all files...").arg(label), this,
                 [this, label] { emit sample_requested(label.toStdString(), {}); });
  menu.addAction(QStringLiteral("Plot dispersion of %1").arg(label), this,
                 [this, label] { emit dispersion_requested(label); });
  menu.addAction(QStringLiteral("Collocates of %1").arg(label), this,
                 [this, label] { emit collocates_requested(label); });
  // Blocks until the menu closes, which lets the menu live on the stack.
  menu.exec(tree->viewport()->mapToGlobal(viewport_position));
}

// Returning true consumes the event; the rest goes on to the watched widget. A resize is acted on
// but not consumed, because the viewport still has to handle it.
bool StatisticsTab::eventFilter(QObject* watched, QEvent* event) {
  // The null check matters while the tab is being built: the filters are installed before the
  // overlay exists.
  if (frozen_labels_ != nullptr && watched == tree->viewport() && event->type() == QEvent::Resize) {
    place_frozen_labels();
  }
  if (watched == tree->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Double-clicks with other buttons keep the view's normal handling.
    if (mouse->button() != Qt::LeftButton) return false;
    // Below the last row and right of the last column indexAt finds nothing.
    open(tree->indexAt(mouse->position().toPoint()));
    // Consumed even where no cell was hit, so the view does not handle it a second time.
    return true;
  }
  if (watched == tree && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      copy_selection();
      // Consumed, because the item view's own copy would put just the current cell on the
      // clipboard.
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter on a cell does what a double-click on it does; with Shift,
      // the row's label over every file.
      if (key->modifiers() & Qt::ShiftModifier) {
        open_label(tree->currentIndex());
      } else {
        open(tree->currentIndex());
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
