// The few layout choices every tab shares, so that the tabs line up alike.
// GUI thread only.
#pragma once

#include <QGroupBox>
#include <QHBoxLayout>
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

}  // namespace quorvel
