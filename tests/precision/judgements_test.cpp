// Judgements: the file keeps them through a save and a reading, whatever a
// person did to its row order or its lines; a damaged file is refused with
// its line number; and a judged match a new search no longer finds is
// reported as gone, never handed to the match beside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/judgements.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

// The tests take the judgements through their two uses: as tab-separated text, written and parsed
// back, and as keys looked up in a search result. The file tests compare whole Judgements values,
// so a changed key, verdict or line text fails them, while row order counts where the written text
// itself is compared. The search tests build a snapshot by hand with searched, pass it to
// match_judgements and reduce the lists that come back to their keys with keys_of. Both halves
// start from sample_judgements, and a key there is the file, the label, the start and the end
// together.
constexpr const char* kHeading = "file\tlabel\tstart\tend\tjudgement\tline\n";

// The entries are out of order on purpose: b.txt stands on both sides of a.txt, and its 40-44
// comes before its 3-7. Two labels share 3-7 in b.txt with different verdicts, so code that left
// the label out of the key would lose one of the four.
Judgements sample_judgements() {
  return {
      {{"b.txt", "NOUN", 40, 44}, {Judgement::wrong, "the [dogs] bark"}},
      {{"a.txt", "NOUN", 12, 15}, {Judgement::correct, "a [cat]"}},
      {{"b.txt", "NOUN", 3, 7}, {Judgement::unsure, "[runs]"}},
      {{"b.txt", "VERB", 3, 7}, {Judgement::correct, "[runs]"}},
  };
}

TEST(JudgementWords, KeysAndWordsNameTheSameJudgements) {
  EXPECT_EQ(judgement_for_key('1'), Judgement::correct);
  EXPECT_EQ(judgement_for_key('2'), Judgement::wrong);
  EXPECT_EQ(judgement_for_key('3'), Judgement::unsure);
  // A key without a judgement gives nullopt, not a default verdict.
  EXPECT_EQ(judgement_for_key('4'), std::nullopt);
  for (Judgement judgement : {Judgement::correct, Judgement::wrong, Judgement::unsure}) {
    EXPECT_EQ(judgement_named(judgement_word(judgement)), judgement);
  }
  EXPECT_EQ(judgement_named("Correct"), Judgement::correct);  // a spreadsheet capitalises
  EXPECT_EQ(judgement_named("yes"), std::nullopt);
}

// The corpus order passed in decides the order of files, so b.txt precedes a.txt against the
// alphabet. Within b.txt the start comes before the label: VERB at 3 stands between NOUN at 3 and
// NOUN at 40. A file the corpus lacks still gets its row, at the end.
TEST(JudgementsFile, IsWrittenInFileOrderThenByStart) {
  // b.txt comes first in the corpus; unknown.txt is in none of it.
  Judgements judgements = sample_judgements();
  // The line's tabs and break become spaces in the row. Kept as they are, they would add fields
  // and cut the row in two, and the parser wants six fields on each row.
  judgements[{"unknown.txt", "NOUN", 0, 1}] = {Judgement::wrong, "line\twith\ttabs\nand a break"};
  EXPECT_EQ(judgements_text(judgements, {"b.txt", "a.txt"}),
            std::string(kHeading) +
                "b.txt\tNOUN\t3\t7\tunsure\t[runs]\n"
                "b.txt\tVERB\t3\t7\tcorrect\t[runs]\n"
                "b.txt\tNOUN\t40\t44\twrong\tthe [dogs] bark\n"
                "a.txt\tNOUN\t12\t15\tcorrect\ta [cat]\n"
                "unknown.txt\tNOUN\t0\t1\twrong\tline with tabs and a break\n");
}

TEST(JudgementsFile, SurvivesSavingAndReopening) {
  testing::TempDir folder;
  const std::string path = (folder.path() / "study.judgements.tsv").string();
  // Saving reports a failure as a value, so nullopt means the file was written.
  ASSERT_EQ(save_judgements(path, sample_judgements(), {"a.txt", "b.txt"}), std::nullopt);
  const auto reopened = read_judgements(path);
  ASSERT_TRUE(reopened) << reopened.failure();
  EXPECT_EQ(reopened.value(), sample_judgements());

  // A second save replaces the first whole.
  Judgements fewer{{{"a.txt", "NOUN", 12, 15}, {Judgement::wrong, "a [cat]"}}};
  // The second set judges the same match wrong where the first said correct. Had the new row been
  // added to the old ones, the reading below would meet two verdicts for one match, which the
  // parser refuses.
  ASSERT_EQ(save_judgements(path, fewer, {"a.txt"}), std::nullopt);
  EXPECT_EQ(read_judgements(path).value(), fewer);
}

TEST(JudgementsFile, RefusesToWriteARowThatWouldNotReadBack) {
  testing::TempDir folder;
  const std::string path = (folder.path() / "j.tsv").string();
  // The tab is in the file name here, which is part of the key. Turning it into a space, as is
  // done for the line text, would make the row name another file, so the save fails instead.
  const Judgements judgements{{{"a\tb.txt", "NOUN", 1, 2}, {Judgement::correct, ""}}};
  const auto failure = save_judgements(path, judgements, {});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->description.find("tab or line break"), std::string::npos) << failure->description;
  // The refusal leaves no file behind, not even one with just the heading.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(JudgementsFile, ReadsWhatPeopleDoToIt) {
  // Rows reordered, CR LF ends, a mark, blank lines, a word capitalised, a
  // line edited, the same judgement twice.
  const std::string text =
      "\xEF\xBB\xBF"
      "file\tlabel\tstart\tend\tjudgement\tline\r\n"
      "b.txt\tNOUN\t40\t44\tWrong\tsomething else entirely\r\n"
      "\r\n"
      "a.txt\tNOUN\t12\t15\tcorrect\t\r\n"
      "b.txt\tNOUN\t40\t44\twrong\tthe [dogs] bark\r\n";
  const auto parsed = parse_judgements(text);
  ASSERT_TRUE(parsed) << parsed.failure();
  // The repeated row agrees with the first, so it is accepted and adds nothing; the line text of
  // the first one stays. The empty line field of a.txt is valid too.
  const Judgements expected{
      {{"a.txt", "NOUN", 12, 15}, {Judgement::correct, ""}},
      {{"b.txt", "NOUN", 40, 44}, {Judgement::wrong, "something else entirely"}},
  };
  EXPECT_EQ(parsed.value(), expected);
  // A heading with no rows is a valid file without judgements, unlike the empty text, which the
  // next test expects to be refused.
  EXPECT_TRUE(parse_judgements(kHeading).value().empty());
}

TEST(JudgementsFile, RefusesADamagedFileNamingTheLine) {
  struct Case {
    std::string text;
    std::string failure;
  };
  const std::string row = "a.txt\tNOUN\t1\t4\tcorrect\tx\n";
  const std::vector<Case> cases{
      {"", "Line 1: the file is empty"},
      {"file\tlabel\tstart\tend\tjudgement\n", "Line 1: the heading must be"},
      {"label\tfile\tstart\tend\tjudgement\tline\n", "Line 1: the heading must be"},
      {kHeading + row + "a.txt\tNOUN\t1\t4\tcorrect\n", "Line 3: 5 fields, but the heading has 6."},
      {kHeading + std::string("a.txt\tNOUN\tone\t4\tcorrect\tx\n"), "Line 2: start is not a whole number: \"one\"."},
      {kHeading + std::string("a.txt\tNOUN\t1\t-4\tcorrect\tx\n"), "Line 2: end is not a whole number: \"-4\"."},
      {kHeading + std::string("a.txt\tNOUN\t1\t99999999999999999999\tcorrect\tx\n"), "Line 2: end is not a whole"},
      {kHeading + std::string("a.txt\tNOUN\t5\t4\tcorrect\tx\n"), "Line 2: start 5 is after end 4."},
      {kHeading + std::string("a.txt\tNOUN\t1\t4\tyes\tx\n"), "Line 2: unknown judgement \"yes\""},
      {kHeading + std::string("\tNOUN\t1\t4\tcorrect\tx\n"), "Line 2: the file name is empty."},
      {kHeading + std::string("a.txt\t\t1\t4\tcorrect\tx\n"), "Line 2: the label is empty."},
      {kHeading + row + "\n" + "a.txt\tNOUN\t1\t4\twrong\ty\n",
       "Line 4: the match file \"a.txt\", label \"NOUN\" at 1-4 is judged wrong here but correct on line 2."},
      {kHeading + std::string("a.txt\tNOUN\t1\t4\tcorrect\t\xFF\n"), "Line 2: the text is not UTF-8."},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_judgements(c.text);
    ASSERT_FALSE(parsed) << c.text;
    // Only as much of the message as the case spells out is compared, so a case may stop before
    // the end of the wording.
    EXPECT_EQ(parsed.failure().substr(0, c.failure.size()), c.failure) << parsed.failure();
  }
}

TEST(JudgementLineText, MarksTheMatchAndFlattensTheLine) {
  // The brackets go round the third field, the match. The tab and the break each become one space,
  // which leaves a single space on either side of [dog].
  EXPECT_EQ(judgement_line_text({"a.txt", "the\tbig ", "dog", "\nbarks"}), "the big [dog] barks");
}

// ---- Judgements against a search --------------------------------------

struct SearchedFile {
  std::string name;
  std::vector<std::pair<std::string, SpanList>> spans;  // none: the search kept counts only
  // When true, the lengths of the lists above still become the counts, but the spans themselves
  // are not stored.
  bool counts_only = false;
};

// Builds a search result without searching. Each label serves as its own expression, and files are
// added in the order given, which is the order the tests expect the matches back in.
SearchSnapshot searched(const std::vector<std::string>& labels, const std::vector<SearchedFile>& files) {
  SearchInputs inputs;
  for (const std::string& label : labels) inputs.pattern_set.push_back({label, {label}});
  SearchSnapshot snapshot(std::move(inputs));
  for (const SearchedFile& file : files) {
    auto result = std::make_shared<FileSearchResult>();
    result->file_name = file.name;
    for (const auto& [label, list] : file.spans) {
      result->counts.assign(label, list.size());
      if (!file.counts_only) result->spans.assign(label, std::make_shared<const SpanList>(list));
    }
    snapshot.add_file(std::move(result));
  }
  return snapshot;
}

// Keeps the order of the matches, so comparing the keys also checks how they were sorted.
std::vector<MatchKey> keys_of(const std::vector<JudgedMatch>& matches) {
  std::vector<MatchKey> keys;
  for (const JudgedMatch& match : matches) keys.push_back(match.match);
  return keys;
}

TEST(MatchJudgements, FindsJudgedMatchesByTheirOffsetsWhateverTheLineSays) {
  // NOUN's spans are stored with 40-44 before 3-7, yet the matches are expected back by start.
  const SearchSnapshot state = searched({"NOUN", "VERB"}, {{"b.txt", {{"NOUN", {{40, 44}, {3, 7}}}, {"VERB", {{3, 7}}}}},
                                                          {"a.txt", {{"NOUN", {{12, 15}}}}}});
  Judgements judgements = sample_judgements();
  judgements[{"a.txt", "NOUN", 12, 15}].line = "an edited line";
  const JudgementMatching matching = match_judgements(judgements, state);
  EXPECT_EQ(
      keys_of(matching.found),
      (std::vector<MatchKey>{
          {"b.txt", "NOUN", 3, 7}, {"b.txt", "VERB", 3, 7}, {"b.txt", "NOUN", 40, 44}, {"a.txt", "NOUN", 12, 15}}));
  EXPECT_EQ(matching.found.back().judged.judgement, Judgement::correct);
  EXPECT_TRUE(matching.gone.empty());
  EXPECT_TRUE(matching.unchecked.empty());
}

TEST(MatchJudgements, ReportsAJudgedMatchThatDisappearedAndMovesItNowhere) {
  // After the pattern changed, NOUN's match at 40-44 of b.txt became 40-45
  // and the one at 3-7 is gone; VERB no longer exists; a.txt was not
  // searched; c.txt was searched for counts only.
  const SearchSnapshot state =
      searched({"NOUN"}, {{"b.txt", {{"NOUN", {{40, 45}, {8, 12}}}}}, {"c.txt", {{"NOUN", {{1, 2}}}}, true}});
  Judgements judgements = sample_judgements();
  judgements[{"c.txt", "NOUN", 1, 2}] = {Judgement::correct, ""};
  const JudgementMatching matching = match_judgements(judgements, state);
  EXPECT_TRUE(matching.found.empty());
  EXPECT_EQ(
      keys_of(matching.gone),
      (std::vector<MatchKey>{
          {"b.txt", "NOUN", 3, 7}, {"b.txt", "VERB", 3, 7}, {"b.txt", "NOUN", 40, 44}, {"a.txt", "NOUN", 12, 15}}));
  // The search counted a match in c.txt but has no offsets to compare, so the judgement can be
  // called neither found nor gone. a.txt was not in the search at all, and its judgement is gone.
  EXPECT_EQ(keys_of(matching.unchecked), (std::vector<MatchKey>{{"c.txt", "NOUN", 1, 2}}));
}

TEST(MatchJudgements, OffsetsBeyondAnyStoredTextAreGone) {
  const SearchSnapshot state = searched({"NOUN"}, {{"a.txt", {{"NOUN", {{0, 4}}}}}});
  // 2^32 + 4 would read as 4 if the offsets were narrowed to 32 bits.
  const Judgements judgements{{{"a.txt", "NOUN", 0, (std::uint64_t{1} << 32) + 4}, {Judgement::correct, ""}}};
  // With narrowed offsets the key would become 0-4, equal the stored span and land in found,
  // leaving this list empty.
  EXPECT_EQ(match_judgements(judgements, state).gone.size(), 1u);
}

}  // namespace
}  // namespace quorvel
