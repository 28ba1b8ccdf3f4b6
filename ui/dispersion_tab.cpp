/*
 * Builds the tab, hands new tables and plot data to its two views, and reports what the user asks
 * for as signals. The Plot button, a double-click and a row's context menu all turn a row into its
 * label through label_at and emit that text. The answer comes in from outside, through show_table
 * and show_plot. The Qt parents given here own the widgets.
 */
#include "ui/dispersion_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace quorvel {

DispersionTab::DispersionTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);

  auto* controls = new QWidget(this);
  auto* controls_layout = new QHBoxLayout(controls);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* explanation = new QLabel(
      QStringLiteral("DP: 0 when a label spreads over the files as their sizes predict, near 1 when it sits in "
                     "one small file. DPNORM scales DP to its largest possible value."),
      controls);
  explanation->setWordWrap(true);
  plot_button = new QPushButton(QStringLiteral("&Plot"), controls);
  plot_button->setToolTip(QStringLiteral("Plot the selected label over the files (or double-click its row)"));
  save_table_button = new QPushButton(QStringLiteral("Save &table"), controls);
  save_table_button->setToolTip(QStringLiteral("Save the dispersion table"));
  save_plot_button = new QPushButton(QStringLiteral("Save p&lot"), controls);
  save_plot_button->setToolTip(QStringLiteral("Save the plot as a PNG image or an SVG file"));
  controls_layout->addWidget(explanation, 1);
  controls_layout->addWidget(plot_button);
  controls_layout->addWidget(save_table_button);
  controls_layout->addWidget(save_plot_button);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  table = new ReportTableView(splitter);
  auto* scroll = new QScrollArea(splitter);
  // Resizable and without a horizontal bar, the plot takes the viewport's width; a plot taller
  // than the viewport scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  plot = new DispersionPlot(scroll);
  scroll->setWidget(plot);
  splitter->addWidget(table);
  splitter->addWidget(scroll);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({220, 480});  // the plot is what one reads

  layout->addWidget(controls);
  layout->addWidget(splitter, 1);

  connect(plot_button, &QPushButton::clicked, this, &DispersionTab::request_plot_of_current_row);
  // The slot takes no index: the double-click has already made its row the current one, which is
  // the row the Plot button uses too.
  connect(table, &QAbstractItemView::doubleClicked, this, &DispersionTab::request_plot_of_current_row);
  connect(save_table_button, &QPushButton::clicked, this, &DispersionTab::save_table_requested);
  connect(save_plot_button, &QPushButton::clicked, this, &DispersionTab::save_plot_requested);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    const QModelIndex index = table->indexAt(position);
    if (!index.isValid()) return;
    const QString label = label_at(index);
    QMenu menu(table);
    menu.addAction(QStringLiteral("Plot dispersion of %1").arg(label), this, [this, label] { emit plot_requested(label); });
    menu.addAction(QStringLiteral("Collocates of %1").arg(label), this, [this, label] { emit collocates_requested(label); });
    // A scroll area reports the menu position in viewport coordinates, so it is the viewport that
    // maps it to the screen.
    menu.exec(table->viewport()->mapToGlobal(position));
  });
}

QString DispersionTab::label_at(const QModelIndex& index) const {
  // index.row() counts rows as the view shows them; table_row turns it into a row of the stored
  // table, whose column 0 is the label. The index must be valid, as both callers check.
  const ReportTableModel& model = table->report_model();
  return QString::fromStdString(cell_text(model.table().rows[model.table_row(index.row())][0]));
}

void DispersionTab::show_table(ReportTable new_table) {
  table->report_model().show_table(std::move(new_table));
  QHeaderView* header = table->horizontalHeader();
  header->resizeSection(0, 180);
  // The column count is asked for after the new table is in the model, so a table with more or
  // fewer columns is covered.
  for (int column = 1; column < table->report_model().columnCount(); ++column) header->resizeSection(column, 130);
}

void DispersionTab::show_plot(PlotData data) { plot->show_plot(std::move(data)); }

void DispersionTab::request_plot_of_current_row() {
  const QModelIndex current = table->currentIndex();
  if (!current.isValid()) return;
  emit plot_requested(label_at(current));
}

}  // namespace quorvel
