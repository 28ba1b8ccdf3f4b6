/*
 * Opens the concordance of a label, in one file or across many, and orders, filters and copies its
 * lines. The open functions first decide whether there are lines to show, too many, or matches
 * that must be found again; a ConcordanceCell then holds shared texts and spans and cuts a line
 * out only when asked. concordance_order returns line numbers rather than lines: it filters first,
 * then makes sort keys for the rows that are left, then sorts. concordance_copy_text takes such
 * numbers and writes the lines as tab-separated text.
 */
#include "core/model/concordance.h"

#include <algorithm>

#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "core/base/text.h"
#include "core/regex/match_search.h"

namespace quorvel {

namespace {

// A stored text has LF line ends only, but a line must never show a line
// break, whatever its source.
std::string displayable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Dropping the CR and turning the LF into a space makes a CRLF pair one space, not two.
    if (c == '\r') continue;
    shown.push_back(c == '\n' ? ' ' : c);
  }
  return shown;
}

}  // namespace

ConcordanceCell::ConcordanceCell(std::string file_name, std::shared_ptr<const CorpusText> text,
                                 std::shared_ptr<const SpanList> spans)
    : ConcordanceCell(std::vector<Part>{{std::move(file_name), std::move(text), std::move(spans)}}) {}

// Parts without spans are left out, and ends_ keeps the running total after each part kept. Parts
// with 3, 0 and 2 spans leave two parts and ends_ = {3, 5}.
ConcordanceCell::ConcordanceCell(std::vector<Part> parts) {
  std::size_t total = 0;
  for (Part& part : parts) {
    if (!part.spans || part.spans->empty()) continue;
    total += part.spans->size();
    parts_.push_back(std::move(part));
    ends_.push_back(total);
  }
}

std::string ConcordanceCell::file_name() const { return parts_.empty() ? std::string() : parts_.front().file_name; }

std::size_t ConcordanceCell::part_of(std::size_t i) const {
  if (ends_.size() == 1) return 0;  // the usual cell: no search
  return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
}

MatchSpan ConcordanceCell::span(std::size_t i) const {
  const std::size_t part = part_of(i);
  return (*parts_[part].spans)[part == 0 ? i : i - ends_[part - 1]];
}

ConcordanceLine ConcordanceCell::line(std::size_t i) const {
  const Part& part = parts_[part_of(i)];
  const CorpusText& text = *part.text;
  const MatchSpan match = span(i);
  const std::size_t start = match.start;
  const std::size_t end = match.end;
  // The positions are unsigned, so a match near the start of the text must be tested before
  // subtracting, or the context start would wrap to a huge number.
  const std::size_t context_start = start > kContextWidth ? start - kContextWidth : 0;
  const std::size_t context_end = std::min(text.length(), end + kContextWidth);
  return ConcordanceLine{
      part.file_name,
      displayable(text.slice(context_start, start)),
      displayable(text.slice(start, end)),
      displayable(text.slice(end, context_end)),
  };
}

ConcordanceOutcome open_concordance(const SearchSnapshot& snapshot, std::size_t column_position,
                                    const std::string& label) {
  if (column_position == 0) return {};  // the PATTERN column
  // The first column holds the pattern, so column 1 is file 0.
  const std::size_t file_index = column_position - 1;
  if (file_index >= snapshot.files().size()) return {};
  return open_concordance_of_file(snapshot, snapshot.files()[file_index]->file_name, label);
}

namespace {

ConcordanceOutcome concordance_of_file(const FileSearchResult* file, const std::string& label) {
  if (file == nullptr) return {ConcordanceOutcome::Kind::warning, {}};
  // The order of the tests matters: a label with no matches gives an empty outcome even when the
  // text is gone, while matches that were counted but have no text or spans left give a warning.
  if (file->count(label) == 0) return {};
  const std::string& file_name = file->file_name;

  const std::shared_ptr<const SpanList>* spans = file->spans.find(label);
  const bool text_usable = file->text && file->text->length() > 0;
  const bool spans_usable = spans != nullptr && *spans && !(*spans)->empty();
  if (!text_usable || !spans_usable) return {ConcordanceOutcome::Kind::warning, {}};
  // The number of lines goes along with the refusal, so that callers can report it or add it up.
  if ((*spans)->size() > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, (*spans)->size()};

  return {ConcordanceOutcome::Kind::lines, ConcordanceCell(file_name, file->text, *spans)};
}

}  // namespace

ConcordanceOutcome open_concordance_of_file(const SearchSnapshot& snapshot, const std::string& file_name,
                                            const std::string& label) {
  // The shared pointer keeps the result alive while the outcome refers to it, even if the snapshot
  // goes away.
  std::shared_ptr<const FileSearchResult> file = snapshot.shared_file(file_name);
  if (file && file->needs_finding_again(label)) {
    // Known from the counts, before any file is read again.
    if (file->count(label) > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, file->count(label)};
    ConcordanceOutcome outcome{ConcordanceOutcome::Kind::find_again, {}};
    // Hands back the file to be searched again; concordance_of takes a list of files in this form.
    outcome.files = {std::move(file)};
    return outcome;
  }
  return concordance_of_file(file.get(), label);
}

ConcordanceOutcome open_concordance_of_label(const SearchSnapshot& snapshot, const std::string& label) {
  const auto& files = snapshot.files();
  // One file that needs finding again is enough to send the whole label that way, since the lines
  // of all files are shown together.
  if (std::any_of(files.begin(), files.end(), [&](const auto& file) { return file->needs_finding_again(label); })) {
    std::uint64_t lines = 0;
    for (const auto& file : files) lines += file->count(label);
    if (lines > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, lines};
    ConcordanceOutcome outcome{ConcordanceOutcome::Kind::find_again, {}};
    // All files go along, not just those to be searched again, so that the concordance can be
    // built from the list in its stored order.
    outcome.files = files;
    return outcome;
  }
  return concordance_of(files, label);
}

ConcordanceOutcome concordance_of(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                                  const std::string& label) {
  if (files.size() == 1) return concordance_of_file(files.front().get(), label);
  std::vector<ConcordanceCell::Part> parts;
  std::uint64_t lines = 0;
  for (const auto& shared_file : files) {
    const std::string& file_name = shared_file->file_name;
    ConcordanceOutcome file = concordance_of_file(shared_file.get(), label);
    if (file.kind == ConcordanceOutcome::Kind::nothing) continue;
    // One file whose lines cannot be shown ends the whole concordance with a warning instead of a
    // list that silently lacks that file.
    if (file.kind == ConcordanceOutcome::Kind::warning) return file;
    if (file.kind == ConcordanceOutcome::Kind::too_large) {
      // The file's lines still count, and the loop goes on, so that the total reported at the end
      // covers all files.
      lines += file.lines;
      continue;
    }
    lines += file.cell.size();
    // The lookup cannot miss here: concordance_of_file gives lines only after it has found the
    // label's spans.
    parts.push_back({file_name, shared_file->text, *shared_file->spans.find(label)});
  }
  // The limit holds for the sum, so files that each stay below it can still be too many together.
  if (lines > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, lines};
  if (parts.empty()) return {};
  return {ConcordanceOutcome::Kind::lines, ConcordanceCell(std::move(parts))};
}

// ---- Sorting, filtering, copying ------------------------------------------

namespace {

// A hyphen is not in this set, so "well-known" counts as two words for sorting and whole-word
// filtering, though TokenScanner makes it one token.
bool is_word_character(char32_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == U'_' || c == U'\'' || c == U'\u2019';
}

// Apostrophes join a word ("don't") but are no word alone: a spaced
// quotation mark (' tis ') would otherwise be the 1st word of every quote.
bool holds_letter_or_digit(std::string_view token) {
  std::size_t pos = 0;
  while (pos < token.size()) {
    const char32_t c = next_code_point(token, pos);
    if (u_isalnum(static_cast<UChar32>(c)) || c == U'_') return true;
  }
  return false;
}

// The words of a context, in text order.
std::vector<std::string_view> words_of(std::string_view utf8) {
  std::vector<std::string_view> words;
  const auto keep = [&](std::string_view token) {
    if (holds_letter_or_digit(token)) words.push_back(token);
  };
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < utf8.size()) {
    // next_code_point moves pos past the character, so its start is kept first; a word that ends
    // here must not take in the separator.
    const std::size_t here = pos;
    const bool word = is_word_character(next_code_point(utf8, pos));
    if (word && word_start == std::string_view::npos) word_start = here;
    if (!word && word_start != std::string_view::npos) {
      keep(utf8.substr(word_start, here - word_start));
      word_start = std::string_view::npos;
    }
  }
  // A word that runs to the end of the text meets no separator and is kept here.
  if (word_start != std::string_view::npos) keep(utf8.substr(word_start));
  return words;
}

// Root collation, case ignored: "Äpfel" sorts among the a's, as a reader of
// any Latin-script language expects, where byte order would put it after z.
class SortKeyMaker {
 public:
  SortKeyMaker() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open("", &status));
    // Secondary strength ignores case but still tells accents apart, so "The" and "the" get the
    // same key and "resume" and "résumé" do not.
    if (U_SUCCESS(status)) ucol_setStrength(collator_.get(), UCOL_SECONDARY);
    else collator_.reset();
  }

  std::string key(std::string_view utf8) {
    if (!collator_) return std::string(utf8);  // no collation data: code-point order
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than the UTF-8 has bytes, so this size fits any input with one
    // unit to spare for the terminator.
    utf16_.resize(utf8.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return std::string(utf8);
    // A first guess at the size, 31 bytes for 5 units. ICU returns the size it needs even when the
    // buffer is too small, so one retry with that size is enough.
    std::string key(static_cast<std::size_t>(length) * 3 + 16, '\0');
    int32_t needed = ucol_getSortKey(collator_.get(), utf16_.data(), length,
                                     reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(needed));
      needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                               needed);
    }
    // ICU returns 0 when it cannot make a key; the key is then empty, and concordance_order sorts
    // it last.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);  // drop the terminating 0
    return key;
  }

 private:
  struct Closer {
    void operator()(UCollator* collator) const { ucol_close(collator); }
  };
  std::unique_ptr<UCollator, Closer> collator_;
  // The buffer is reused from key to key, so one maker must not be used by two threads at once.
  std::vector<UChar> utf16_;
};

// Case-folded text with every line break shown as a space, as a line shows it.
std::string folded(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    // ASCII is folded directly and takes no ICU call. Other characters use simple folding, which
    // maps one code point to one but may change its length in bytes.
    if (byte < 0x80) {
      ++pos;
      if (byte == '\r') continue;
      out += byte == '\n' ? ' ' : static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      continue;
    }
    append_utf8(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(next_code_point(utf8, pos)),
                                                      U_FOLD_CASE_DEFAULT)));
  }
  return out;
}

// With this interval stop() is asked at rows 0, 4096, 8192 and so on, which keeps its cost small
// beside the work on the rows.
constexpr std::size_t kStopCheckInterval = 4096;

}  // namespace

// Opens a collator for this one key. A loop over many texts should keep a SortKeyMaker instead, as
// concordance_order does.
std::string collation_key(std::string_view text) { return SortKeyMaker().key(text); }

namespace {

// The code point of utf8 that ends at byte end (end > 0).
char32_t code_point_before(std::string_view utf8, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
  // The loop has stepped back over the continuation bytes (10xxxxxx) to the lead byte: for "é", C3
  // A9, it goes from A9 to C3.
  return next_code_point(utf8, start);
}

// Folding keeps one code point per code point, so byte offsets of the folded
// text count the same code points as the original's.
std::uint32_t code_points_up_to(std::string_view utf8, std::size_t bytes) {
  return static_cast<std::uint32_t>(count_code_points(utf8.substr(0, bytes)));
}

// The word (in text order) a sort key asks for, or nothing.
std::string_view key_word(const ConcordanceLine& line, ConcordanceSort sort) {
  // The node sorts by its whole text, not by its first word, so matches of several words are
  // compared in full.
  if (sort == ConcordanceSort::node) return line.node;
  std::size_t nth = 1;
  bool left = false;
  // right1 takes the default branch, with nth still 1 and left false.
  switch (sort) {
    case ConcordanceSort::left3: nth = 3; left = true; break;
    case ConcordanceSort::left2: nth = 2; left = true; break;
    case ConcordanceSort::left1: left = true; break;
    case ConcordanceSort::right3: nth = 3; break;
    case ConcordanceSort::right2: nth = 2; break;
    default: break;
  }
  const std::vector<std::string_view> words = words_of(left ? line.left : line.right);
  if (words.size() < nth) return {};
  // Left words count back from the node: with "the old grey" on the left, left1 is "grey" (index 3
  // - 1) and left3 is "the" (index 0). The view points into line.
  return left ? words[words.size() - nth] : words[nth - 1];
}

bool is_word_sort(ConcordanceSort sort) { return sort != ConcordanceSort::stored && sort != ConcordanceSort::position; }

}  // namespace

Result<ConcordanceFilter> ConcordanceFilter::make(std::string_view text, Kind kind) {
  ConcordanceFilter filter;
  filter.kind_ = kind;
  if (kind == Kind::expression) {
    // An empty expression is not compiled, as it would match everywhere; it gives a default filter
    // instead.
    if (text.empty()) return ConcordanceFilter();
    Result<Regex> compiled = Regex::compile(text, false);
    if (!compiled) return Failure{compiled.failure()};
    filter.expression_ = std::make_shared<const Regex>(std::move(compiled.value()));
    return filter;
  }
  // The needle is folded once here and each line in matches(), so both sides must go through
  // folded() to compare equal.
  filter.needle_ = folded(text);
  return filter;
}

std::vector<MatchSpan> ConcordanceFilter::matches(std::string_view utf8, bool first_only) const {
  std::vector<MatchSpan> found;
  if (expression_) {
    SpanList spans;
    // find_all returns a failure, not a success flag, so a true value here means the search was
    // given up.
    if (find_all(*expression_, utf8, spans)) return found;  // too slow or too deep: no match shown
    for (const MatchSpan& span : spans) {
      found.push_back(span);
      if (first_only) break;
    }
    return found;
  }
  if (needle_.empty()) return found;
  const std::string haystack = folded(utf8);
  // at + 1 may fall inside a character, but a UTF-8 needle starts with a lead byte and so can only
  // match at the start of one.
  for (std::size_t at = haystack.find(needle_); at != std::string::npos; at = haystack.find(needle_, at + 1)) {
    const std::size_t end = at + needle_.size();
    if (kind_ == Kind::whole_word) {
      const bool word_before = at > 0 && is_word_character(code_point_before(haystack, at));
      // next_code_point moves the position it is given, so it gets a copy; end is still needed
      // below to step on.
      std::size_t after = end;
      const bool word_after = end < haystack.size() && is_word_character(next_code_point(haystack, after));
      if (word_before || word_after) continue;
    }
    // Spans are in code points, not bytes. In "É a" the needle "a" is found at byte 3 of the
    // folded text and gives the span {2, 3}.
    const std::uint32_t start = code_points_up_to(haystack, at);
    found.push_back({start, start + static_cast<std::uint32_t>(count_code_points(needle_))});
    if (first_only) break;
    // The loop adds 1, so the next search starts at end: "aa" in "aaaa" is found at 0 and 2. A hit
    // refused by the whole-word test skips this and moves on by one byte only.
    at = end - 1;  // matches do not overlap
  }
  return found;
}

std::optional<std::vector<std::uint32_t>> concordance_order(const ConcordanceCell& cell, ConcordanceSort sort,
                                                            std::string_view filter,
                                                            const std::function<bool()>& stop) {
  return concordance_order(cell, std::vector<ConcordanceSort>{sort},
                           ConcordanceFilter::make(filter, ConcordanceFilter::Kind::text).value(), stop);
}

std::optional<std::vector<std::uint32_t>> concordance_order(const ConcordanceCell& cell,
                                                            const std::vector<ConcordanceSort>& keys,
                                                            const ConcordanceFilter& filter,
                                                            const std::function<bool()>& stop) {
  // An empty stop function means the work cannot be stopped.
  const auto stopped = [&](std::size_t i) { return stop && i % kStopCheckInterval == 0 && stop(); };
  std::vector<std::uint32_t> rows;
  rows.reserve(filter.keeps_all() ? cell.size() : 0);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (stopped(i)) return std::nullopt;
    if (!filter.keeps_all()) {
      const ConcordanceLine line = cell.line(i);
      // The three pieces are joined before matching, so a filter can match across the edge of the
      // node. It sees only the context shown, not the rest of the text.
      if (filter.matches(line.left + line.node + line.right, true).empty()) continue;
    }
    rows.push_back(static_cast<std::uint32_t>(i));
  }

  // The keys that compare words, up to the first that ends the comparison.
  std::vector<ConcordanceSort> word_keys;
  ConcordanceSort last = ConcordanceSort::stored;
  for (const ConcordanceSort key : keys) {
    if (!is_word_sort(key)) {
      // Position and stored order leave nothing for later keys to decide: {left1, position,
      // right1} sorts by left1, then by position, and right1 is ignored.
      last = key;
      break;
    }
    word_keys.push_back(key);
  }
  const auto by_position = [&](std::uint32_t a, std::uint32_t b) {
    const std::size_t file_a = cell.part_of(a), file_b = cell.part_of(b);
    // Files compare by their order in the cell, not by name; within a file an earlier start comes
    // first, then a shorter match.
    if (file_a != file_b) return file_a < file_b;
    const MatchSpan x = cell.span(a), y = cell.span(b);
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  };
  if (word_keys.empty()) {
    if (last == ConcordanceSort::position) std::stable_sort(rows.begin(), rows.end(), by_position);
    return rows;
  }

  // One key string per row and level; an empty one (no such word, as at the
  // text's edge) sorts last at its level.
  SortKeyMaker maker;
  // Keys are made once per row, since building them inside the comparison would cut the same lines
  // again many times. They are indexed by level and by place in rows, not by line number.
  std::vector<std::vector<std::string>> key_of_row(word_keys.size(), std::vector<std::string>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (stopped(r)) return std::nullopt;
    const ConcordanceLine line = cell.line(rows[r]);
    for (std::size_t level = 0; level < word_keys.size(); ++level) {
      const std::string_view word = key_word(line, word_keys[level]);
      if (!word.empty()) key_of_row[level][r] = maker.key(word);
    }
  }
  std::vector<std::uint32_t> order(rows.size());
  // The sort moves these places and leaves rows alone, because the keys are looked up by place.
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = static_cast<std::uint32_t>(r);
  // The last chance to stop, as the sort itself runs to its end.
  if (stop && stop()) return std::nullopt;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (const std::vector<std::string>& keys_at_level : key_of_row) {
      const std::string& x = keys_at_level[a];
      const std::string& y = keys_at_level[b];
      // When just one key is empty, the row that has a word goes first.
      if (x.empty() != y.empty()) return y.empty();
      if (x != y) return x < y;
    }
    // Without a position key, false both ways makes the rows equal, and the stable sort keeps them
    // in stored order.
    return last == ConcordanceSort::position && by_position(rows[a], rows[b]);
  });
  std::vector<std::uint32_t> sorted(order.size());
  // Turns the sorted places back into the cell's line numbers.
  for (std::size_t r = 0; r < order.size(); ++r) sorted[r] = rows[order[r]];
  return sorted;
}

void append_clipboard_line(std::string& out, const std::vector<std::string_view>& fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out += '\t';
    first = false;
    // A tab or line break inside a field would split it into further cells or rows when pasted, so
    // each becomes a space.
    for (const char c : field) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  out += '\n';
}

// rows holds the cell's line numbers in the order to copy, as concordance_order returns them, and
// each must be less than the cell's size.
std::string concordance_copy_text(const ConcordanceCell& cell, const std::vector<std::uint32_t>& rows) {
  std::string text;
  append_clipboard_line(text, {kConcordanceHeadings.begin(), kConcordanceHeadings.end()});
  for (const std::uint32_t row : rows) {
    const ConcordanceLine line = cell.line(row);
    // The line and its fields stay in local variables because the views passed below must have
    // something to point into until the append is done.
    const auto fields = line.fields();
    append_clipboard_line(text, {fields.begin(), fields.end()});
  }
  return text;
}

}  // namespace quorvel
