// Judgements: a person's verdict on single matches (correct, wrong or
// unsure), the judgements file that keeps them beside a session, and which
// of them still name a match after a new search.
//
// The judgements file is tab-separated UTF-8 with the heading row
//
//   file  label  start  end  judgement  line
//
// and one row per judged match: the file name as the statistics table's
// headings write it, the label, the match's code-point offsets as the
// concordance gives them, the judgement word, and the concordance line with
// the match in brackets, for whoever reads the file. Reading is lenient
// where people edit such files (rows in any order, a line that no longer
// reads as today's text, a byte-order mark, CR LF line ends, blank lines, a
// judgement word in any case) and strict elsewhere.
//
// Plain functions of their arguments; safe for concurrent use by multiple
// threads.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/model/concordance.h"
#include "core/model/match_key.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

enum class Judgement { correct, wrong, unsure };

// "correct", "wrong", "unsure".
std::string_view judgement_word(Judgement judgement);
// The judgement a word names, in any case; nullopt for any other word.
std::optional<Judgement> judgement_named(std::string_view word);
// The Concordance tab's keys: '1' correct, '2' wrong, '3' unsure.
std::optional<Judgement> judgement_for_key(char key);

inline constexpr std::array<std::string_view, 6> kJudgementsHeadings{"file", "label",     "start",
                                                                     "end",  "judgement", "line"};

struct JudgedLine {
  Judgement judgement = Judgement::unsure;
  std::string line;  // for the reader only: never used to find the match
  bool operator==(const JudgedLine&) const = default;
};

// One judgement per match.
using Judgements = std::map<MatchKey, JudgedLine>;

// The reader's line for a concordance line: LEFT, then NODE in brackets,
// then RIGHT, a tab or line break shown as a space.
std::string judgement_line_text(const ConcordanceLine& line);

// Parses a judgements file. The failure names the line, counted from 1
// ("Line 4: unknown judgement \"yes\"; ..."): a heading other than the one
// above, a row without six fields, an empty file name or label, offsets that
// are not whole numbers or a start after the end, an unknown judgement word,
// a match judged twice with different words, text that is not UTF-8. A
// match judged twice alike keeps its first row.
Result<Judgements> parse_judgements(std::string_view text);

// Reads and parses the judgements file at path.
Result<Judgements> read_judgements(const std::string& path);

// The file's text: the heading, then a row per judgement in file order
// (see sort_in_file_order), then by start.
std::string judgements_text(const Judgements& judgements, const std::vector<std::string>& file_order);

// Writes judgements_text to path whole or not at all (SaveFile). Refuses a
// file name or label that holds a tab or line break: its row would not read
// back.
std::optional<Failure> save_judgements(const std::string& path, const Judgements& judgements,
                                       const std::vector<std::string>& file_order);

struct JudgedMatch {
  MatchKey match;
  JudgedLine judged;
};

// A set of judgements held against the matches of a search. A judgement is
// found when its file was searched and its label has a match at exactly
// those offsets; it is gone when the file was searched and has no such
// match (the pattern, the label or the file changed), or the file is no
// longer among the searched files; it is unchecked when the search kept
// counts only for its file, so its matches are unknown. A judgement is never
// moved to a nearby match. Each list in file order, then by start.
struct JudgementMatching {
  std::vector<JudgedMatch> found;
  std::vector<JudgedMatch> gone;
  std::vector<JudgedMatch> unchecked;
};

// Against the outputs of the state's last search; file order is the order
// of its results.
JudgementMatching match_judgements(const Judgements& judgements, const SearchSnapshot& snapshot);

}  // namespace quorvel
