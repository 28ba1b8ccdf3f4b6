#include "ui/dispersion_plot.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "core/model/display_values.h"
#include "frontend/window_texts.h"

namespace quorvel {

namespace {

constexpr int kTitleHeight = 30;
constexpr int kStripHeight = 24;
constexpr int kTickInset = 4;      // space above and below the ticks within a strip
constexpr int kNameWidth = 180;    // file names, left of the strips
constexpr int kFiguresWidth = 190;  // count and rate, right of the strips
constexpr int kMargin = 8;
constexpr int kClickSlop = 3;  // pixels either side of a tick that still hit it

QColor tick_colour() { return QColor(0x1f, 0x4e, 0x8c); }

}  // namespace

PlotData dispersion_plot_data(const AnalysisState& state, const std::string& label) {
  PlotData data{label, {}};
  for (const auto& [file_name, counts] : state.results) {
    PlotStrip strip;
    strip.file_name = file_name;
    const std::uint64_t* count = counts.find(label);
    strip.count = count != nullptr ? *count : 0;
    if (auto spans = state.match_positions.find(file_name); spans != state.match_positions.end()) {
      if (const auto* list = spans->second.find(label)) strip.spans = *list;
    }
    if (auto text = state.corpus_texts.find(file_name); text != state.corpus_texts.end() && text->second) {
      strip.length = text->second->length();
    }
    const auto words = state.word_counts.find(file_name);
    if (words != state.word_counts.end() && words->second > 0) {
      strip.per_thousand_words =
          fraction_text(round_decimal(static_cast<double>(strip.count) / static_cast<double>(words->second) * 1000, 3));
    }
    data.strips.push_back(std::move(strip));
  }
  return data;
}

DispersionPlot::DispersionPlot(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(kTitleHeight + kStripHeight + kMargin);
}

void DispersionPlot::show_plot(PlotData data) {
  data_ = std::move(data);
  bins_width_ = -1;
  bins_.clear();
  // Every strip gets its height; a scroll area around the plot scrolls them.
  setMinimumHeight(sizeHint().height());
  updateGeometry();
  update();
}

QSize DispersionPlot::sizeHint() const {
  return {kNameWidth + kFiguresWidth + 400,
          kTitleHeight + static_cast<int>(data_.strips.size()) * kStripHeight + kMargin};
}

QSize DispersionPlot::picture_size() const { return {std::max(width(), 800), sizeHint().height()}; }

int DispersionPlot::tick_width(QSize size) const {
  return std::max(1, size.width() - kNameWidth - kFiguresWidth - 2 * kMargin);
}

QRect DispersionPlot::strip_rect(int strip, QSize size) const {
  return {kMargin + kNameWidth, kTitleHeight + strip * kStripHeight, tick_width(size), kStripHeight};
}

void DispersionPlot::ensure_bins(int width) {
  if (width == bins_width_) return;
  bins_width_ = width;
  bins_.assign(data_.strips.size(), {});
  for (std::size_t s = 0; s < data_.strips.size(); ++s) {
    const PlotStrip& strip = data_.strips[s];
    if (!strip.spans || strip.spans->empty() || strip.length == 0) continue;
    std::vector<std::uint32_t>& bins = bins_[s];
    bins.assign(static_cast<std::size_t>(width), kNoMatch);
    const auto columns = static_cast<std::uint64_t>(width);
    const SpanList& spans = *strip.spans;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      // A match at the very end of the text still lands in the last column.
      const std::uint64_t column = std::min<std::uint64_t>(spans[i].start * columns / strip.length, columns - 1);
      std::uint32_t& first = bins[column];
      if (first == kNoMatch) first = static_cast<std::uint32_t>(i);
    }
  }
}

void DispersionPlot::draw(QPainter& painter, QSize size, const QRect& clip) {
  painter.fillRect(clip, palette().base());
  painter.setPen(palette().text().color());
  QFont title_font = font();
  title_font.setBold(true);
  painter.setFont(title_font);
  if (data_.strips.empty()) {
    painter.drawText(QRect(kMargin, 0, size.width() - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Choose a label in the table and click Plot."));
    return;
  }
  painter.drawText(QRect(kMargin, 0, size.width() - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Dispersion of %1 over %2 files")
                       .arg(QString::fromStdString(data_.label))
                       .arg(data_.strips.size()));
  painter.setFont(font());

  const int width = tick_width(size);
  ensure_bins(width);
  const int first = std::max(0, (clip.top() - kTitleHeight) / kStripHeight);
  const int last = std::min(static_cast<int>(data_.strips.size()) - 1, (clip.bottom() - kTitleHeight) / kStripHeight);
  const QFontMetrics metrics(font());
  std::vector<QLine> ticks;
  for (int s = first; s <= last; ++s) {
    const PlotStrip& strip = data_.strips[static_cast<std::size_t>(s)];
    const QRect rect = strip_rect(s, size);
    const QRect name_rect(kMargin, rect.top(), kNameWidth - kMargin, rect.height());
    painter.setPen(palette().text().color());
    painter.drawText(name_rect, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(strip.file_name), Qt::ElideMiddle, name_rect.width()));
    QString figures = QStringLiteral("%1 matches").arg(QString::fromStdString(group_thousands(strip.count)));
    if (!strip.per_thousand_words.empty()) {
      figures += QStringLiteral(" · %1 per 1,000").arg(QString::fromStdString(strip.per_thousand_words));
    }
    painter.drawText(QRect(rect.right() + kMargin, rect.top(), kFiguresWidth - kMargin, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, figures);

    const QRect track = rect.adjusted(0, kTickInset, 0, -kTickInset);
    painter.fillRect(track, QColor(0xf0, 0xf0, 0xf0));
    painter.setPen(QColor(0xb0, 0xb0, 0xb0));
    painter.drawRect(track.adjusted(0, 0, -1, -1));
    ticks.clear();
    const std::vector<std::uint32_t>& bins = bins_[static_cast<std::size_t>(s)];
    for (std::size_t column = 0; column < bins.size(); ++column) {
      if (bins[column] == kNoMatch) continue;
      const int x = track.left() + static_cast<int>(column);
      ticks.emplace_back(x, track.top() + 1, x, track.bottom() - 1);
    }
    painter.setPen(tick_colour());
    if (!ticks.empty()) painter.drawLines(ticks.data(), static_cast<int>(ticks.size()));
  }
}

void DispersionPlot::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  draw(painter, size(), event->rect());
}

DispersionPlot::Hit DispersionPlot::hit_at(QPoint point) {
  if (point.y() < kTitleHeight) return {};
  const int strip = (point.y() - kTitleHeight) / kStripHeight;
  if (strip >= static_cast<int>(data_.strips.size())) return {};
  const int width = tick_width(size());
  ensure_bins(width);
  const std::vector<std::uint32_t>& bins = bins_[static_cast<std::size_t>(strip)];
  const int column = point.x() - strip_rect(strip, size()).left();
  // The nearest tick within reach, the one under the pointer first.
  for (int distance = 0; distance <= kClickSlop; ++distance) {
    for (const int candidate : {column - distance, column + distance}) {
      if (candidate < 0 || candidate >= static_cast<int>(bins.size())) continue;
      if (bins[static_cast<std::size_t>(candidate)] != kNoMatch) {
        return {strip, bins[static_cast<std::size_t>(candidate)]};
      }
    }
  }
  return {};
}

void DispersionPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const Hit hit = hit_at(event->position().toPoint());
  if (hit.strip < 0) return;
  emit tick_clicked(QString::fromStdString(data_.strips[static_cast<std::size_t>(hit.strip)].file_name),
                    QString::fromStdString(data_.label), hit.line);
}

}  // namespace quorvel
