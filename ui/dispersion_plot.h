// The dispersion plot of one label: a strip per file, in the statistics
// table's file order, with a tick where each match starts (as a share of the
// file's length in code points) and the file's count and rate per 1,000
// words beside it. A million ticks draw at once: they are binned to pixel
// columns once per width, and a paint only walks the bins. Where matches
// crowd, a column holds many; its tick is the darker the more it holds, so
// a dense file still shows where it is densest. A click on a tick asks for
// that match's concordance line. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/search/search_snapshot.h"

namespace quorvel {

struct PlotStrip {
  std::string file_name;
  std::shared_ptr<const SpanList> spans;  // null: no match
  std::size_t length = 0;                 // the text's code points
  std::uint64_t count = 0;
  std::string per_thousand_words;  // as the Ratio mode writes it; empty for a file of no words
};

struct PlotData {
  std::string label;
  std::vector<PlotStrip> strips;
};

// The plot of label over the snapshot's files.
PlotData dispersion_plot_data(const SearchSnapshot& snapshot, const std::string& label);
// The same over files (a snapshot's, their spans found again where the
// search let them go).
PlotData dispersion_plot_data(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                              const std::string& label);

class DispersionPlot final : public QWidget {
  Q_OBJECT

 public:
  explicit DispersionPlot(QWidget* parent = nullptr);

  void show_plot(PlotData data);
  const PlotData& plot() const { return data_; }
  bool empty() const { return data_.strips.empty(); }

  // Draws the whole plot at size, for the widget and for saving alike.
  void draw(QPainter& painter, QSize size, const QRect& clip);

  // The size a saved picture gets: the widget's width, every strip's height.
  QSize picture_size() const;

  // The strip and match a point falls on (within a few pixels of a tick).
  struct Hit {
    int strip = -1;
    std::uint32_t line = 0;
  };
  Hit hit_at(QPoint point);

  QSize sizeHint() const override;

 signals:
  // A click on a tick: the match's index in its file's span list, which is
  // its line in the concordance of that file and label in stored order.
  void tick_clicked(const QString& file_name, const QString& label, quint32 line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Per strip and pixel column: the first match there (stored order), or
  // kNoMatch, and how many matches the column holds. Rebuilt only when the
  // strips' width changes.
  static constexpr std::uint32_t kNoMatch = UINT32_MAX;
  struct StripBins {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
  };
  void ensure_bins(int width);
  QRect strip_rect(int strip, QSize size) const;
  int tick_width(QSize size) const;

  PlotData data_;
  std::vector<QString> figures_;  // "5,725 matches · 13.014 per 1,000", per strip
  int name_width_ = 0;            // of the widest file name, within bounds
  int figures_width_ = 0;         // of the widest figures
  int bins_width_ = -1;
  std::vector<StripBins> bins_;
  std::uint32_t fullest_column_ = 0;  // the most matches any column holds
};

}  // namespace quorvel
