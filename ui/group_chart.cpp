/*
 * Draws the chart from the stored data onto whatever painter and size it is given, so the widget
 * and a saved picture share one path. The largest rate sets a rounded axis, and grid lines and
 * bars then use the same value-to-pixel mapping. Each label gets an equal slot of the width, with
 * its two bars meeting at the slot's centre.
 */
#include "ui/group_chart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "core/model/display_values.h"

namespace quorvel {

namespace {

constexpr int kLeft = 70;     // the axis's numbers
constexpr int kRight = 20;
constexpr int kTop = 36;      // the legend
constexpr int kBottom = 48;   // the labels
constexpr int kAxisSteps = 5;

QColor colour_a() { return QColor(0x2b, 0x6c, 0xb0); }
QColor colour_b() { return QColor(0xe0, 0x8a, 0x2c); }

// A round step for an axis up to top: 1, 2 or 5 times a power of ten.
double axis_step(double top) {
  // top must be above zero, or the logarithm has no finite value; draw() sees to that. For top 12,
  // rough is 2.4 and power 1, so 1 and 2 are too small and the step is 5. For top 35, rough is 7
  // and the step is 10.
  const double rough = top / kAxisSteps;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10.0 * power;
}

}  // namespace

GroupChart::GroupChart(QWidget* parent) : QWidget(parent) { setMinimumHeight(200); }

void GroupChart::show_chart(ChartData data) {
  data_ = std::move(data);
  update();
}

void GroupChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, size());
}

void GroupChart::draw(QPainter& painter, QSize size) const {
  // White and black are fixed rather than taken from the palette, so a saved picture does not
  // depend on the desktop's theme.
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  painter.setPen(Qt::black);
  // Returning here also keeps the slot width below from being divided by zero bars.
  if (data_.bars.empty()) {
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                     QStringLiteral("Compare two groups to see their rates per 1,000 words."));
    return;
  }

  // Legend.
  int x = kLeft;
  for (const auto& [name, colour] : {std::pair{&data_.name_a, colour_a()}, std::pair{&data_.name_b, colour_b()}}) {
    painter.fillRect(QRect(x, 12, 14, 14), colour);
    const QString text = QString::fromStdString(*name);
    painter.drawText(QPoint(x + 20, 12 + metrics.ascent()), text);
    x += 20 + metrics.horizontalAdvance(text) + 24;
  }
  painter.drawText(QRect(x, 12, size.width() - x - kRight, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("matches per 1,000 words"));

  double top = 0;
  for (const ChartBar& bar : data_.bars) top = std::max({top, bar.rate_a.value_or(0), bar.rate_b.value_or(0)});
  // When every rate is zero or undefined, the axis still runs from 0 to 1.
  if (top <= 0) top = 1;
  const double step = axis_step(top);
  const double axis_top = std::ceil(top / step) * step;
  const QRect plot(kLeft, kTop, std::max(1, size.width() - kLeft - kRight), std::max(1, size.height() - kTop - kBottom));
  // Pixels grow downwards, so a value is taken off the bottom edge. At 600 by 300 the plot is 216
  // high: 7.5 on an axis up to 15 lies 108 pixels above the bottom.
  const auto y_of = [&](double value) { return plot.bottom() - static_cast<int>(std::lround(value / axis_top * plot.height())); };

  // Axis and grid.
  for (double value = 0; value <= axis_top + step / 2; value += step) {
    const int y = y_of(value);
    painter.setPen(QColor(0xdd, 0xdd, 0xdd));
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(fraction_text(round_decimal(value, 6))));
  }
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());

  // A pair of bars per label, a gap between pairs.
  const double slot = static_cast<double>(plot.width()) / static_cast<double>(data_.bars.size());
  constexpr int kWidestBar = 56;  // a few labels make a chart, not a wall
  // Two bars at 35% each leave about 30% of the slot as a gap. A plot 510 wide with 6 labels has
  // slots of 85 and bars of 29; with 2 labels the cap of 56 applies.
  const int bar_width = std::clamp(static_cast<int>(slot * 0.35), 1, kWidestBar);
  for (std::size_t i = 0; i < data_.bars.size(); ++i) {
    const ChartBar& bar = data_.bars[i];
    const int centre = plot.left() + static_cast<int>(slot * (static_cast<double>(i) + 0.5));
    for (const auto& [rate, colour, left] : {std::tuple{bar.rate_a, colour_a(), centre - bar_width},
                                             std::tuple{bar.rate_b, colour_b(), centre}}) {
      // An undefined rate leaves its half of the pair empty; the other bar keeps its side.
      if (!rate) continue;
      const int y = y_of(*rate);
      painter.fillRect(QRect(left, y, bar_width, plot.bottom() - y), colour);
    }
    painter.setPen(Qt::black);
    const QRect label_rect(centre - static_cast<int>(slot / 2), plot.bottom() + 4, static_cast<int>(slot), kBottom - 8);
    painter.drawText(label_rect, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(QString::fromStdString(bar.label), Qt::ElideRight, label_rect.width()));
  }
}

}  // namespace quorvel
