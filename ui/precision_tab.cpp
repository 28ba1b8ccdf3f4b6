/*
 * Lays out a page of controls above a table and relays between them and the listener; it computes
 * no figures itself. A new breakdown or a press of the button leaves as a signal without
 * arguments, so the listener calls breakdown() to learn the choice and hands the matching rows
 * back through show_table(). The widgets belong to Qt's parent tree and are deleted with the tab.
 */
#include "ui/precision_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

PrecisionTab::PrecisionTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(8);

  auto* controls = new QWidget(this);
  auto* controls_layout = new QHBoxLayout(controls);
  controls_layout->setContentsMargins(5, 0, 5, 0);
  auto* explanation = new QLabel(
      QStringLiteral("Precision is correct / (correct + wrong) over the lines judged, with its Wilson 95% "
                     "interval; unsure lines are counted apart and left out. The corrected count is an "
                     "estimate: the label's count times the precision (and times each bound), as good as "
                     "the sample is representative."),
      controls);
  explanation->setWordWrap(true);
  breakdown_var = new QComboBox(controls);
  // The enum value travels as item data and breakdown() reads it back, so the order and wording of
  // the items can change freely. The first item is the initial choice.
  breakdown_var->addItem(QStringLiteral("By label"), static_cast<int>(PrecisionBreakdown::label));
  breakdown_var->addItem(QStringLiteral("By label and group"), static_cast<int>(PrecisionBreakdown::label_by_group));
  breakdown_var->addItem(QStringLiteral("By label and file"), static_cast<int>(PrecisionBreakdown::label_by_file));
  save_button = new QPushButton(QStringLiteral("Save &table"), controls);
  controls_layout->addWidget(explanation, 1);
  controls_layout->addWidget(breakdown_var);
  controls_layout->addWidget(save_button);

  uncounted_var = new QLabel(this);
  uncounted_var->setObjectName(QStringLiteral("uncounted_var"));
  uncounted_var->setTextFormat(Qt::PlainText);
  uncounted_var->setWordWrap(true);
  uncounted_var->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
  uncounted_var->hide();

  table = new ReportTableView(this);
  layout->addWidget(controls);
  layout->addWidget(uncounted_var);
  layout->addWidget(table, 1);

  // Connected once the items are in: adding the first one moves the index from -1 to 0, which
  // would otherwise already be passed on as breakdown_chosen.
  connect(breakdown_var, &QComboBox::currentIndexChanged, this, &PrecisionTab::breakdown_chosen);
  connect(save_button, &QPushButton::clicked, this, &PrecisionTab::save_requested);
}

PrecisionBreakdown PrecisionTab::breakdown() const {
  return static_cast<PrecisionBreakdown>(breakdown_var->currentData().toInt());
}

void PrecisionTab::show_table(ReportTable report, const QString& uncounted) {
  table->report_model().show_table(std::move(report));
  // The headings say what is an estimate: in full, never cut short.
  table->resizeColumnsToContents();
  uncounted_var->setText(uncounted);
  // A hidden label takes no room in the layout, so the table moves up when there is nothing to
  // report.
  uncounted_var->setVisible(!uncounted.isEmpty());
}

}  // namespace quorvel
