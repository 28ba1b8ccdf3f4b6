// A read-only view of a whole corpus text with the matches of one label
// highlighted. Made for big files: the text is not copied into a document;
// the view cuts it into lines once (see text_lines.h) and paints only the
// lines in sight, each match found by binary search. GUI thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>
#include <memory>

#include "core/io/corpus_text.h"
#include "core/model/text_lines.h"

class QLabel;
class QPushButton;

namespace quorvel {

class FileTextView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit FileTextView(QWidget* parent = nullptr);

  // Shows text with spans highlighted (either may be null), none current.
  void show_text(std::shared_ptr<const CorpusText> text, const SpanList* spans);

  std::size_t match_count() const { return spans_.spans.size(); }
  // The current match: an index into the matches in text order.
  std::size_t current_match() const { return current_; }
  // Makes match (an index in text order) current and scrolls it to the middle.
  void show_match(std::size_t match);
  // The index in text order of span, or match_count() when it is not one.
  std::size_t match_of(MatchSpan span) const;

  const TextLines& lines() const { return lines_; }
  // The first line in sight.
  std::size_t first_visible_line() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void update_scroll_range();
  int line_height() const;

  std::shared_ptr<const CorpusText> text_;
  TextLines lines_;
  SortedSpans spans_;
  std::size_t current_ = 0;
};

// The file view's window: which file and label, which match of how many,
// Previous and Next, over the text.
class FileViewWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit FileViewWindow(QWidget* parent = nullptr);

  // Shows file_name's text with label's spans, span current.
  void show_file(const QString& file_name, const QString& label, std::shared_ptr<const CorpusText> text,
                 const SpanList& spans, MatchSpan span);

  FileTextView* view = nullptr;
  QLabel* caption = nullptr;
  QPushButton* previous_button = nullptr;
  QPushButton* next_button = nullptr;

 private:
  void step(int direction);
  void update_caption();

  QString file_name_;
  QString label_;
};

}  // namespace quorvel
