/*
 * Draws one strip per file with a tick wherever a label's matches fall, and turns a click on a
 * tick into a signal naming the file, the label and the match. dispersion_plot_data gathers the
 * strips from search results, and show_plot takes them over, measures their texts and drops the
 * old bins. Painting and clicking both go through ensure_bins, which reduces the spans to one
 * count and one first match per pixel column. They also share tick_width and strip_rect, so a
 * change to that geometry must keep what is drawn and what is hit in step.
 */
#include "ui/dispersion_plot.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/model/dispersion_table.h"
#include "frontend/window_texts.h"

namespace quorvel {

namespace {

constexpr int kTitleHeight = 30;
constexpr int kStripHeight = 24;
constexpr int kTickInset = 4;      // space above and below the ticks within a strip
constexpr int kMinimumNameWidth = 80;  // file names, left of the strips
constexpr int kMaximumNameWidth = 260;  // longer names are elided in the middle
constexpr int kMargin = 8;
constexpr int kClickSlop = 3;  // pixels either side of a tick that still hit it
constexpr int kShades = 8;     // tick shades, lightest (one match) to darkest (the fullest column)

// Shade 1..kShades of a column of count matches: by the square root of its
// share of the fullest column, so that sparse columns still show.
int shade_of(std::uint32_t count, std::uint32_t fullest) {
  // With a fullest column of 100 matches, 1 match gives a root of 0.1, or 0.8 of a shade, rounded
  // up to shade 1; 25 matches give 0.5, so shade 4. The floor of 1 keeps the division defined when
  // fullest is 0.
  const double share = std::sqrt(static_cast<double>(count) / static_cast<double>(std::max<std::uint32_t>(fullest, 1)));
  return std::clamp(static_cast<int>(std::ceil(share * kShades)), 1, kShades);
}

QColor tick_colour(int shade) {
  QColor colour(0x1f, 0x4e, 0x8c);
  // Multiplied before dividing, because shade / kShades in integers would be 0 for all but the
  // darkest. Shade 1 gets alpha 101, shade 8 the full 255.
  colour.setAlpha(80 + (255 - 80) * shade / kShades);
  return colour;
}

}  // namespace

PlotData dispersion_plot_data(const SearchSnapshot& snapshot, const std::string& label) {
  return dispersion_plot_data(snapshot.files(), label);
}

PlotData dispersion_plot_data(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                              const std::string& label) {
  PlotData data{label, {}};
  for (const auto& file : files) {
    PlotStrip strip;
    strip.file_name = file->file_name;
    strip.count = file->count(label);
    // A file without an entry for the label keeps null spans; it still gets its strip, with an
    // empty track.
    if (const auto* list = file->spans.find(label)) strip.spans = *list;
    strip.length = file->length;
    // Without words there is no rate: the text stays empty and show_plot leaves that part out of
    // the figures.
    if (file->words > 0) strip.per_thousand_words = cell_text(rate_cell(strip.count, file->words));
    data.strips.push_back(std::move(strip));
  }
  return data;
}

DispersionPlot::DispersionPlot(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background before a paint, so draw must fill the whole clip itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(kTitleHeight + kStripHeight + kMargin);
}

void DispersionPlot::show_plot(PlotData data) {
  data_ = std::move(data);
  // tick_width is at least 1, so -1 matches no width and forces a recount. Otherwise new data at
  // an unchanged width would keep the old bins.
  bins_width_ = -1;
  bins_.clear();
  const QFontMetrics metrics(font());
  figures_.clear();
  name_width_ = kMinimumNameWidth;
  figures_width_ = 0;
  for (const PlotStrip& strip : data_.strips) {
    QString figures = QStringLiteral("%1 matches").arg(QString::fromStdString(group_thousands(strip.count)));
    if (!strip.per_thousand_words.empty()) {
      figures += QStringLiteral(" · %1 per 1,000").arg(QString::fromStdString(strip.per_thousand_words));
    }
    figures_width_ = std::max(figures_width_, metrics.horizontalAdvance(figures) + 2 * kMargin);
    name_width_ = std::max(name_width_, metrics.horizontalAdvance(QString::fromStdString(strip.file_name)) + kMargin);
    // One entry per strip in the same order, since draw looks the figures up by strip index.
    figures_.push_back(std::move(figures));
  }
  name_width_ = std::min(name_width_, kMaximumNameWidth);
  // Every strip gets its height; a scroll area around the plot scrolls them.
  setMinimumHeight(sizeHint().height());
  updateGeometry();
  update();
}

QSize DispersionPlot::sizeHint() const {
  // The 400 includes the two margins tick_width takes off, so at this width the ticks get 384
  // pixels.
  return {name_width_ + figures_width_ + 400,
          kTitleHeight + static_cast<int>(data_.strips.size()) * kStripHeight + kMargin};
}

QSize DispersionPlot::picture_size() const { return {std::max(width(), 800), sizeHint().height()}; }

int DispersionPlot::tick_width(QSize size) const {
  // Never below 1, however narrow the widget: ensure_bins subtracts 1 from the unsigned column
  // count.
  return std::max(1, size.width() - name_width_ - figures_width_ - 2 * kMargin);
}

QRect DispersionPlot::strip_rect(int strip, QSize size) const {
  return {kMargin + name_width_, kTitleHeight + strip * kStripHeight, tick_width(size), kStripHeight};
}

void DispersionPlot::ensure_bins(int width) {
  if (width == bins_width_) return;
  bins_width_ = width;
  bins_.assign(data_.strips.size(), {});
  fullest_column_ = 0;
  for (std::size_t s = 0; s < data_.strips.size(); ++s) {
    const PlotStrip& strip = data_.strips[s];
    // Such a strip keeps empty vectors, which draw and hit_at both treat as having no ticks.
    if (!strip.spans || strip.spans->empty() || strip.length == 0) continue;
    StripBins& bins = bins_[s];
    bins.first.assign(static_cast<std::size_t>(width), kNoMatch);
    bins.count.assign(static_cast<std::size_t>(width), 0);
    // 64 bits wide so that start * columns is too: a start of 20,000,000 over 384 columns already
    // exceeds 32 bits.
    const auto columns = static_cast<std::uint64_t>(width);
    const SpanList& spans = *strip.spans;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      // A match at the very end of the text still lands in the last column.
      const std::uint64_t column = std::min<std::uint64_t>(spans[i].start * columns / strip.length, columns - 1);
      std::uint32_t& first = bins.first[column];
      // Keeps the lowest index in the span list; later matches in the column only raise its count.
      if (first == kNoMatch) first = static_cast<std::uint32_t>(i);
      ++bins.count[column];
    }
    // The maximum runs over all strips, so a shade means the same count in every file.
    for (const std::uint32_t count : bins.count) fullest_column_ = std::max(fullest_column_, count);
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
  // Must come before bins_ is indexed below. Only one width is cached, so drawing at another size
  // recounts.
  ensure_bins(width);
  // Only strips touching the clip are drawn: a clip top of 100 gives (100 - 30) / 24 = 2, the
  // strip covering 78 to 101.
  const int first = std::max(0, (clip.top() - kTitleHeight) / kStripHeight);
  const int last = std::min(static_cast<int>(data_.strips.size()) - 1, (clip.bottom() - kTitleHeight) / kStripHeight);
  const QFontMetrics metrics(font());
  std::vector<QLine> ticks[kShades + 1];  // by shade, each drawn in one call
  for (int s = first; s <= last; ++s) {
    const PlotStrip& strip = data_.strips[static_cast<std::size_t>(s)];
    const QRect rect = strip_rect(s, size);
    const QRect name_rect(kMargin, rect.top(), name_width_ - kMargin, rect.height());
    painter.setPen(palette().text().color());
    painter.drawText(name_rect, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(strip.file_name), Qt::ElideMiddle, name_rect.width()));
    painter.drawText(QRect(rect.right() + kMargin, rect.top(), figures_width_, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, figures_[static_cast<std::size_t>(s)]);

    const QRect track = rect.adjusted(0, kTickInset, 0, -kTickInset);
    painter.fillRect(track, QColor(0xf4, 0xf4, 0xf4));
    painter.setPen(QColor(0xb0, 0xb0, 0xb0));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1s.
    painter.drawRect(track.adjusted(0, 0, -1, -1));
    // The lists are reused from strip to strip, so the previous strip's ticks must go first.
    for (auto& shade : ticks) shade.clear();
    const StripBins& bins = bins_[static_cast<std::size_t>(s)];
    for (std::size_t column = 0; column < bins.count.size(); ++column) {
      if (bins.count[column] == 0) continue;
      const int x = track.left() + static_cast<int>(column);
      ticks[shade_of(bins.count[column], fullest_column_)].emplace_back(x, track.top() + 1, x, track.bottom() - 1);
    }
    for (int shade = 1; shade <= kShades; ++shade) {
      if (ticks[shade].empty()) continue;
      painter.setPen(tick_colour(shade));
      painter.drawLines(ticks[shade].data(), static_cast<int>(ticks[shade].size()));
    }
  }
}

void DispersionPlot::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  draw(painter, size(), event->rect());
}

DispersionPlot::Hit DispersionPlot::hit_at(QPoint point) {
  // Needed because integer division rounds towards zero: y = 29 would give (29 - 30) / 24 = 0 and
  // hit the first strip.
  if (point.y() < kTitleHeight) return {};
  const int strip = (point.y() - kTitleHeight) / kStripHeight;
  if (strip >= static_cast<int>(data_.strips.size())) return {};
  const int width = tick_width(size());
  // The bins may be missing or counted for another width, so they are brought to the widget's own
  // before the lookup.
  ensure_bins(width);
  const std::vector<std::uint32_t>& bins = bins_[static_cast<std::size_t>(strip)].first;
  const int column = point.x() - strip_rect(strip, size()).left();
  // The nearest tick within reach, the one under the pointer first.
  for (int distance = 0; distance <= kClickSlop; ++distance) {
    // At equal distance the left column wins. The column may lie just outside the strip: from -2,
    // distance 2 still reaches column 0.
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
  // hit.line is the match's index in the file's spans for this label, the first one in the column
  // hit, not a line number in the text.
  emit tick_clicked(QString::fromStdString(data_.strips[static_cast<std::size_t>(hit.strip)].file_name),
                    QString::fromStdString(data_.label), hit.line);
}

}  // namespace quorvel
