#include "core/model/concordance.h"

#include <algorithm>

#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "core/base/text.h"

namespace quorvel {

namespace {

// A stored text has LF line ends only, but a line must never show a line
// break, whatever its source.
std::string displayable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') continue;
    shown.push_back(c == '\n' ? ' ' : c);
  }
  return shown;
}

}  // namespace

ConcordanceCell::ConcordanceCell(std::string file_name, std::shared_ptr<const CorpusText> text,
                                 std::shared_ptr<const SpanList> spans)
    : ConcordanceCell(std::vector<Part>{{std::move(file_name), std::move(text), std::move(spans)}}) {}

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
  const std::size_t context_start = start > kContextWidth ? start - kContextWidth : 0;
  const std::size_t context_end = std::min(text.length(), end + kContextWidth);
  return ConcordanceLine{
      part.file_name,
      displayable(text.slice(context_start, start)),
      displayable(text.slice(start, end)),
      displayable(text.slice(end, context_end)),
  };
}

ConcordanceOutcome open_concordance(const AnalysisState& state, std::size_t column_position,
                                    const std::string& label) {
  if (column_position == 0) return {};  // the PATTERN column
  const std::size_t file_index = column_position - 1;
  if (file_index >= state.results.size()) return {};
  return open_concordance_of_file(state, state.results.at_position(file_index).first, label);
}

ConcordanceOutcome open_concordance_of_file(const AnalysisState& state, const std::string& file_name,
                                            const std::string& label) {
  const auto* counts = state.results.find(file_name);
  if (counts == nullptr) return {ConcordanceOutcome::Kind::warning, {}};
  const std::uint64_t* count = counts->find(label);
  if (count == nullptr || *count == 0) return {};

  const auto text = state.corpus_texts.find(file_name);
  const auto file_spans = state.match_positions.find(file_name);
  const std::shared_ptr<const SpanList>* spans =
      file_spans == state.match_positions.end() ? nullptr : file_spans->second.find(label);
  const bool text_usable = text != state.corpus_texts.end() && text->second && text->second->length() > 0;
  const bool spans_usable = spans != nullptr && *spans && !(*spans)->empty();
  if (!text_usable || !spans_usable) return {ConcordanceOutcome::Kind::warning, {}};
  if ((*spans)->size() > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, (*spans)->size()};

  return {ConcordanceOutcome::Kind::lines, ConcordanceCell(file_name, text->second, *spans)};
}

ConcordanceOutcome open_concordance_of_label(const AnalysisState& state, const std::string& label) {
  std::vector<ConcordanceCell::Part> parts;
  std::uint64_t lines = 0;
  for (const auto& [file_name, counts] : state.results) {
    ConcordanceOutcome file = open_concordance_of_file(state, file_name, label);
    if (file.kind == ConcordanceOutcome::Kind::nothing) continue;
    if (file.kind == ConcordanceOutcome::Kind::warning) return file;
    if (file.kind == ConcordanceOutcome::Kind::too_large) {
      lines += file.lines;
      continue;
    }
    lines += file.cell.size();
    parts.push_back({file_name, state.corpus_texts.at(file_name), *state.match_positions.at(file_name).find(label)});
  }
  if (lines > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, lines};
  if (parts.empty()) return {};
  return {ConcordanceOutcome::Kind::lines, ConcordanceCell(std::move(parts))};
}

// ---- Sorting, filtering, copying ------------------------------------------

namespace {

bool is_word_character(char32_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == U'_' || c == U'\'' || c == U'\u2019';
}

// The words of a context, in text order.
std::vector<std::string_view> words_of(std::string_view utf8) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < utf8.size()) {
    const std::size_t here = pos;
    const bool word = is_word_character(next_code_point(utf8, pos));
    if (word && word_start == std::string_view::npos) word_start = here;
    if (!word && word_start != std::string_view::npos) {
      words.push_back(utf8.substr(word_start, here - word_start));
      word_start = std::string_view::npos;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(utf8.substr(word_start));
  return words;
}

// Root collation, case ignored: "Äpfel" sorts among the a's, as a reader of
// any Latin-script language expects, where byte order would put it after z.
class SortKeyMaker {
 public:
  SortKeyMaker() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open("", &status));
    if (U_SUCCESS(status)) ucol_setStrength(collator_.get(), UCOL_SECONDARY);
    else collator_.reset();
  }

  std::string key(std::string_view utf8) {
    if (!collator_) return std::string(utf8);  // no collation data: code-point order
    UErrorCode status = U_ZERO_ERROR;
    utf16_.resize(utf8.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::string key(static_cast<std::size_t>(length) * 3 + 16, '\0');
    int32_t needed = ucol_getSortKey(collator_.get(), utf16_.data(), length,
                                     reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(needed));
      needed = ucol_getSortKey(collator_.get(), utf16_.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                               needed);
    }
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);  // drop the terminating 0
    return key;
  }

 private:
  struct Closer {
    void operator()(UCollator* collator) const { ucol_close(collator); }
  };
  std::unique_ptr<UCollator, Closer> collator_;
  std::vector<UChar> utf16_;
};

// Case-folded text with every line break shown as a space, as a line shows it.
std::string folded(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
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

constexpr std::size_t kStopCheckInterval = 4096;

}  // namespace

std::string collation_key(std::string_view text) { return SortKeyMaker().key(text); }

std::optional<std::vector<std::uint32_t>> concordance_order(const ConcordanceCell& cell, ConcordanceSort sort,
                                                            std::string_view filter,
                                                            const std::function<bool()>& stop) {
  const auto stopped = [&](std::size_t i) { return stop && i % kStopCheckInterval == 0 && stop(); };
  const std::string needle = folded(filter);
  std::vector<std::uint32_t> rows;
  rows.reserve(needle.empty() ? cell.size() : 0);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (stopped(i)) return std::nullopt;
    if (!needle.empty()) {
      const ConcordanceLine line = cell.line(i);
      if (folded(line.left + line.node + line.right).find(needle) == std::string::npos) continue;
    }
    rows.push_back(static_cast<std::uint32_t>(i));
  }

  if (sort == ConcordanceSort::stored) return rows;
  if (sort == ConcordanceSort::position) {
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::size_t file_a = cell.part_of(a), file_b = cell.part_of(b);
      if (file_a != file_b) return file_a < file_b;
      const MatchSpan x = cell.span(a), y = cell.span(b);
      return x.start != y.start ? x.start < y.start : x.end < y.end;
    });
    return rows;
  }

  SortKeyMaker keys;
  std::vector<std::string> key_of_row(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (stopped(r)) return std::nullopt;
    const ConcordanceLine line = cell.line(rows[r]);
    std::string_view word;
    if (sort == ConcordanceSort::node) {
      word = line.node;
    } else {
      const bool left = sort == ConcordanceSort::left1 || sort == ConcordanceSort::left2;
      const std::size_t nth = sort == ConcordanceSort::left2 || sort == ConcordanceSort::right2 ? 2 : 1;
      const std::vector<std::string_view> words = words_of(left ? line.left : line.right);
      if (words.size() >= nth) word = left ? words[words.size() - nth] : words[nth - 1];
    }
    if (!word.empty()) key_of_row[r] = keys.key(word);
  }
  std::vector<std::uint32_t> order(rows.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = static_cast<std::uint32_t>(r);
  if (stop && stop()) return std::nullopt;
  // Lines without such a word (a match at the text's edge) go last.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const bool a_empty = key_of_row[a].empty(), b_empty = key_of_row[b].empty();
    if (a_empty != b_empty) return b_empty;
    return key_of_row[a] < key_of_row[b];
  });
  std::vector<std::uint32_t> sorted(order.size());
  for (std::size_t r = 0; r < order.size(); ++r) sorted[r] = rows[order[r]];
  return sorted;
}

void append_clipboard_line(std::string& out, const std::vector<std::string_view>& fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out += '\t';
    first = false;
    for (const char c : field) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  out += '\n';
}

std::string concordance_copy_text(const ConcordanceCell& cell, const std::vector<std::uint32_t>& rows) {
  std::string text;
  append_clipboard_line(text, {kConcordanceHeadings.begin(), kConcordanceHeadings.end()});
  for (const std::uint32_t row : rows) {
    const ConcordanceLine line = cell.line(row);
    const auto fields = line.fields();
    append_clipboard_line(text, {fields.begin(), fields.end()});
  }
  return text;
}

}  // namespace quorvel
