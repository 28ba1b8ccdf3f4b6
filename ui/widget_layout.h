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
