/*
 * Draws rates as paired bars or as points over quartile boxes, on the widget or on whatever
 * painter a caller passes. draw finds the range of the rates, builds a RateAxis from it for this
 * one drawing, lays down legend, grid and labels, and leaves the middle to draw_bars or
 * draw_files. All three divide the plot's width into equal slots, one per entry of data_.bars, so
 * a label and its marks share a centre. No layout is kept between paints: show_chart replaces the
 * data and asks for a repaint.
 */
#include "ui/group_chart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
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
// The share of a logarithmic axis's height below its lowest power of ten,
// where the rates of 0 lie.
constexpr double kZeroBand = 0.08;

QColor colour_a() { return QColor(0x2b, 0x6c, 0xb0); }
QColor colour_b() { return QColor(0xe0, 0x8a, 0x2c); }

// A round step for an axis up to top: 1, 2 or 5 times a power of ten.
double axis_step(double top) {
  // top must be above 0, since a logarithm is taken. For 13, rough is 2.6 and power 1, so 1 and 2
  // are too small and the step is 5; for 40, rough is 8, which 5 does not reach either, and the
  // step is 10.
  const double rough = top / kAxisSteps;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10.0 * power;
}

// The smallest positive and the largest rate the chart shows.
std::pair<double, double> rate_range(const ChartData& data) {
  // Stays infinite when no rate is positive; RateAxis tests for that before it takes a logarithm.
  double smallest = std::numeric_limits<double>::infinity();
  double largest = 0.0;
  const auto take = [&](double rate) {
    if (rate > 0) smallest = std::min(smallest, rate);
    largest = std::max(largest, rate);
  };
  if (data.kind == ChartKind::group_rates) {
    for (const ChartBar& bar : data.bars) {
      take(bar.rate_a.value_or(0));
      take(bar.rate_b.value_or(0));
    }
  } else {
    for (const LabelFileRates& label : data.files) {
      for (const GroupRates* group : {&label.group_a, &label.group_b}) {
        for (const FileRate& file : group->files) take(file.rate);
      }
    }
  }
  return {smallest, largest};
}

// Linear ticks are made by adding up steps, and 0.2 added three times gives 0.6000000000000001;
// rounding keeps such tails off the axis.
QString number_text(double value) { return QString::fromStdString(fraction_text(round_decimal(value, 6))); }

}  // namespace

RateAxis::RateAxis(ChartAxis kind, double smallest_positive, double largest) : kind_(kind) {
  if (kind_ == ChartAxis::logarithmic && largest > 0 && std::isfinite(smallest_positive)) {
    bottom_ = std::floor(std::log10(smallest_positive));
    // The ends must be at least one power of ten apart, or position would divide by 0: when all
    // rates are exactly 10, bottom_ is 1 and the rounded-up logarithm is 1 too, so top_ becomes 2.
    top_ = std::max(bottom_ + 1.0, std::ceil(std::log10(largest)));
    return;
  }
  kind_ = ChartAxis::linear;  // nothing positive to put on a logarithmic one
  const double top = largest > 0 ? largest : 1.0;
  step_ = axis_step(top);
  // Rounded up to a whole step so that the highest tick is the top of the axis: for 13 the step is
  // 5 and top_ is 15.
  top_ = std::ceil(top / step_) * step_;
}

double RateAxis::position(double rate) const {
  if (kind_ == ChartAxis::linear) return rate / top_;
  if (rate <= 0) return 0.0;
  // With rates from 3 to 250, bottom_ is 0 and top_ is 3: a rate of 1 would lie at 0.08, 1000 at
  // 1, and 30 at 0.08 + 0.92 * 1.477 / 3, about 0.53.
  return kZeroBand + (1.0 - kZeroBand) * (std::log10(rate) - bottom_) / (top_ - bottom_);
}

std::vector<double> RateAxis::ticks() const {
  std::vector<double> values;
  if (kind_ == ChartAxis::linear) {
    // The half step of slack keeps the last tick when the added steps overshoot top_ by a rounding
    // error.
    for (double value = 0; value <= top_ + step_ / 2; value += step_) values.push_back(value);
  } else {
    values.push_back(0.0);
    for (double power = bottom_; power <= top_ + 0.5; power += 1.0) values.push_back(std::pow(10.0, power));
  }
  return values;
}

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
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The painter may belong to a picture being saved, so it is given the widget's font, the one
  // metrics measures.
  painter.setFont(font());
  const QFontMetrics metrics(font());
  painter.setPen(Qt::black);
  const QString unit = QStringLiteral("matches %1").arg(QString::fromUtf8(rate_scale_text(data_.scale).data()));
  // Must return before the slots are worked out: the slot widths here, in draw_bars and in
  // draw_files divide by the number of bars.
  if (data_.bars.empty()) {
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                     QStringLiteral("Compare two groups to see their rates %1.")
                         .arg(QString::fromUtf8(rate_scale_text(data_.scale).data())));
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
  const QString caption = data_.kind == ChartKind::file_rates
                              ? unit + QStringLiteral(", a point per file; box: quartiles, line: median")
                              : unit;
  painter.drawText(QRect(x, 12, size.width() - x - kRight, 16), Qt::AlignRight | Qt::AlignVCenter, caption);

  const auto [smallest, largest] = rate_range(data_);
  const RateAxis axis(data_.kind == ChartKind::file_rates ? data_.axis : ChartAxis::linear, smallest, largest);
  const QRect plot(kLeft, kTop, std::max(1, size.width() - kLeft - kRight), std::max(1, size.height() - kTop - kBottom));
  const auto y_of = [&](double value) {
    return plot.bottom() - static_cast<int>(std::lround(axis.position(value) * plot.height()));
  };

  // Axis and grid; a logarithmic axis keeps a band below its lowest power
  // of ten for the rates of 0.
  for (const double tick : axis.ticks()) {
    const int y = y_of(tick);
    painter.setPen(QColor(0xdd, 0xdd, 0xdd));
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, number_text(tick));
  }
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());

  if (data_.kind == ChartKind::file_rates) {
    draw_files(painter, plot, axis);
  } else {
    draw_bars(painter, plot, axis);
  }

  // The labels under their slots.
  const double slot = static_cast<double>(plot.width()) / static_cast<double>(data_.bars.size());
  painter.setPen(Qt::black);
  for (std::size_t i = 0; i < data_.bars.size(); ++i) {
    // Example: a width of 600 leaves 510 for the plot, so three labels get slots of 170 with
    // centres at 155, 325 and 495.
    const int centre = plot.left() + static_cast<int>(slot * (static_cast<double>(i) + 0.5));
    const QRect label_rect(centre - static_cast<int>(slot / 2), plot.bottom() + 4, static_cast<int>(slot), kBottom - 8);
    painter.drawText(label_rect, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(QString::fromStdString(data_.bars[i].label), Qt::ElideRight,
                                        label_rect.width()));
  }
}

void GroupChart::draw_bars(QPainter& painter, const QRect& plot, const RateAxis& axis) const {
  // A pair of bars per label, a gap between pairs.
  const double slot = static_cast<double>(plot.width()) / static_cast<double>(data_.bars.size());
  constexpr int kWidestBar = 56;  // a few labels make a chart, not a wall
  // A slot of 170 would give 59 pixels and is held to 56; very narrow slots still get one pixel.
  const int bar_width = std::clamp(static_cast<int>(slot * 0.35), 1, kWidestBar);
  for (std::size_t i = 0; i < data_.bars.size(); ++i) {
    const ChartBar& bar = data_.bars[i];
    const int centre = plot.left() + static_cast<int>(slot * (static_cast<double>(i) + 0.5));
    for (const auto& [rate, colour, left] : {std::tuple{bar.rate_a, colour_a(), centre - bar_width},
                                             std::tuple{bar.rate_b, colour_b(), centre}}) {
      if (!rate) continue;
      const int y = plot.bottom() - static_cast<int>(std::lround(axis.position(*rate) * plot.height()));
      painter.fillRect(QRect(left, y, bar_width, plot.bottom() - y), colour);
    }
  }
}

void GroupChart::draw_files(QPainter& painter, const QRect& plot, const RateAxis& axis) const {
  const auto y_of = [&](double value) {
    return plot.bottom() - static_cast<int>(std::lround(axis.position(value) * plot.height()));
  };
  const double slot = static_cast<double>(plot.width()) / static_cast<double>(data_.bars.size());
  constexpr int kWidestStrip = 60;
  const int strip = std::clamp(static_cast<int>(slot * 0.38), 6, kWidestStrip);
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (std::size_t i = 0; i < data_.files.size() && i < data_.bars.size(); ++i) {
    const LabelFileRates& label = data_.files[i];
    const int centre = plot.left() + static_cast<int>(slot * (static_cast<double>(i) + 0.5));
    for (const auto& [group, colour, left] : {std::tuple{&label.group_a, colour_a(), centre - strip - 2},
                                              std::tuple{&label.group_b, colour_b(), centre + 2}}) {
      if (group->spread) {
        const int upper = y_of(group->spread->upper);
        const int lower = y_of(group->spread->lower);
        QColor fill = colour;
        fill.setAlpha(40);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(fill);
        // y grows downwards, so the upper quartile has the smaller y; equal quartiles still give a
        // box one pixel high.
        painter.drawRect(QRect(left, upper, strip, std::max(1, lower - upper)));
        painter.setPen(QPen(colour.darker(140), 3));
        const int median = y_of(group->spread->median);
        painter.drawLine(left, median, left + strip, median);
      }
      // The points spread across the strip in a fixed pattern, so that files
      // of equal rates stay apart and a redraw does not move them.
      painter.setPen(QPen(colour.darker(160), 1));
      painter.setBrush(colour);
      for (std::size_t f = 0; f < group->files.size(); ++f) {
        // 7 and 11 share no factor, so the first eleven files take eleven different steps: 0, 7,
        // 3, 10, 6 and so on. In a strip of 60, step 7 is 37 pixels and step 10 is 54, which ends
        // the last dot at the strip's edge; in the narrowest strip, 6, the offsets are all 0.
        const int offset = static_cast<int>((f * 7) % 11) * (strip - 6) / 10;
        painter.drawEllipse(QPoint(left + 3 + offset, y_of(group->files[f].rate)), 3, 3);
      }
    }
  }
  // draw goes on to write the labels with this painter, so the brush and antialiasing are put
  // back.
  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace quorvel
