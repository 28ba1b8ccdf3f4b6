// The Compare tab's chart, drawn with QPainter for the widget and for
// saving alike: either the two groups' pooled rates, a pair of bars per
// label, or each file's own rate as a point, group by group, over a box
// from the lower to the upper quartile with the median across it, on a
// linear or logarithmic axis. GUI thread only.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/model/file_rates.h"
#include "core/model/rate_scale.h"

namespace quorvel {

struct ChartBar {
  std::string label;
  std::optional<double> rate_a;  // empty: undefined, no bar
  std::optional<double> rate_b;
};

enum class ChartKind { group_rates, file_rates };
enum class ChartAxis { linear, logarithmic };

struct ChartData {
  std::string name_a;
  std::string name_b;
  std::vector<ChartBar> bars;  // a label each, also for file_rates (its name and order)
  ChartKind kind = ChartKind::group_rates;
  ChartAxis axis = ChartAxis::linear;  // file_rates only: bars always start at 0
  RateScale scale = RateScale::per_thousand_words;
  std::vector<LabelFileRates> files;  // file_rates: one per bar, in order
};

// Where a rate lies on the chart's vertical axis, from 0 (bottom) to 1
// (top). The logarithmic axis runs over whole powers of ten around the
// positive rates, above a narrow band at the bottom for the rates of 0,
// which it could not show otherwise.
class RateAxis {
 public:
  RateAxis(ChartAxis kind, double smallest_positive, double largest);
  double position(double rate) const;
  // The values to draw a grid line and a number at, bottom to top.
  std::vector<double> ticks() const;

 private:
  ChartAxis kind_;
  double bottom_ = 0.0;  // linear: 0; logarithmic: log10 of the lowest power
  double top_ = 1.0;
  double step_ = 1.0;
};

class GroupChart final : public QWidget {
  Q_OBJECT

 public:
  explicit GroupChart(QWidget* parent = nullptr);

  void show_chart(ChartData data);
  const ChartData& chart() const { return data_; }

  void draw(QPainter& painter, QSize size) const;

  QSize sizeHint() const override { return {600, 300}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw_bars(QPainter& painter, const QRect& plot, const RateAxis& axis) const;
  void draw_files(QPainter& painter, const QRect& plot, const RateAxis& axis) const;

  ChartData data_;
};

}  // namespace quorvel
