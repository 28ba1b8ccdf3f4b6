/*
 * Finds the text spans behind a count: the tokens of a type, or those matches of a label that have
 * a given form, collocate or cluster. Functions on a single text return the spans, the overloads
 * on a list of files run them per file, and cell_of joins the results in file order. The overloads
 * on a snapshot first bring back texts that were let go and then call the list overloads. Work on
 * several files at once shares no result slot, since each file writes its own entry of lines.
 */
#include "core/model/word_concordance.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/search/found_again.h"

namespace quorvel {

namespace {

bool starts_code_point(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::string_view token_text(std::string_view utf8, const TokenSpan& token) {
  return utf8.substr(token.begin, token.end - token.begin);
}

// Spans in code points of byte ranges, first to last: counts the code points
// walked past once for the whole text.
class CodePointCounter {
 public:
  explicit CodePointCounter(std::string_view utf8) : utf8_(utf8) {}
  // Offsets must not decrease from call to call: the counter cannot go back, and a smaller offset
  // would get the count of the later position. In a text of a two-byte letter, a space and "a",
  // at(3) gives 2 and at(4) gives 3.
  std::uint32_t at(std::size_t byte) {
    for (; byte_ < byte; ++byte_) code_points_ += starts_code_point(utf8_[byte_]) ? 1 : 0;
    return code_points_;
  }

 private:
  std::string_view utf8_;
  std::size_t byte_ = 0;
  std::uint32_t code_points_ = 0;
};

// Null means the file has no list for the label, which callers treat differently from a list that
// is empty.
const SpanList* spans_of(const FileSearchResult& file, const std::string& label) {
  const auto* spans = file.spans.find(label);
  return spans != nullptr && *spans ? spans->get() : nullptr;
}

// One file's lines of a cell, or why there are none.
struct FileLines {
  bool data_missing = false;
  std::shared_ptr<const SpanList> spans;
};

// A file whose text is let go holds tokens of type, as far as its own types
// tell; without them, it may.
bool may_hold_type(const FileSearchResult& file, const std::string& type) {
  return !file.gathered || !file.gathered->types || file.gathered->types->count_of(type).frequency > 0;
}

// The cell of the files' lines, in file order.
ConcordanceOutcome cell_of(std::span<const SearchedFile> files, std::vector<FileLines>& lines) {
  std::vector<ConcordanceCell::Part> parts;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // One file with missing data turns the whole cell into a warning, so a partial set of lines is
    // never returned. This also comes before the size limit, which is tested after the loop.
    if (lines[i].data_missing) {
      return {ConcordanceOutcome::Kind::warning, {}, 0};
    }
    if (!lines[i].spans || lines[i].spans->empty()) continue;
    count += lines[i].spans->size();
    // The spans are moved out, so lines must not be used again after this call.
    parts.push_back({files[i]->file_name, files[i]->text, std::move(lines[i].spans)});
  }
  // The limit is on the sum over the files, and exactly kMaxConcordanceLines lines are still
  // shown. Above it just the count is returned, without the lines.
  if (count > kMaxConcordanceLines) return {ConcordanceOutcome::Kind::too_large, {}, count};
  if (parts.empty()) return {};
  return {ConcordanceOutcome::Kind::lines, ConcordanceCell(std::move(parts)), 0};
}

}  // namespace

SpanList type_spans(const CorpusText& text, std::string_view type, TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  SpanList spans;
  CodePointCounter code_points(utf8);
  TokenScanner scanner(utf8);
  std::string token_type_buffer;
  while (const std::optional<TokenSpan> token = scanner.next()) {
    const std::string_view written = token_text(utf8, *token);
    // Lowercasing keeps a token's length in all but a few scripts: a cheap
    // first look that still lets those through to the exact comparison.
    if (type_case == TypeCase::as_written && written.size() != type.size()) continue;
    make_type(written, type_case, token_type_buffer);
    if (token_type_buffer != type) continue;
    // The begin is asked for before the end because the counter moves only forward. Tokens skipped
    // above need no call; their code points are counted on the way to the next hit.
    const std::uint32_t start = code_points.at(token->begin);
    spans.push_back({start, code_points.at(token->end)});
  }
  return spans;
}

SpanList nodes_with_collocate(const CorpusText& text, std::span<const TokenSpan> tokens,
                              std::span<const MatchSpan> nodes, std::string_view collocate, CollocateWindow window,
                              TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  std::vector<TokensAround> around;
  around.reserve(nodes.size());
  // Marks the tokens covered by any node, not just the current one. It must be complete before the
  // second loop, as a window can reach into a node that comes later.
  std::vector<bool> in_node(tokens.size(), false);
  for (const MatchSpan& node : nodes) {
    around.push_back(tokens_around(tokens, text.byte_offset(node.start), text.byte_offset(node.end)));
    for (std::size_t i = around.back().before_end; i < around.back().after_begin; ++i) in_node[i] = true;
  }
  std::string buffer;
  const auto is_collocate = [&](std::size_t i) {
    // A token inside a node never counts as the collocate, but it still takes up a place in the
    // window.
    if (in_node[i]) return false;
    make_type(token_text(utf8, tokens[i]), type_case, buffer);
    return buffer == collocate;
  };
  SpanList kept;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const TokensAround& place = around[n];
    // The min keeps the unsigned subtraction from wrapping: with before_end 3 and a window of 5
    // the range starts at 0, with before_end 10 it starts at 5.
    const std::size_t before_begin = place.before_end - std::min<std::size_t>(place.before_end, window.before);
    // Cut at the end of the text: with 20 tokens, after_begin 18 and a window of 5, the range ends
    // at 20.
    const std::size_t after_end = std::min(tokens.size(), place.after_begin + window.after);
    bool holds = false;
    // Both loops stop at the first hit, so a node is kept once however many collocates surround
    // it.
    for (std::size_t i = before_begin; i < place.before_end && !holds; ++i) holds = is_collocate(i);
    for (std::size_t i = place.after_begin; i < after_end && !holds; ++i) holds = is_collocate(i);
    if (holds) kept.push_back(nodes[n]);
  }
  return kept;
}

SpanList matches_with_form(const CorpusText& text, std::span<const MatchSpan> matches, std::string_view form,
                           TypeCase type_case) {
  SpanList kept;
  for (const MatchSpan& match : matches) {
    // Matches are passed one at a time so that the form returned belongs to this match; front()
    // relies on there being one.
    if (form_types(text, std::span(&match, 1), type_case).front() == form) kept.push_back(match);
  }
  return kept;
}

SpanList matches_with_cluster(const CorpusText& text, std::span<const TokenSpan> tokens,
                              std::span<const MatchSpan> matches, std::string_view cluster, ClusterSpan span,
                              TypeCase type_case) {
  SpanList kept;
  for (const MatchSpan& match : matches) {
    const std::vector<std::string> made = cluster_types(text, tokens, std::span(&match, 1), span, type_case);
    // A match may yield no cluster at all, so emptiness is tested before front() is read.
    if (!made.empty() && made.front() == cluster) kept.push_back(match);
  }
  return kept;
}

ConcordanceOutcome type_concordance(std::span<const SearchedFile> files, const std::string& type,
                                    TypeCase type_case, unsigned threads) {
  std::vector<FileLines> lines(files.size());
  for_each_index(files.size(), threads, [&](std::size_t i) {
    const FileSearchResult& file = *files[i];
    if (!file.text) {
      // A file that counted tokens of the type cannot show them.
      lines[i].data_missing = file.gathered && file.gathered->types && file.gathered->types->count_of(type).frequency > 0;
      return;
    }
    lines[i].spans = std::make_shared<const SpanList>(type_spans(*file.text, type, type_case));
  });
  return cell_of(files, lines);
}

ConcordanceOutcome label_lines_with(std::span<const SearchedFile> files, const std::string& label,
                                    const LabelLinesChoice& choice, TypeCase type_case, unsigned threads) {
  std::vector<FileLines> lines(files.size());
  for_each_index(files.size(), threads, [&](std::size_t i) {
    const FileSearchResult& file = *files[i];
    const SpanList* matches = spans_of(file, label);
    const std::uint64_t* counted = file.counts.find(label);
    if (!file.text || matches == nullptr) {
      // Without text or spans the earlier count decides: above zero, there are lines that cannot
      // be shown and the cell becomes a warning; otherwise the file simply adds nothing.
      lines[i].data_missing = counted != nullptr && *counted > 0;
      return;
    }
    if (matches->empty()) return;
    SpanList kept;
    switch (choice.kind) {
      case LabelLinesChoice::Kind::form:
        kept = matches_with_form(*file.text, *matches, choice.text, type_case);
        break;
      case LabelLinesChoice::Kind::collocate:
      case LabelLinesChoice::Kind::cluster: {
        // Splitting the text into tokens is left to the two kinds that need it; a form is found
        // from the match alone.
        const std::vector<TokenSpan> tokens = token_spans(file.text->utf8());
        kept = choice.kind == LabelLinesChoice::Kind::collocate
                   ? nodes_with_collocate(*file.text, tokens, *matches, choice.text, choice.window, type_case)
                   : matches_with_cluster(*file.text, tokens, *matches, choice.text, choice.cluster_span, type_case);
        break;
      }
    }
    lines[i].spans = std::make_shared<const SpanList>(std::move(kept));
  });
  return cell_of(files, lines);
}

std::uint64_t bytes_to_read_for_type(std::span<const SearchedFile> files, const std::string& type) {
  std::uint64_t bytes = 0;
  for (const SearchedFile& file : files) {
    // The same test decides which files type_concordance on a snapshot reads again, so the two
    // must change together for the sum to stay true.
    if (!file->text && may_hold_type(*file, type)) bytes += file->fingerprint.size;
  }
  return bytes;
}

Result<ConcordanceOutcome> type_concordance(const SearchSnapshot& snapshot, const std::string& type, TypeCase type_case,
                                            const std::function<bool()>& stop) {
  // A copy of the list, so that entries can be replaced below while the snapshot keeps its own.
  std::vector<SearchedFile> files = snapshot.files();
  for (SearchedFile& file : files) {
    // Files skipped here without a text are known to hold no token of the type, so the call below
    // does not take them for missing data.
    if (file->text || !may_hold_type(*file, type)) continue;
    Result<std::shared_ptr<const CorpusText>> text = read_text_again(snapshot, *file, stop);
    if (!text) return Failure{text.failure()};
    // The text goes into a copy of the result, leaving the one the snapshot holds without it. The
    // new entry keeps the text alive while the lines are made.
    auto with_text = std::make_shared<FileSearchResult>(*file);
    with_text->text = std::move(text.value());
    file = std::move(with_text);
  }
  return type_concordance(files, type, type_case);
}

Result<ConcordanceOutcome> label_lines_with(const SearchSnapshot& snapshot, const std::string& label,
                                            const LabelLinesChoice& choice, TypeCase type_case,
                                            const std::function<bool()>& stop) {
  const FoundAgain found = find_again(snapshot, snapshot.files(), label, true, stop);
  // If the label's matches cannot be found again, the whole call fails and no lines are built from
  // the files that did succeed.
  if (!found.found()) return Failure{not_found_text(found)};
  return label_lines_with(found.files, label, choice, type_case);
}

}  // namespace quorvel
