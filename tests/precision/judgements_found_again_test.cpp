// Judgements held against a search that kept counts only: the judged
// labels' files are searched again, and the verdicts are exactly those of
// the same judgements held against a search that kept every span.
#include "core/model/judgements_found_again.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/search/corpus_search.h"
#include "tests/foundation/temp_dir.h"
#include "tests/search/snapshot_search.h"

namespace quorvel {
namespace {

using testing::TempDir;

using testing::search_snapshot;

std::vector<MatchKey> keys_of(const std::vector<JudgedMatch>& matches) {
  std::vector<MatchKey> keys;
  for (const JudgedMatch& match : matches) keys.push_back(match.match);
  return keys;
}

// A two-byte character and a CR LF before the matches, so that offsets in
// bytes would miss them; a label without a match in b.txt.
class JudgementsFoundAgain : public ::testing::Test {
 protected:
  std::shared_ptr<const SearchSnapshot> search(MatchKeeping keeping) const {
    SearchRequest request;
    request.pattern_set = {{"NEG", {"\\bnot\\b", "n't"}}, {"Q", {"\\?"}}};
    request.corpus = {{"a.txt", a}, {"b.txt", b}};
    request.keeping = keeping;
    return search_snapshot(request);
  }

  TempDir dir;
  // n't at 7-10, not at 23-26 (code points of the text, where CR LF is one
  // line end); ? at 15 and 46.
  std::string a = dir.write("a.txt", "Café isn't here?\r\nIt is not. Don't ask, not now?");
  std::string b = dir.write("b.txt", "plain words only?");
  Judgements judgements = {
      {{"a.txt", "NEG", 7, 10}, {Judgement::correct, ""}},
      {{"a.txt", "NEG", 23, 26}, {Judgement::wrong, ""}},
      {{"a.txt", "NEG", 8, 11}, {Judgement::correct, ""}},   // byte offsets of the n't: gone
      {{"a.txt", "NEG", 24, 27}, {Judgement::correct, ""}},  // the not as if CR LF were two: gone
      {{"a.txt", "Q", 15, 16}, {Judgement::unsure, ""}},
      {{"b.txt", "NEG", 0, 3}, {Judgement::wrong, ""}},    // no NEG in b.txt at all
      {{"b.txt", "Q", 16, 17}, {Judgement::correct, ""}},
      {{"gone.txt", "NEG", 0, 3}, {Judgement::correct, ""}},
  };
};

TEST_F(JudgementsFoundAgain, GiveTheVerdictsOfASearchThatKeptEverySpan) {
  const JudgementMatching kept = match_judgements(judgements, *search(MatchKeeping::spans));
  ASSERT_TRUE(kept.unchecked.empty());
  const auto counts_only = search(MatchKeeping::counts_only);
  ASSERT_EQ(match_judgements(judgements, *counts_only).unchecked.size(), 7u);

  const Result<JudgementMatching> again = match_judgements_finding_again(judgements, *counts_only);
  ASSERT_TRUE(again) << again.failure();
  EXPECT_TRUE(again.value().unchecked.empty());
  EXPECT_EQ(keys_of(again.value().found), keys_of(kept.found));
  EXPECT_EQ(keys_of(again.value().gone), keys_of(kept.gone));
  EXPECT_EQ(keys_of(again.value().found),
            (std::vector<MatchKey>{{"a.txt", "NEG", 7, 10}, {"a.txt", "Q", 15, 16}, {"a.txt", "NEG", 23, 26},
                                   {"b.txt", "Q", 16, 17}}));
  EXPECT_EQ(again.value().found[0].judged.judgement, Judgement::correct);
  EXPECT_EQ(keys_of(again.value().gone),
            (std::vector<MatchKey>{{"a.txt", "NEG", 8, 11}, {"a.txt", "NEG", 24, 27}, {"b.txt", "NEG", 0, 3},
                                   {"gone.txt", "NEG", 0, 3}}));
}

TEST_F(JudgementsFoundAgain, AFileChangedSinceTheSearchIsNamedNotMatched) {
  const auto counts_only = search(MatchKeeping::counts_only);
  {
    // The same length, other bytes: only the hash tells.
    std::ofstream out(a, std::ios::binary | std::ios::trunc);
    out << "Cafe isn't here?\r\nIt is not. Don't ask, not now?!";
  }
  const Result<JudgementMatching> again = match_judgements_finding_again(judgements, *counts_only);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.failure(), "a.txt has changed since the search; search again");
}

}  // namespace
}  // namespace quorvel
