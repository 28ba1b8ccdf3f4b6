// A bar chart of two groups' rates per 1,000 words, a pair of bars per
// label, drawn with QPainter for the widget and for saving alike. GUI
// thread only.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct ChartBar {
  std::string label;
  std::optional<double> rate_a;  // empty: undefined, no bar
  std::optional<double> rate_b;
};

struct ChartData {
  std::string name_a;
  std::string name_b;
  std::vector<ChartBar> bars;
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
  ChartData data_;
};

}  // namespace quorvel
