// The few layout choices every tab shares, so that the tabs line up alike.
// GUI thread only.
#pragma once

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace quorvel {

// A row of controls without margins of its own.
inline QHBoxLayout* row_layout(QWidget* row, int spacing = 10) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

inline QHBoxLayout* group_layout(QGroupBox* group) {
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(10);
  return layout;
}

// A word tab's heading row: its heading in bold on the left, wrapping, and
// a short status on the right.
struct HeadingRow {
  QWidget* row;
  QLabel* heading;
  QLabel* status;
};
inline HeadingRow heading_row(QWidget* parent, const QString& heading_name) {
  auto* row = new QWidget(parent);
  auto* layout = row_layout(row);
  layout->setContentsMargins(5, 0, 5, 0);
  auto* heading = new QLabel(row);
  heading->setObjectName(heading_name);
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  auto* status = new QLabel(row);
  status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(heading, 1);
  layout->addWidget(status);
  return {row, heading, status};
}

// The line of notices a tab shows only while it has something to say:
// selectable, so a file name can be copied from it.
inline QLabel* notices_label(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->hide();
  return label;
}

}  // namespace quorvel
