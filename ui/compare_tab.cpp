/*
 * Compares how often each label occurs in two groups of files and shows the result as a table and
 * a chart. Data enters through the setters and flows one way: fill_group_by offers the attributes,
 * regroup divides the files and fills both group boxes, compare builds the table, and update_chart
 * draws its selected rows. regroup ends by calling compare, and compare by calling update_chart,
 * so a setter starts at the earliest stage its data affects. While the code fills a box, filling_
 * keeps the change signals from starting a stage on a half-filled list.
 */
#include "ui/compare_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/model/corrected_comparison.h"
#include "core/model/dispersion_table.h"
#include "core/model/file_rates.h"
#include "frontend/group_texts.h"
#include "ui/widget_layout.h"

namespace quorvel {

namespace {

// A group's name as the drop-downs show it; files straight in the root
// folder make a group with no name.
QString shown_name(const std::string& name) {
  // For display only: the items of the drop-downs carry the raw name as their data, and that is
  // what the grouping functions are given.
  return name.empty() ? QStringLiteral("(no folder)") : QString::fromStdString(name);
}

// Fills combo with items (text, data) and selects the one whose data is
// chosen (what the user last picked there) when it is offered, else the
// item at fallback.
void refill(QComboBox* combo, const std::vector<std::pair<QString, QString>>& items, int fallback,
            const std::optional<QString>& chosen) {
  // Clearing and filling send currentIndexChanged, so the callers set filling_ around this.
  combo->clear();
  for (const auto& [text, data] : items) combo->addItem(text, data);
  // The optional tells "nothing picked yet" from a pick whose data is the empty string, such as
  // the group of files without a folder.
  const int index = chosen ? combo->findData(*chosen) : -1;
  // The fallback is cut to the last item. With no items, count() - 1 is -1, and the box is left
  // without a selection, which compare and regroup test for.
  combo->setCurrentIndex(index >= 0 ? index : std::min(fallback, combo->count() - 1));
}

}  // namespace

CompareTab::CompareTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(8);

  auto* controls = new QWidget(this);
  auto* controls_layout = new QHBoxLayout(controls);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  source_var = new QLabel(controls);
  // A metadata file's name is shown as it stands, even if it looks like markup.
  source_var->setTextFormat(Qt::PlainText);
  source_var->setWordWrap(true);  // the window may be narrow
  source_var->setMinimumWidth(120);
  auto* group_by_label = new QLabel(QStringLiteral("&Group by:"), controls);
  group_by_var = new QComboBox(controls);
  group_by_var->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  group_by_label->setBuddy(group_by_var);
  auto* a_label = new QLabel(QStringLiteral("Group &A:"), controls);
  group_a_var = new QComboBox(controls);
  group_a_var->setMinimumContentsLength(12);
  a_label->setBuddy(group_a_var);
  auto* b_label = new QLabel(QStringLiteral("against &B:"), controls);
  group_b_var = new QComboBox(controls);
  group_b_var->setMinimumContentsLength(12);
  b_label->setBuddy(group_b_var);
  rates_var = new QComboBox(controls);
  // The enum value travels as the item's data and rate_scale reads it back, so the order of the
  // items does not matter.
  rates_var->addItem(QStringLiteral("per 1,000 words"), static_cast<int>(RateScale::per_thousand_words));
  rates_var->addItem(QStringLiteral("per million words"), static_cast<int>(RateScale::per_million_words));
  rates_var->setToolTip(QStringLiteral("The scale of the rates, means and deviations"));
  auto* rates_label = new QLabel(QStringLiteral("&Rates:"), controls);
  rates_label->setBuddy(rates_var);
  save_table_button = new QPushButton(QStringLiteral("Save &table"), controls);
  save_table_button->setToolTip(QStringLiteral("Save the comparison"));
  save_chart_button = new QPushButton(QStringLiteral("Save c&hart"), controls);
  save_chart_button->setToolTip(QStringLiteral("Save the chart as a PNG image or an SVG file"));
  controls_layout->addWidget(group_by_label);
  controls_layout->addWidget(group_by_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(a_label);
  controls_layout->addWidget(group_a_var);
  controls_layout->addWidget(b_label);
  controls_layout->addWidget(group_b_var);
  controls_layout->addSpacing(10);
  controls_layout->addWidget(source_var, 1);
  controls_layout->addWidget(save_table_button);
  controls_layout->addWidget(save_chart_button);

  notices_var = notices_label(this);

  auto* explanation = new QLabel(
      QStringLiteral("A * in a test's SIGNIFICANT column: that test finds a difference at p < 0.05 after "
                     "the Bonferroni adjustment over the labels; bold rows are those of the log-likelihood "
                     "test. It pools every match, so one file full of matches can carry a group; Welch's t "
                     "and Mann-Whitney U count each file once, by its own rate. Select rows to chart them; "
                     "right-click a row to sample its lines in a group."),
      this);
  explanation->setWordWrap(true);

  auto* chart_controls = new QWidget(this);
  auto* chart_layout = new QHBoxLayout(chart_controls);
  chart_layout->setContentsMargins(5, 0, 5, 0);
  auto* chart_label = new QLabel(QStringLiteral("C&hart:"), chart_controls);
  chart_kind_var = new QComboBox(chart_controls);
  chart_kind_var->addItem(QStringLiteral("the groups' rates"), static_cast<int>(ChartKind::group_rates));
  chart_kind_var->addItem(QStringLiteral("each file's rate, with median and quartiles"),
                          static_cast<int>(ChartKind::file_rates));
  chart_label->setBuddy(chart_kind_var);
  axis_var = new QComboBox(chart_controls);
  axis_var->addItem(QStringLiteral("linear axis"), static_cast<int>(ChartAxis::linear));
  axis_var->addItem(QStringLiteral("logarithmic axis"), static_cast<int>(ChartAxis::logarithmic));
  axis_var->setToolTip(QStringLiteral("A logarithmic axis shows rates of 0 in a band at the bottom"));
  axis_var->setEnabled(false);  // bars on a logarithmic axis would mislead
  chart_layout->addWidget(chart_label);
  chart_layout->addWidget(chart_kind_var);
  chart_layout->addWidget(axis_var);
  chart_layout->addSpacing(10);
  chart_layout->addWidget(rates_label);
  chart_layout->addWidget(rates_var);
  chart_layout->addStretch(1);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  view = new ReportTableView(splitter);
  auto* chart_pane = new QWidget(splitter);
  auto* chart_pane_layout = new QVBoxLayout(chart_pane);
  chart_pane_layout->setContentsMargins(0, 0, 0, 0);
  chart = new GroupChart(chart_pane);
  chart_pane_layout->addWidget(chart_controls);
  chart_pane_layout->addWidget(chart, 1);
  splitter->addWidget(view);
  splitter->addWidget(chart_pane);
  // Index 0 is the table and 1 the chart with its controls; spare height is shared between them 3
  // to 2.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  layout->addWidget(controls);
  layout->addWidget(notices_var);
  layout->addWidget(explanation);
  layout->addWidget(splitter, 1);

  // A choice the user makes holds while it is offered; the tab's own
  // defaults give way to whatever a new grouping suggests.
  connect(group_by_var, &QComboBox::activated, this, [this] { chosen_group_by_ = group_by_var->currentData().toString(); });
  // activated is sent only when the user picks an item, while currentIndexChanged also follows
  // changes made by the code. Recording here keeps the tab's own defaults from being taken for
  // choices.
  connect(group_a_var, &QComboBox::activated, this, [this] { chosen_a_ = group_a_var->currentData().toString(); });
  connect(group_b_var, &QComboBox::activated, this, [this] { chosen_b_ = group_b_var->currentData().toString(); });
  connect(group_by_var, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) regroup();
  });
  // Another group changes neither the grouping nor the lists, so the work starts at compare.
  for (QComboBox* group : {group_a_var, group_b_var}) {
    connect(group, &QComboBox::currentIndexChanged, this, [this] {
      if (!filling_) compare();
    });
  }
  // The selection decides only which rows are charted; the comparison itself is not made again.
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CompareTab::update_chart);
  // The table holds rates as well as the chart, so both must be made again. No test of filling_ is
  // needed, since this box is not refilled after the constructor.
  connect(rates_var, &QComboBox::currentIndexChanged, this, &CompareTab::compare);
  connect(chart_kind_var, &QComboBox::currentIndexChanged, this, [this] {
    axis_var->setEnabled(chart_kind_var->currentData().toInt() == static_cast<int>(ChartKind::file_rates));
    update_chart();
  });
  connect(axis_var, &QComboBox::currentIndexChanged, this, &CompareTab::update_chart);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, &CompareTab::show_context_menu);
  connect(save_table_button, &QPushButton::clicked, this, &CompareTab::save_table_requested);
  connect(save_chart_button, &QPushButton::clicked, this, &CompareTab::save_chart_requested);
  // The attribute box has to be filled before regroup reads it. With neither files nor counts yet,
  // this gives the tab its empty first state.
  fill_group_by();
  regroup();
}

// Without metadata the groups go back to being folders. The attributes are offered first, because
// regroup divides the files by whichever one is then current.
void CompareTab::set_metadata(std::optional<FileMetadata> metadata, const QString& file_name) {
  metadata_ = std::move(metadata);
  metadata_name_ = file_name;
  fill_group_by();
  regroup();
}

// The attributes come from the metadata and not from the files, so the first box stays and only
// the groups are made anew.
void CompareTab::set_selection(const OrderedMap<std::string, std::string>& files) {
  selection_ = files;
  regroup();
}

// The groups do not depend on the counts, so only the comparison is repeated. counts may be null
// when there is no search; the shared pointer is kept because update_chart reads the files' rates
// from it later.
void CompareTab::set_counts(std::shared_ptr<const SearchSnapshot> counts, std::vector<std::string> labels) {
  counts_ = std::move(counts);
  labels_ = std::move(labels);
  compare();
}

// Concerns only the text above the table, so nothing is compared again.
void CompareTab::set_extra_notice(const QString& notice) {
  extra_notice_ = notice;
  update_notices();
}

// With no rows, compare leaves the corrected counts out of the table.
void CompareTab::set_precision(std::vector<PrecisionRow> rows) {
  precision_ = std::move(rows);
  compare();
}

RateScale CompareTab::rate_scale() const { return static_cast<RateScale>(rates_var->currentData().toInt()); }

void CompareTab::add_sample_actions(QMenu& menu, std::size_t table_row) {
  // Both tests are needed: compare may clear the table's rows while comparisons_ still holds its
  // labels, so an index valid for the labels may belong to no row on screen.
  if (table().rows.empty() || table_row >= comparisons_.labels.size()) return;
  const QString label = QString::fromStdString(comparisons_.labels[table_row]);
  // Goes through group A and then group B; pointers spare a copy of the lists of files.
  for (const auto& [name, files] : {std::pair{&compared_.name_a, &compared_.files_a},
                                    std::pair{&compared_.name_b, &compared_.files_b}}) {
    // A group without files has no lines to sample, so it gets no action.
    if (files->empty()) continue;
    QStringList names;
    for (const std::string& file : *files) names << QString::fromStdString(file);
    // The menu's text takes & for a shortcut; a name may hold one.
    QString text = QStringLiteral("Sample lines of %1 in %2\u2026").arg(label, QString::fromStdString(*name));
    // Done after the label and the group's name are filled in, so that both are covered: "R&D"
    // becomes "R&&D" and is shown as "R&D".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The label and the names are captured by value, since the action runs after this method has
    // gone on and its local variables are out of scope.
    menu.addAction(text, this, [this, label, names] { emit sample_requested(label, names); });
  }
}

void CompareTab::show_context_menu(const QPoint& position) {
  // For a scrolling view the position is relative to the viewport, not to the whole widget; that
  // suits indexAt and is why the viewport maps it to the screen below.
  const QModelIndex index = view->indexAt(position);
  if (!index.isValid()) return;
  QMenu menu(this);
  add_sample_actions(menu, view->report_model().table_row(index.row()));
  // The menu stays empty when the row has no label or neither group has files, and an empty menu
  // is not opened.
  if (!menu.isEmpty()) menu.exec(view->viewport()->mapToGlobal(position));
}

// Offers the attributes of the metadata, or the single item "Folder" without it. It does not
// regroup: the caller must do so afterwards, as the change signal is ignored while filling_ is
// set.
void CompareTab::fill_group_by() {
  filling_ = true;
  std::vector<std::pair<QString, QString>> items;
  if (metadata_) {
    for (const std::string& name : metadata_->attribute_names) {
      items.emplace_back(QString::fromStdString(name), QString::fromStdString(name));
    }
    source_var->setText(QStringLiteral("Metadata: %1").arg(metadata_name_));
  } else {
    items.emplace_back(QStringLiteral("Folder"), QString());
    source_var->setText(QStringLiteral("No metadata file (File menu): groups are the files' folders."));
  }
  // An attribute the user picked stays selected if the new metadata has it too; otherwise the
  // first one is taken.
  refill(group_by_var, items, 0, chosen_group_by_);
  filling_ = false;
}

// Divides the selected files into groups, offers these in both boxes and compares again. A group
// picked earlier stays selected if the new grouping still has it.
void CompareTab::regroup() {
  grouping_failure_.clear();
  // Metadata without attributes leaves the box with no selection; the files are then grouped by
  // folder as if there were no metadata.
  if (metadata_ && group_by_var->currentIndex() >= 0) {
    Result<FileGrouping> grouping =
        group_files_by_attribute(*metadata_, selection_, group_by_var->currentData().toString().toStdString());
    if (grouping) {
      grouping_ = std::move(grouping.value());
    } else {
      // An empty grouping leaves box A without items, so compare shows no rows, and the notice
      // gives the reason.
      grouping_ = {};
      grouping_failure_ = QString::fromStdString(grouping.failure());
    }
  } else {
    grouping_ = group_files_by_folder(selection_);
  }
  filling_ = true;
  std::vector<std::pair<QString, QString>> groups;
  for (const FileGroup& group : grouping_.groups) {
    const std::size_t files = group.file_names.size();
    // The text carries the number of files, as in "news (3 files)", but the data is the bare name,
    // so a pick is found again even when the number changes.
    groups.emplace_back(QStringLiteral("%1 (%2 %3)")
                            .arg(shown_name(group.name))
                            .arg(files)
                            .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files")),
                        QString::fromStdString(group.name));
  }
  refill(group_a_var, groups, 0, chosen_a_);
  // Added after A is filled, so only B offers it. With one group the list now has 2 items and the
  // fallback is 2 - 1 = 1, this item; with no group it is the only item, at 0.
  groups.emplace_back(QStringLiteral("all other files"), QString::fromUtf8(kAllOtherFiles));
  // B starts as the second group, or all other files when there is one group.
  refill(group_b_var, groups, grouping_.groups.size() >= 2 ? 1 : static_cast<int>(groups.size()) - 1, chosen_b_);
  filling_ = false;
  update_notices();
  compare();
}

// Makes the comparison for the two groups chosen and rebuilds the table, its marks and the chart.
// When nothing can be compared the table keeps its columns but loses its rows.
void CompareTab::compare() {
  ComparedGroups groups;
  // A refusal belongs to one pair of groups and must not outlive it.
  comparison_refusal_.clear();
  if (group_a_var->currentIndex() >= 0 && group_b_var->currentIndex() >= 0) {
    Result<ComparedGroups> chosen = compared_groups(grouping_, group_a_var->currentData().toString().toStdString(),
                                                    group_b_var->currentData().toString().toStdString());
    if (chosen) {
      groups = std::move(chosen.value());
    } else {
      // The groups then stay empty and the rows are cleared below, while the notice tells why.
      comparison_refusal_ = QString::fromStdString(chosen.failure());
    }
  }
  update_notices();
  // The names are turned into their display form here, before they go into compared_, so the table
  // and the context menu both say "(no folder)" for an unnamed group. A box without a selection
  // gives an empty name.
  groups.name_a = group_a_var->currentIndex() >= 0 ? shown_name(groups.name_a).toStdString() : "";
  groups.name_b = group_b_var->currentIndex() >= 0 ? shown_name(groups.name_b).toStdString() : "";
  compared_ = groups;
  // Without counts an empty search stands in, so that the columns can still be built.
  comparisons_ = compare_groups_of(counts_ ? *counts_ : no_search(), labels_, groups);
  ReportTable table = comparison_table(comparisons_, groups, {rate_scale(), /*marks_per_test=*/true});
  if (!precision_.empty()) add_corrected_counts(table, comparisons_, groups, precision_);
  // Rows without a search, without groups or after a refusal would suggest a result, so they are
  // removed. comparisons_ is left as it is; code that uses it for a row must look at the table
  // first.
  if (!counts_ || counts_->empty() || grouping_.groups.empty() || !comparison_refusal_.isEmpty()) {
    table.rows.clear();
  }
  // One mark for each comparison, in the order of the labels; the explanation above the table says
  // what a bold row means.
  std::vector<bool> marked;
  for (const GroupComparison& comparison : comparisons_.comparisons) marked.push_back(significant(comparison));
  view->report_model().show_table(std::move(table), std::move(marked));
  QHeaderView* header = view->horizontalHeader();
  header->resizeSection(0, 160);
  for (int column = 1; column < view->report_model().columnCount(); ++column) {
    // The column of labels has a fixed 160; any other is at least 90 wide: a header that needs 70
    // gets 90, one that needs 130 gets 130.
    header->resizeSection(column, std::max(90, header->sectionSizeHint(column)));
  }
  // Called directly because a new table changes the chart even if the selection did not change.
  update_chart();
  // Sent after each comparison, so also when only the rates' scale, the counts or the precision
  // changed and the groups are the same.
  emit groups_changed();
}

void CompareTab::update_chart() {
  ChartData data;
  const ReportTable& shown = table();
  // Rows exist only when compare had counts, so past this point counts_ is not null and may be
  // dereferenced below.
  if (shown.rows.empty()) {
    chart->show_chart({});
    return;
  }
  data.name_a = shown_name(group_a_var->currentData().toString().toStdString()).toStdString();
  data.name_b = shown_name(group_b_var->currentData().toString().toStdString()).toStdString();
  data.kind = static_cast<ChartKind>(chart_kind_var->currentData().toInt());
  data.axis = static_cast<ChartAxis>(axis_var->currentData().toInt());
  data.scale = rate_scale();
  std::vector<std::size_t> rows = view->selected_table_rows();
  // No selection means that all labels are charted, not none.
  if (rows.empty()) {
    for (std::size_t row = 0; row < comparisons_.labels.size(); ++row) rows.push_back(row);
  }
  // The comparisons hold rates per 1,000 words, so a rate of 2.5 has to become 2500 on the scale
  // per million. A missing rate stays missing and is not turned into 0, which would be a real
  // value.
  const auto scaled = [&](std::optional<double> rate) -> std::optional<double> {
    if (!rate) return std::nullopt;
    return *rate * rate_factor(data.scale);
  };
  for (const std::size_t row : rows) {
    // Rows are indexes into the table, which has one row per label in the same order as
    // comparisons_, so they can be used there directly.
    const GroupComparison& comparison = comparisons_.comparisons[row];
    data.bars.push_back({comparisons_.labels[row], scaled(comparison.group_a.per_thousand_words),
                         scaled(comparison.group_b.per_thousand_words)});
    // The rates of single files are worked out only for the chart that shows them.
    // label_file_rates gets the scale itself, so its results do not go through scaled.
    if (data.kind == ChartKind::file_rates) {
      data.files.push_back(label_file_rates(*counts_, comparisons_.labels[row], compared_, data.scale));
    }
  }
  chart->show_chart(std::move(data));
}

// Gathers the notices anew from the stored texts, so it can be called after any of them changes.
// The order is fixed: the caller's notice, a failed grouping, a refused comparison, then remarks
// on the grouping.
void CompareTab::update_notices() {
  QStringList notices;
  if (!extra_notice_.isEmpty()) notices << extra_notice_;
  if (!grouping_failure_.isEmpty()) notices << grouping_failure_;
  if (!comparison_refusal_.isEmpty()) notices << comparison_refusal_;
  // These remarks name the attribute grouped by, so they are left out when the groups are folders.
  if (metadata_) {
    for (const std::string& notice : grouping_notices(grouping_, group_by_var->currentText().toStdString())) {
      notices << QString::fromStdString(notice);
    }
  }
  notices_var->setText(notices.join(QLatin1Char('\n')));
  // Hidden when there is nothing to say, so that an empty label takes no room in the layout.
  notices_var->setVisible(!notices.isEmpty());
}

}  // namespace quorvel
