/*
 * Builds a form from a SampleQuestion and reads the answer back out of the widgets. Nothing is
 * stored in between: answer() takes whatever the fields hold when it is called, and does so after
 * Cancel too, so the caller must look at the dialog's result first.
 */
#include "ui/sample_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int kLargestSample = 100000;  // more than anyone judges by hand

}  // namespace

SampleDialog::SampleDialog(const SampleQuestion& question, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Sample lines"));
  auto* layout = new QVBoxLayout(this);
  auto* what = new QLabel(question.what, this);
  what->setTextFormat(Qt::PlainText);
  what->setWordWrap(true);
  layout->addWidget(what);

  auto* form = new QFormLayout();
  size_var = new QSpinBox(this);
  // The range comes before the value because a spin box clamps to its current range, which ends at
  // 99 by default.
  size_var->setRange(1, kLargestSample);
  // The minimum is taken in 64 bits, before the cast, so a huge size cannot wrap: 250000 becomes
  // 100000. A size of 0 is raised to 1 by the range.
  size_var->setValue(static_cast<int>(std::min<std::uint64_t>(question.size, kLargestSample)));
  form->addRow(QStringLiteral("&Lines:"), size_var);

  auto* seed_row = new QWidget(this);
  auto* seed_layout = new QHBoxLayout(seed_row);
  seed_layout->setContentsMargins(0, 0, 0, 0);
  seed_var = new QLineEdit(QString::number(question.seed), seed_row);
  // Nineteen digits is the longest run that always fits 64 unsigned bits, as the maximum,
  // 18446744073709551615, has twenty.
  seed_var->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,19}")), seed_var));
  seed_var->setToolTip(QStringLiteral("The same seed draws the same lines again from the same search"));
  auto* fresh = new QPushButton(QStringLiteral("&New seed"), seed_row);
  connect(fresh, &QPushButton::clicked, this, [this] { seed_var->setText(QString::number(fresh_sample_seed())); });
  seed_layout->addWidget(seed_var, 1);
  seed_layout->addWidget(fresh);
  form->addRow(QStringLiteral("&Seed:"), seed_row);

  strata_var = new QComboBox(this);
  strata_var->addItem(QStringLiteral("Not stratified"), static_cast<int>(SampleStrata::none));
  strata_var->addItem(QStringLiteral("By file (in proportion to each file's lines)"),
                      static_cast<int>(SampleStrata::file));
  if (question.groups_available) {
    strata_var->addItem(QStringLiteral("By group (in proportion to each group's lines)"),
                        static_cast<int>(SampleStrata::group));
  }
  // findData gives -1 when the question asks for groups but that item was not added; max turns
  // this into index 0, "Not stratified".
  strata_var->setCurrentIndex(std::max(0, strata_var->findData(static_cast<int>(question.strata))));
  form->addRow(QStringLiteral("S&tratified:"), strata_var);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Draw"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

SampleAnswer SampleDialog::answer() const {
  // An emptied seed field reads as 0, which is what toULongLong returns for text that is not a
  // number.
  return {static_cast<std::uint64_t>(size_var->value()), seed_var->text().toULongLong(),
          static_cast<SampleStrata>(strata_var->currentData().toInt())};
}

}  // namespace quorvel
