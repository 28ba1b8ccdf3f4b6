// A chart of keywords' log ratios: a horizontal bar per keyword from a zero
// line, those more frequent in the target to the right in one colour, those
// less frequent to the left in another; drawn with QPainter for the widget
// and for saving alike. GUI thread only.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace quorvel {

struct KeywordBar {
  std::string type;
  double log_ratio = 0.0;
};

struct KeywordChartData {
  std::string target_name;
  std::string reference_name;
  std::vector<KeywordBar> bars;  // top to bottom
};

class KeywordChart final : public QWidget {
  Q_OBJECT

 public:
  explicit KeywordChart(QWidget* parent = nullptr);

  void show_chart(KeywordChartData data);
  const KeywordChartData& chart() const { return data_; }

  // The size that gives every bar room for its label, at least minimum.
  QSize picture_size(QSize minimum) const;
  void draw(QPainter& painter, QSize size) const;

  QSize sizeHint() const override { return {600, 300}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KeywordChartData data_;
};

}  // namespace quorvel
