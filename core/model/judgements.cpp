/*
 * Turns judgements into tab-separated text and back, and holds them against a search.
 * parse_judgements reads row by row into a map keyed by match, stopping at the first row it cannot
 * accept; save_judgements refuses keys that would break a row, then writes what judgements_text
 * builds. match_judgements walks the same map in runs of one file and label and puts each
 * judgement in one of three lists. Written rows and lists alike are sorted with FileOrderLess, as
 * the map's own order is not the one wanted.
 */
#include "core/model/judgements.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "core/base/text.h"
#include "core/io/file_io.h"
#include "core/io/save_file.h"

namespace quorvel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Failure failure_on_line(std::size_t line, const std::string& what) {
  return Failure{"Line " + std::to_string(line) + ": " + what};
}

std::string quoted(std::string_view text) {
  std::string result(1, '"');  // not "\"" + text: GCC 12 warns falsely on that
  result.append(text);
  result += '"';
  return result;
}

// A row with n tabs gives n + 1 fields, empty ones included, so an empty last column still counts.
// The fields are views into the row and live no longer than its text.
std::vector<std::string_view> split_tabs(std::string_view row) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  while (true) {
    const std::size_t tab = row.find('\t', begin);
    fields.push_back(row.substr(begin, tab == std::string_view::npos ? std::string_view::npos : tab - begin));
    if (tab == std::string_view::npos) return fields;
    begin = tab + 1;
  }
}

// Digits only: a sign, a space or a decimal point gives nullopt, as does a value past 64 bits,
// which from_chars reports as out of range. Leading zeros pass, so 007 reads as 7.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string match_description(const MatchKey& key) {
  return "file " + quoted(key.file) + ", label " + quoted(key.label) + " at " + std::to_string(key.start) + "-" +
         std::to_string(key.end);
}

bool has_tab_or_break(std::string_view text) { return text.find_first_of("\t\r\n") != std::string_view::npos; }

// Replaces byte for byte, so the length stays the same and CR LF becomes two spaces. UTF-8 never
// uses these three bytes inside a longer character, so no character is split.
void append_without_tabs_or_breaks(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

// Reads fields 0 to 3 unchecked; the caller must have counted them first. The checks run from left
// to right, so a row with several faults is reported by its leftmost. A start equal to the end is
// accepted.
Result<MatchKey> parse_key(const std::vector<std::string_view>& fields, std::size_t line_number) {
  MatchKey key{std::string(fields[0]), std::string(fields[1]), 0, 0};
  if (key.file.empty()) return failure_on_line(line_number, "the file name is empty.");
  if (key.label.empty()) return failure_on_line(line_number, "the label is empty.");
  const auto start = whole_number(fields[2]);
  if (!start) return failure_on_line(line_number, "start is not a whole number: " + quoted(fields[2]) + ".");
  const auto end = whole_number(fields[3]);
  if (!end) return failure_on_line(line_number, "end is not a whole number: " + quoted(fields[3]) + ".");
  if (*start > *end) {
    return failure_on_line(line_number,
                           "start " + std::to_string(*start) + " is after end " + std::to_string(*end) + ".");
  }
  key.start = *start;
  key.end = *end;
  return key;
}

}  // namespace

std::string_view judgement_word(Judgement judgement) {
  switch (judgement) {
    case Judgement::correct:
      return "correct";
    case Judgement::wrong:
      return "wrong";
    case Judgement::unsure:
      break;
  }
  return "unsure";
}

std::optional<Judgement> judgement_named(std::string_view word) {
  std::string lower(word);
  // Folds ASCII letters only, whatever the locale. Spaces are not trimmed: "Wrong" is known, "
  // wrong" is not.
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (Judgement judgement : {Judgement::correct, Judgement::wrong, Judgement::unsure}) {
    if (lower == judgement_word(judgement)) return judgement;
  }
  return std::nullopt;
}

std::optional<Judgement> judgement_for_key(char key) {
  switch (key) {
    case '1':
      return Judgement::correct;
    case '2':
      return Judgement::wrong;
    case '3':
      return Judgement::unsure;
    default:
      return std::nullopt;
  }
}

std::string judgement_line_text(const ConcordanceLine& line) {
  std::string text;
  text.reserve(line.left.size() + line.node.size() + line.right.size() + 2);
  append_without_tabs_or_breaks(text, line.left);
  text.push_back('[');
  append_without_tabs_or_breaks(text, line.node);
  text.push_back(']');
  append_without_tabs_or_breaks(text, line.right);
  return text;
}

Result<Judgements> parse_judgements(std::string_view text) {
  // Left in place, the mark would become part of the first heading field, which would then not
  // equal "file".
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  Judgements judgements;
  // Keyed by the address of the map's own key, which holds because std::map never moves its
  // entries when others are inserted.
  std::unordered_map<const MatchKey*, std::size_t> first_line;  // where each judgement was read
  bool heading_seen = false;
  std::size_t line_number = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    // Counted before blank lines are skipped, so that the number in a failure is the one an editor
    // shows.
    ++line_number;
    const std::size_t newline = text.find('\n', begin);
    std::string_view row =
        text.substr(begin, newline == std::string_view::npos ? std::string_view::npos : newline - begin);
    begin = newline == std::string_view::npos ? text.size() : newline + 1;
    // Taken off before the test for an empty row, so that a blank line ending in CR LF counts as
    // blank too.
    if (row.ends_with('\r')) row.remove_suffix(1);
    if (find_invalid_utf8(row)) return failure_on_line(line_number, "the text is not UTF-8.");
    if (row.empty()) continue;
    const std::vector<std::string_view> fields = split_tabs(row);
    if (!heading_seen) {
      // With both ends given, std::equal also compares the number of fields, so a missing or extra
      // heading fails. Case matters here, unlike in the judgement word.
      if (!std::equal(fields.begin(), fields.end(), kJudgementsHeadings.begin(), kJudgementsHeadings.end())) {
        return failure_on_line(line_number,
                               "the heading must be file, label, start, end, judgement and line, tab-separated.");
      }
      heading_seen = true;
      continue;
    }
    if (fields.size() != kJudgementsHeadings.size()) {
      return failure_on_line(line_number, std::to_string(fields.size()) + " fields, but the heading has " +
                                              std::to_string(kJudgementsHeadings.size()) + ".");
    }
    auto key = parse_key(fields, line_number);
    if (!key) return Failure{key.failure()};
    const auto judgement = judgement_named(fields[4]);
    if (!judgement) {
      return failure_on_line(line_number,
                             "unknown judgement " + quoted(fields[4]) + "; a judgement is correct, wrong or unsure.");
    }
    const auto [entry, added] =
        judgements.try_emplace(std::move(key.value()), JudgedLine{*judgement, std::string(fields[5])});
    if (added) {
      first_line[&entry->first] = line_number;
    } else if (entry->second.judgement != *judgement) {
      return failure_on_line(line_number, "the match " + match_description(entry->first) + " is judged " +
                                              std::string(judgement_word(*judgement)) + " here but " +
                                              std::string(judgement_word(entry->second.judgement)) + " on line " +
                                              std::to_string(first_line[&entry->first]) + ".");
    }
  }
  // Also reached by a text of blank lines only. A heading with no rows below it is valid and gives
  // an empty map.
  if (!heading_seen) return failure_on_line(1, "the file is empty; it needs at least its heading row.");
  return judgements;
}

Result<Judgements> read_judgements(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return Failure{text.failure()};
  return parse_judgements(text.value());
}

std::string judgements_text(const Judgements& judgements, const std::vector<std::string>& file_order) {
  // Pointers to the entries are sorted instead of copies; the map is not changed here, so they
  // stay valid.
  std::vector<const Judgements::value_type*> rows;
  rows.reserve(judgements.size());
  for (const auto& entry : judgements) rows.push_back(&entry);
  const FileOrderLess less(file_order);
  std::sort(rows.begin(), rows.end(), [&](const auto* a, const auto* b) { return less(a->first, b->first); });

  std::string text;
  for (std::size_t i = 0; i < kJudgementsHeadings.size(); ++i) {
    text += kJudgementsHeadings[i];
    text.push_back(i + 1 < kJudgementsHeadings.size() ? '\t' : '\n');
  }
  for (const auto* row : rows) {
    const auto& [key, judged] = *row;
    text += key.file + '\t' + key.label + '\t' + std::to_string(key.start) + '\t' + std::to_string(key.end) + '\t';
    text += judgement_word(judged.judgement);
    text.push_back('\t');
    append_without_tabs_or_breaks(text, judged.line);
    text.push_back('\n');
  }
  return text;
}

std::optional<Failure> save_judgements(const std::string& path, const Judgements& judgements,
                                       const std::vector<std::string>& file_order) {
  // Checked before SaveFile::create, so a refusal comes before any file is opened. The line text
  // needs no check, as judgements_text turns its tabs and breaks into spaces.
  for (const auto& [key, judged] : judgements) {
    if (has_tab_or_break(key.file) || has_tab_or_break(key.label)) {
      return Failure{"The judgements cannot be saved: the match " + match_description(key) +
                     " has a tab or line break in its file name or label."};
    }
  }
  auto file = SaveFile::create(path);
  if (!file) return Failure{file.failure()};
  if (auto failure = file.value().write(judgements_text(judgements, file_order))) return failure;
  return file.value().commit();
}

namespace {

// A match's offsets as one number; nullopt past 32 bits, beyond any stored
// text.
std::optional<std::uint64_t> offsets_code(std::uint64_t start, std::uint64_t end) {
  if (start > UINT32_MAX || end > UINT32_MAX) return std::nullopt;
  // With both offsets under 2^32, start fills the upper half and end the lower, so no two pairs
  // share a code: 1-3 gives 4294967296 + 3 = 4294967299.
  return start << 32 | end;
}

// The judged matches from first to last (one file and label) that spans
// holds, in one pass over spans with a look-up per span in a set as small
// as the judgements.
std::unordered_set<std::uint64_t> judged_offsets_present(const SpanList& spans, Judgements::const_iterator first,
                                                         Judgements::const_iterator last) {
  std::unordered_set<std::uint64_t> judged;
  for (auto entry = first; entry != last; ++entry) {
    // A judgement whose offsets have no code is left out here, and match_judgements then lists it
    // as gone.
    if (const auto code = offsets_code(entry->first.start, entry->first.end)) judged.insert(*code);
  }
  std::unordered_set<std::uint64_t> present;
  for (const MatchSpan& span : spans) {
    // Dereferenced without a test, so this relies on the offsets of stored spans fitting in 32
    // bits.
    const std::uint64_t code = *offsets_code(span.start, span.end);
    if (judged.contains(code)) present.insert(code);
  }
  return present;
}

}  // namespace

JudgementMatching match_judgements(const Judgements& judgements, const SearchSnapshot& snapshot) {
  JudgementMatching matching;
  // The map runs file by file and label by label; each run is held against
  // its label's spans at once.
  for (auto run = judgements.begin(); run != judgements.end();) {
    const MatchKey& key = run->first;
    auto run_end = run;
    while (run_end != judgements.end() && run_end->first.file == key.file && run_end->first.label == key.label)
      ++run_end;

    const FileSearchResult* searched = snapshot.find_file(key.file);
    if (searched == nullptr || searched->spans.empty()) {
      // Not searched: gone; searched for counts only: its matches are unknown.
      auto& destination = searched != nullptr ? matching.unchecked : matching.gone;
      for (auto entry = run; entry != run_end; ++entry) destination.push_back({entry->first, entry->second});
    } else {
      // The label may have no entry or a null list; either gives an empty set, so the whole run
      // ends up in gone.
      const auto* spans = searched->spans.find(key.label);
      const std::unordered_set<std::uint64_t> present = spans != nullptr && *spans != nullptr
                                                            ? judged_offsets_present(**spans, run, run_end)
                                                            : std::unordered_set<std::uint64_t>{};
      for (auto entry = run; entry != run_end; ++entry) {
        // The conditional yields a reference to one of the two lists, so push_back appends to the
        // list itself and not to a copy.
        const auto code = offsets_code(entry->first.start, entry->first.end);
        (code && present.contains(*code) ? matching.found : matching.gone).push_back({entry->first, entry->second});
      }
    }
    run = run_end;
  }
  std::vector<std::string> file_order;
  for (const auto& file : snapshot.files()) file_order.push_back(file->file_name);
  const FileOrderLess less(file_order);
  // The lists were filled in map order, so each is sorted again to follow the order of the
  // search's results.
  for (auto* list : {&matching.found, &matching.gone, &matching.unchecked}) {
    std::sort(list->begin(), list->end(),
              [&](const JudgedMatch& a, const JudgedMatch& b) { return less(a.match, b.match); });
  }
  return matching;
}

}  // namespace quorvel
