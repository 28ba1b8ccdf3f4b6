/*
 * Tries a regular expression on a sample text and marks where it matches. An edit starts a short
 * timer, whose end calls request_run; that compiles the expression on the GUI thread, searches a
 * copy of the sample on the thread of jobs_, and gets the ranges back through poster_ to
 * show_matches. A corpus sample takes the same route through load_sample, and its arrival in the
 * text field counts as an edit. Both raise generation_, so a result that comes back under an older
 * number is dropped.
 */
#include "ui/pattern_tester.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

#include "core/io/corpus_text.h"
#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"
#include "frontend/window_texts.h"
#include "ui/qt_notice_poster.h"

namespace quorvel {

namespace {

constexpr std::size_t kSampleBytes = 100 * 1024;
constexpr int kEditDelayMs = 150;
// request_run spells this limit out as "3 s" in its message, so the two change together.
constexpr auto kRunBudget = std::chrono::seconds(3);  // then the expression is called too slow
constexpr int kMarkedMatches = 5000;  // more marks slow the text view down and show nothing new
// Characters of a long invalid expression shown either side of its fault.
constexpr qsizetype kMarkerContext = 40;
// Matches are marked in these in turn: yellow, then a light blue.
const std::array<QColor, 2> kMatchColours = {QColor(0xff, 0xe0, 0x66), QColor(0xa8, 0xd8, 0xff)};

const char* const kPastedText = "Pasted text";

std::string match_count_text(std::size_t matches) {
  return group_thousands(matches) + (matches == 1 ? " match" : " matches");
}

// The UTF-16 ranges of spans (code points of text), in order.
std::vector<std::pair<int, int>> utf16_ranges(const QString& text, const SpanList& spans) {
  // Both counters only move forward, so the text is walked once at most; this needs spans in
  // ascending order without overlap. A character outside the BMP is one code point but two UTF-16
  // units: in "a", such a character and "b", the span 2 to 3 becomes start 3, length 1.
  std::vector<std::pair<int, int>> ranges;
  qsizetype unit = 0;
  std::uint32_t code_point = 0;
  const auto advance_to = [&](std::uint32_t target) {
    while (code_point < target && unit < text.size()) {
      unit += text.at(unit).isHighSurrogate() ? 2 : 1;
      ++code_point;
    }
    return static_cast<int>(unit);
  };
  for (const MatchSpan& span : spans) {
    if (span.end <= span.start) continue;  // an empty match has nothing to mark
    const int start = advance_to(span.start);
    // start is taken in its own statement because this second call moves the shared counters on.
    ranges.emplace_back(start, advance_to(span.end) - start);
    if (ranges.size() == kMarkedMatches) break;
  }
  return ranges;
}

// The first kSampleBytes of path, decoded as encoding.
QString read_sample(const QString& path, const QString& encoding) {
  std::ifstream file(path.toStdString(), std::ios::binary);
  std::string bytes(kSampleBytes, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer, or one that did not open, shows in gcount(); the zero bytes
  // not overwritten are cut off before decoding.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  DecodedCorpus decoded = decode_corpus_bytes(std::move(bytes), encoding_from_choice(encoding.toStdString()));
  return QString::fromStdString(decoded.utf8);
}

}  // namespace

PatternTester::PatternTester(QWidget* parent)
    : QDialog(parent), poster_(std::make_shared<QtNoticePoster>(this)) {
  setWindowTitle(QStringLiteral("Pattern Tester"));
  resize(800, 560);
  auto* layout = new QVBoxLayout(this);

  auto* form = new QFormLayout();
  auto* expression_row = new QHBoxLayout();
  expression_var = new QComboBox(this);
  expression_var->setEditable(true);
  expression_var->setInsertPolicy(QComboBox::NoInsert);
  expression_var->lineEdit()->setPlaceholderText(QStringLiteral("an expression, as in pattern files"));
  expression_var->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  case_var = new QCheckBox(QStringLiteral("C&ase"), this);
  expression_row->addWidget(expression_var, 1);
  expression_row->addWidget(case_var);
  auto* expression_label = new QLabel(QStringLiteral("&Expression:"), this);
  expression_label->setBuddy(expression_var);
  form->addRow(expression_label, expression_row);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  expression_var->setFont(fixed);
  marker_var = new QLabel(this);
  marker_var->setFont(fixed);
  marker_var->setTextFormat(Qt::PlainText);
  marker_var->setStyleSheet(QStringLiteral("QLabel { color: #c0392b; }"));
  marker_var->hide();
  form->addRow(QString(), marker_var);
  sample_var = new QComboBox(this);
  sample_var->addItem(QString::fromUtf8(kPastedText));
  sample_var->setToolTip(QStringLiteral("Paste a text below, or take the first 100 KB of a corpus file"));
  auto* sample_label = new QLabel(QStringLiteral("&Sample:"), this);
  sample_label->setBuddy(sample_var);
  form->addRow(sample_label, sample_var);
  layout->addLayout(form);

  result_var = new QLabel(this);
  result_var->setTextFormat(Qt::PlainText);
  result_var->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long reason wraps inside the dialog rather than widening it.
  result_var->setWordWrap(true);
  result_var->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(result_var);
  sample_text = new QPlainTextEdit(this);
  sample_text->setPlaceholderText(QStringLiteral("Paste a sample text here"));
  layout->addWidget(sample_text, 1);

  // Typing waits for a pause, so that a long sample is not searched per letter.
  edit_delay_ = new QTimer(this);
  edit_delay_->setSingleShot(true);
  edit_delay_->setInterval(kEditDelayMs);
  connect(edit_delay_, &QTimer::timeout, this, &PatternTester::request_run);
  // start() on a running timer begins the wait anew, so the run comes 150 ms after the last edit.
  connect(expression_var, &QComboBox::editTextChanged, edit_delay_, qOverload<>(&QTimer::start));
  // The picked item puts its shown label in the field; the bare expression kept as item data then
  // replaces it, and that change starts the timer like typing.
  connect(expression_var, &QComboBox::activated, this, [this](int index) {
    const QString expression = expression_var->itemData(index).toString();
    if (!expression.isNull()) expression_var->setEditText(expression);
  });
  connect(case_var, &QCheckBox::toggled, this, &PatternTester::request_run);
  connect(sample_text, &QPlainTextEdit::textChanged, edit_delay_, qOverload<>(&QTimer::start));
  connect(sample_var, &QComboBox::activated, this, &PatternTester::load_sample);
}

PatternTester::~PatternTester() {
  // A run still going posts nowhere and stops at its next check.
  poster_->detach();
  // Has to come before jobs_ is destroyed: that joins the thread, and without the new number it
  // would wait for the run to end by itself.
  ++*generation_;
}

void PatternTester::offer(const std::vector<std::pair<QString, QString>>& expressions,
                          const std::vector<std::pair<QString, QString>>& corpus_files, const QString& encoding) {
  const QString typed = expression_var->currentText();
  expression_var->clear();
  for (const auto& [shown, expression] : expressions) expression_var->addItem(shown, expression);
  // Restored last, since the first item added to an empty combo box becomes current and puts its
  // label in the field.
  expression_var->setEditText(typed);
  sample_var->clear();
  sample_var->addItem(QString::fromUtf8(kPastedText));
  // Kept in step with sample_var, where entry 0 is the pasted text: entry 3 reads
  // sample_paths_[2].
  sample_paths_.clear();
  for (const auto& [name, path] : corpus_files) {
    sample_var->addItem(name);
    sample_paths_ << path;
  }
  encoding_ = encoding;
}

void PatternTester::load_sample(int choice) {
  if (choice <= 0 || choice > sample_paths_.size()) return;  // pasted text: the user's own
  // Also stops a search still running on the old sample; a later run or load outdates this one in
  // the same way.
  const std::uint64_t generation = ++*generation_;
  ++jobs_pending_;
  auto finish = [this, generation](const QString& text) {
    // Counted off before the generation test, since an outdated job has ended too and busy() would
    // otherwise stay true.
    --jobs_pending_;
    if (generation != *generation_) return;
    sample_text->setPlainText(text);  // its change runs the expression again
  };
  try {
    // Path and encoding are copied here on the GUI thread, so the job reads no member of the
    // dialog; finish does use this, but the job just hands it to poster, which carries it back.
    jobs_->post([path = sample_paths_[choice - 1], encoding = encoding_, poster = poster_, finish] {
      QString text = read_sample(path, encoding);
      poster->post([finish, text = std::move(text)] { finish(text); });
    });
  } catch (const std::system_error&) {
    finish(read_sample(sample_paths_[choice - 1], encoding_));
  }
}

void PatternTester::request_run() {
  // The case box comes here directly, perhaps with a wait still pending that would repeat the same
  // search.
  edit_delay_->stop();
  // Raised before the empty and invalid cases return, so that an earlier search cannot paint its
  // matches over what they show.
  const std::uint64_t generation = ++*generation_;
  const QString expression = expression_var->currentText();
  if (expression.isEmpty()) {
    show_matches({}, QString());
    return;
  }
  Result<Regex> compiled = Regex::compile(expression.toStdString(), case_var->isChecked());
  if (!compiled) {
    show_invalid(expression, QString::fromStdString(compiled.failure()));
    return;
  }
  marker_var->hide();
  ++jobs_pending_;
  auto finish = [this, generation](const std::vector<std::pair<int, int>>& matches, const QString& result) {
    --jobs_pending_;
    if (generation != *generation_) return;  // an edit since: its own run answers
    show_matches(matches, result);
  };
  auto run = [regex = std::move(compiled.value()), sample = sample_text->toPlainText(), generation,
              latest = generation_] {
    // Measured from the start of the run, so time spent waiting behind another job is not charged
    // to it.
    const auto deadline = std::chrono::steady_clock::now() + kRunBudget;
    bool too_slow = false;
    const auto stop = [&] {
      if (latest->load() != generation) return true;
      too_slow = std::chrono::steady_clock::now() > deadline;
      return too_slow;
    };
    SpanList spans;
    SpanCollector collector(spans);
    TextSearchOptions options;
    options.should_stop = stop;
    const std::optional<Failure> failure = search_text(regex, sample.toStdString(), collector, options).failure;
    std::string result = match_count_text(spans.size());
    // Spans found before the stop are kept, so the count and the marks show what was reached. A
    // failure, tested next, replaces this text.
    if (too_slow) result = "Stopped after 3 s, the expression is too slow on this sample: " + result + " so far";
    if (failure) result = "Stopped: " + failure->description;
    return std::make_pair(utf16_ranges(sample, spans), QString::fromStdString(result));
  };
  try {
    jobs_->post([run, poster = poster_, finish] {
      auto [matches, result] = run();
      poster->post([finish, matches = std::move(matches), result = std::move(result)] { finish(matches, result); });
    });
  } catch (const std::system_error&) {
    // finish will not run for this search, so its count is taken back here.
    --jobs_pending_;
    result_var->setText(QStringLiteral("Could not start the search."));
  }
}

void PatternTester::show_matches(const std::vector<std::pair<int, int>>& matches, const QString& result) {
  QList<QTextEdit::ExtraSelection> marks;
  // Two colours in turn, so that matches that touch ("aa" for a) read as
  // two and not as one long match.
  std::array<QTextCharFormat, 2> formats;
  formats[0].setBackground(kMatchColours[0]);
  formats[1].setBackground(kMatchColours[1]);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const auto& [start, length] = matches[i];
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(sample_text->document());
    mark.cursor.setPosition(start);
    mark.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    mark.format = formats[i % 2];
    marks << mark;
  }
  sample_text->setExtraSelections(marks);
  result_var->setStyleSheet(QString());
  result_var->setText(result);
}

void PatternTester::show_invalid(const QString& expression, const QString& reason) {
  sample_text->setExtraSelections({});
  result_var->setStyleSheet(QStringLiteral("QLabel { color: #c0392b; }"));
  result_var->setText(QStringLiteral("Invalid expression: ") + reason);
  // The engine says where: "... at position 4", counted in characters.
  const qsizetype at = reason.lastIndexOf(QStringLiteral("at position "));
  bool found = false;
  // The 12 skipped characters are "at position " itself; the digits run to the next space or the
  // end. With no number there, found stays false and no caret is shown.
  const int position = at < 0 ? 0 : reason.mid(at + 12).section(QLatin1Char(' '), 0, 0).toInt(&found);
  if (!found) {
    marker_var->hide();
    return;
  }
  // A long expression shows only around the fault, so the caret stays in
  // sight and the dialog keeps its width.
  const qsizetype at_fault = std::min<qsizetype>(position, expression.size());
  // For a fault at 100 in 200 characters, first is 60: characters 60 to 139 show with an ellipsis
  // on both sides, and the caret follows 1 + 40 spaces.
  const qsizetype first = std::max<qsizetype>(0, at_fault - kMarkerContext);
  const QString before = first > 0 ? QStringLiteral("\u2026") : QString();
  const QString after = first + 2 * kMarkerContext < expression.size() ? QStringLiteral("\u2026") : QString();
  marker_var->setText(before + expression.mid(first, 2 * kMarkerContext) + after + QLatin1Char('\n') +
                      QString(before.size() + at_fault - first, QLatin1Char(' ')) + QLatin1Char('^'));
  marker_var->show();
}

}  // namespace quorvel
