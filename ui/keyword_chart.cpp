/*
 * Draws log ratios as horizontal bars on either side of a zero line. show_chart replaces the
 * stored data, fits the widget's minimum height to the number of rows and asks for a repaint,
 * which reaches draw through paintEvent with the widget's current size. draw works only from the
 * data, the font and the size it is given, so it can fill another painter too, and picture_size
 * supplies a size in which the rows do not crowd each other.
 */
#include "ui/keyword_chart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/model/display_values.h"

namespace quorvel {

namespace {

constexpr int kMargin = 12;
constexpr int kTop = 40;      // the legend
constexpr int kBottom = 36;   // the axis's numbers
constexpr int kGap = 8;       // between a label and its bar
constexpr int kWidestLabel = 220;
constexpr int kBarHeightCap = 22;  // a few keywords make a chart, not slabs

QColor colour_higher() { return QColor(0x2b, 0x6c, 0xb0); }
QColor colour_lower() { return QColor(0xe0, 0x8a, 0x2c); }

QString shown_ratio(double value) { return QString::fromStdString(fraction_text(round_decimal(value, 2))); }

}  // namespace

KeywordChart::KeywordChart(QWidget* parent) : QWidget(parent) { setMinimumHeight(200); }

void KeywordChart::show_chart(KeywordChartData data) {
  data_ = std::move(data);
  // Every bar keeps room for its label: a long list scrolls.
  setMinimumHeight(std::max(200, picture_size({0, 0}).height()));
  update();
}

void KeywordChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, size());
}

// A row takes the font's height plus 6 pixels: with a 16-pixel font, 30 bars need 40 + 36 + 30 *
// 22 = 736. show_chart takes only the height from here, so the floor of 800 does not bind the
// widget's width.
QSize KeywordChart::picture_size(QSize minimum) const {
  const QFontMetrics metrics(font());
  const int rows = static_cast<int>(data_.bars.size());
  return {std::max(minimum.width(), 800), std::max(minimum.height(), kTop + kBottom + rows * (metrics.height() + 6))};
}

void KeywordChart::draw(QPainter& painter, QSize size) const {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  painter.setPen(Qt::black);
  // Returning here also keeps the slot height below from being divided by a count of zero.
  if (data_.bars.empty()) {
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("The top keywords' log ratios show here once there are keywords."));
    return;
  }

  // Legend: what the two colours mean.
  int x = kMargin;
  const QString target = QString::fromStdString(data_.target_name);
  const QString reference = QString::fromStdString(data_.reference_name);
  // The two-argument arg fills both places in one pass, so a name that itself contains %2 is shown
  // as it is.
  const QString higher = QStringLiteral("+ more frequent in %1 than in %2").arg(target, reference);
  const QString lower = QStringLiteral("\u2212 less frequent in %1 than in %2").arg(target, reference);
  for (const auto& [text, colour] : {std::pair{higher, colour_higher()}, std::pair{lower, colour_lower()}}) {
    painter.fillRect(QRect(x, 12, 14, 14), colour);
    painter.drawText(QPoint(x + 20, 12 + metrics.ascent()), text);
    x += 20 + metrics.horizontalAdvance(text) + 24;
  }

  int label_width = 0;
  for (const KeywordBar& bar : data_.bars) {
    label_width = std::max(label_width, metrics.horizontalAdvance(QString::fromStdString(bar.type)));
  }
  // A little room to spare: a label measured to the pixel may still elide.
  label_width = std::min(label_width + 6, kWidestLabel);
  double widest = 0;
  for (const KeywordBar& bar : data_.bars) widest = std::max(widest, std::abs(bar.log_ratio));
  // When every ratio is 0, a scale of 1 keeps x_of from dividing by zero; the bars then have no
  // width.
  if (widest <= 0) widest = 1;
  const QRect plot(kMargin + label_width + kGap, kTop, std::max(1, size.width() - 2 * kMargin - label_width - kGap),
                   std::max(1, size.height() - kTop - kBottom));
  const int zero = plot.left() + plot.width() / 2;
  const double half = plot.width() / 2.0;
  // At 800 pixels wide with a label column of 100, the plot starts at 120 and is 668 wide, so zero
  // is 454; with widest at 4, a ratio of -2 lands at 454 - 167 = 287.
  const auto x_of = [&](double value) { return zero + static_cast<int>(std::lround(value / widest * half)); };

  // The zero line and the two ends of the scale.
  painter.setPen(QColor(0xdd, 0xdd, 0xdd));
  for (const double value : {-widest, -widest / 2, widest / 2, widest}) {
    painter.drawLine(x_of(value), plot.top(), x_of(value), plot.bottom());
  }
  painter.setPen(Qt::black);
  painter.drawLine(zero, plot.top(), zero, plot.bottom());
  for (const double value : {-widest, 0.0, widest}) {
    painter.drawText(QRect(x_of(value) - 40, plot.bottom() + 4, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     shown_ratio(value));
  }
  painter.drawText(QRect(plot.left(), plot.bottom() + 4 + metrics.height(), plot.width(), metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("log ratio (log\u2082 of the rates' ratio)"));

  const double slot = static_cast<double>(plot.height()) / static_cast<double>(data_.bars.size());
  // A plot 224 pixels high with 20 bars gives slots of 11.2 and bars of 7; with 5 bars, 70% of
  // 44.8 is 31, cut to 22.
  const int bar_height = std::clamp(static_cast<int>(slot * 0.7), 1, kBarHeightCap);
  for (std::size_t i = 0; i < data_.bars.size(); ++i) {
    const KeywordBar& bar = data_.bars[i];
    const int centre = plot.top() + static_cast<int>(slot * (static_cast<double>(i) + 0.5));
    const int end = x_of(bar.log_ratio);
    // A negative bar starts at its own end and runs up to zero, which keeps the width from going
    // negative on either side.
    const QRect rect = bar.log_ratio >= 0 ? QRect(zero, centre - bar_height / 2, end - zero, bar_height)
                                          : QRect(end, centre - bar_height / 2, zero - end, bar_height);
    painter.fillRect(rect, bar.log_ratio >= 0 ? colour_higher() : colour_lower());
    painter.setPen(Qt::black);
    const QRect label_rect(kMargin, centre - metrics.height() / 2, label_width, metrics.height());
    painter.drawText(label_rect, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(bar.type), Qt::ElideRight, label_width));
  }
}

}  // namespace quorvel
