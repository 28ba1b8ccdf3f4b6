/*
 * Paints the visible lines of a text with its matches marked, and wraps that view in a window that
 * steps from match to match. The scroll bar counts lines, not pixels, and its value alone decides
 * which lines are painted. Text is cut by byte offsets, matches are placed by code point offsets,
 * and Qt measures in UTF-16 units, so painting converts between all three. A current match equal
 * to the match count means that none is current; show_text sets that state, so show_match has to
 * come after it.
 */
#include "ui/file_text_view.h"

#include <QAction>

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "frontend/window_texts.h"

namespace quorvel {

namespace {

constexpr int kTextMargin = 6;

QColor match_colour() { return QColor(0xff, 0xe8, 0x80); }
QColor current_colour() { return QColor(0xff, 0xa0, 0x40); }

// The UTF-16 index in text of code point offset (surrogate pairs count two).
int utf16_index(const QString& text, std::size_t code_point) {
  int index = 0;
  // Walks from the start of the text. With "a", an emoji and "b", code point 2 gives index 3, as
  // the emoji takes two units. An offset past the end gives text.size(), and a lone high surrogate
  // at the end counts as one, so the index stays in range.
  for (std::size_t seen = 0; seen < code_point && index < text.size(); ++seen) {
    index += text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
  }
  return index;
}

}  // namespace

FileTextView::FileTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  lines_ = split_text_lines({});
}

void FileTextView::show_text(std::shared_ptr<const CorpusText> text, const SpanList* spans) {
  text_ = std::move(text);
  // Reads text_, not the parameter, which has been moved from. A null text is split as an empty
  // one.
  lines_ = split_text_lines(text_ ? std::string_view(text_->utf8()) : std::string_view());
  spans_ = spans != nullptr ? sort_spans(*spans) : SortedSpans{};
  current_ = spans_.spans.size();
  update_scroll_range();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

// The comparison has to agree with the order sort_spans gives. lower_bound finds the first span
// not before the one asked for, and the equality test tells a hit from a neighbour: among (2,5),
// (2,8), (9,9), asking for (2,8) gives 1, while (2,6) also lands on (2,8) but gives 3, the count.
std::size_t FileTextView::match_of(MatchSpan span) const {
  const auto found = std::lower_bound(spans_.spans.begin(), spans_.spans.end(), span,
                                      [](const MatchSpan& a, const MatchSpan& b) {
                                        return a.start != b.start ? a.start < b.start : a.end < b.end;
                                      });
  if (found == spans_.spans.end() || !(*found == span)) return spans_.spans.size();
  return static_cast<std::size_t>(found - spans_.spans.begin());
}

void FileTextView::show_match(std::size_t match) {
  if (match >= spans_.spans.size()) return;
  current_ = match;
  const std::size_t line = lines_.line_of(spans_.spans[match].start);
  const int visible = std::max(1, viewport()->height() / line_height());
  verticalScrollBar()->setValue(static_cast<int>(line) - visible / 2);
  // Needed even when the scroll value stays the same, because the highlight colours have changed.
  viewport()->update();
}

std::size_t FileTextView::first_visible_line() const {
  return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

int FileTextView::line_height() const { return fontMetrics().lineSpacing(); }

void FileTextView::update_scroll_range() {
  const int visible = std::max(1, viewport()->height() / line_height());
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  // The last position puts the final line at the bottom: 100 lines with 30 in sight give the range
  // 0 to 70. A text that fits gives 0 to 0.
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(lines_.size()) - visible));
}

void FileTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_range();
}

void FileTextView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  if (!text_) return;
  const QFontMetrics metrics = fontMetrics();
  const int height = line_height();
  const std::size_t first = first_visible_line() + static_cast<std::size_t>(std::max(0, event->rect().top()) / height);
  const std::size_t last =
      std::min(lines_.size(), first_visible_line() + static_cast<std::size_t>(event->rect().bottom() / height) + 1);
  const std::string& utf8 = text_->utf8();
  for (std::size_t line = first; line < last; ++line) {
    const std::size_t byte_begin = lines_.byte_starts[line];
    const std::size_t byte_end = line + 1 < lines_.size() ? lines_.byte_starts[line + 1] : lines_.byte_length;
    QString text = QString::fromUtf8(utf8.data() + byte_begin, static_cast<qsizetype>(byte_end - byte_begin));
    // A line break or tab would draw as a box or a jump; each is one code
    // point wide in the spans, so a space keeps the offsets.
    for (QChar& c : text) {
      if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    }
    const int top = static_cast<int>(line - first_visible_line()) * height;
    const std::size_t cp_begin = lines_.code_point_starts[line];
    const std::size_t cp_end = line + 1 < lines_.size() ? lines_.code_point_starts[line + 1] : lines_.code_point_length;
    const auto [near_first, near_last] = spans_near(spans_, cp_begin, cp_end);
    for (std::size_t i = near_first; i < near_last; ++i) {
      const MatchSpan span = spans_.spans[i];
      // Skips a candidate that ends before this line or right at its start. An empty match at the
      // line's start covers no text either, but belongs here and is kept.
      if (span.end <= cp_begin && !(span.start == span.end && span.start == cp_begin)) continue;
      // A match over several lines is drawn piece by piece, each clipped to its line: on a line of
      // code points 40 to 60, the span 35 to 45 marks offsets 0 to 5.
      const std::size_t from = std::max<std::size_t>(span.start, cp_begin) - cp_begin;
      const std::size_t to = std::min<std::size_t>(span.end, cp_end) - cp_begin;
      const int x1 = kTextMargin + metrics.horizontalAdvance(text.left(utf16_index(text, from)));
      const int x2 = kTextMargin + metrics.horizontalAdvance(text.left(utf16_index(text, to)));
      // At least two pixels wide, so that an empty match can be seen. The text is drawn
      // afterwards, on top of the colour.
      painter.fillRect(QRect(x1, top, std::max(2, x2 - x1), height), i == current_ ? current_colour() : match_colour());
    }
    painter.setPen(palette().text().color());
    painter.drawText(QPoint(kTextMargin, top + metrics.ascent()), text);
  }
}

FileViewWindow::FileViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* controls = new QHBoxLayout();
  caption = new QLabel(this);
  // File names and labels may hold characters such as < that rich text would take for markup.
  caption->setTextFormat(Qt::PlainText);
  previous_button = new QPushButton(QStringLiteral("&Previous"), this);
  next_button = new QPushButton(QStringLiteral("&Next"), this);
  controls->addWidget(caption, 1);
  controls->addWidget(previous_button);
  controls->addWidget(next_button);
  view = new FileTextView(this);
  layout->addLayout(controls);
  layout->addWidget(view, 1);
  resize(1000, 700);
  connect(previous_button, &QPushButton::clicked, this, [this] { step(-1); });
  connect(next_button, &QPushButton::clicked, this, [this] { step(1); });
  // Closed from the keyboard as any viewer window is.
  auto* close_action = new QAction(this);
  QList<QKeySequence> keys = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
  for (const QKeySequence& platform : QKeySequence::keyBindings(QKeySequence::Close)) {
    if (!keys.contains(platform)) keys << platform;
  }
  close_action->setShortcuts(keys);
  close_action->setShortcutContext(Qt::WindowShortcut);
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  // The shortcuts work only once the action belongs to a widget. Closing hides this window without
  // deleting it, so it can be shown again.
  addAction(close_action);
}

void FileViewWindow::show_file(const QString& file_name, const QString& label, std::shared_ptr<const CorpusText> text,
                               const SpanList& spans, MatchSpan span) {
  file_name_ = file_name;
  label_ = label;
  setWindowTitle(QStringLiteral("%1 · %2").arg(file_name, label));
  // Shown first, so that the match is centred in the view's real height.
  show();
  view->show_text(std::move(text), &spans);
  // A span that is not in the list gives match_count(), which show_match ignores; the caption then
  // shows only the total.
  view->show_match(view->match_of(span));
  update_caption();
}

void FileViewWindow::step(int direction) {
  const std::size_t count = view->match_count();
  if (count == 0) return;
  const std::size_t current = view->current_match() < count ? view->current_match() : 0;
  // Wraps at both ends. count is added before 1 is taken away because the values are unsigned:
  // with 5 matches, Previous from 0 gives (0 + 5 - 1) % 5 = 4.
  view->show_match(direction > 0 ? (current + 1) % count : (current + count - 1) % count);
  update_caption();
}

void FileViewWindow::update_caption() {
  const std::size_t count = view->match_count();
  const std::size_t current = view->current_match();
  QString text = QStringLiteral("%1 · %2: ").arg(file_name_, label_);
  if (current < count) {
    text += QStringLiteral("match %1 of %2")
                .arg(QString::fromStdString(group_thousands(current + 1)),
                     QString::fromStdString(group_thousands(count)));
  } else {
    text += QString::fromStdString(count == 1 ? std::string("1 match") : group_thousands(count) + " matches");
  }
  caption->setText(text);
  previous_button->setEnabled(count > 1);
  next_button->setEnabled(count > 1);
}

}  // namespace quorvel
