// Texts and spans within a memory budget: what a search lets go beyond it,
// and the lines found again for a cell whose file was let go.
#include "core/search/found_again.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/concordance.h"
#include "tests/foundation/temp_dir.h"
#include "tests/search/snapshot_search.h"
#include "tests/search/task_queue.h"

namespace quorvel {
namespace {

using testing::TempDir;

using testing::search_snapshot;

// Binary mode keeps the bytes exactly as given, without line-end translation. The stream closes on
// return, so a search started afterwards reads the complete file.
void overwrite(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<ConcordanceLine> lines_of(const ConcordanceOutcome& outcome) {
  std::vector<ConcordanceLine> lines;
  for (std::size_t i = 0; i < outcome.cell.size(); ++i) lines.push_back(outcome.cell.line(i));
  return lines;
}

// Three files whose lines are easy to get wrong: two-byte characters and
// CRLF line ends (code points, not bytes), a label of two expressions (its
// lines in stored order, expression by expression), one file with no match.
class FoundAgainTest : public ::testing::Test {
 protected:
  // The budget is in bytes and covers texts and spans together; 0 lets go of the text and spans of
  // all three files, and kUnbounded keeps them. NONE matches in no file, which gives the tests a
  // label with a zero count.
  SearchRequest request_with_budget(std::uint64_t budget) const {
    SearchRequest request;
    request.pattern_set = {{"NEG", {"\\bnot\\b", "n't"}}, {"Q", {"\\?"}}, {"NONE", {"zzz"}}};
    request.corpus = {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}};
    request.keeping = MatchKeeping::spans;
    request.kept_lines_budget = budget;
    return request;
  }

  // dir must be declared before the paths: members are initialised in declaration order, and the
  // three initialisers below write through it.
  TempDir dir;
  std::string a = dir.write("a.txt", "Café isn't here?\r\nIt is not. Don't ask, not now?");
  std::string b = dir.write("b.txt", "Ça ne va pas? Non, not at all; it can't be, can it?");
  std::string c = dir.write("c.txt", "plain words only");
};

TEST_F(FoundAgainTest, FilesBeyondTheBudgetKeepCountsWordsAndLengthOnly) {
  // The unbounded search is the reference. Both snapshots list the files in request order, so an
  // index means the same file in each.
  const auto kept = search_snapshot(request_with_budget(kUnbounded));
  // a.txt's text (49 bytes) and its 6 spans (48 bytes) fit in 120 bytes;
  // b.txt's (52 and 4 spans, 84 bytes) not in what is left; c.txt's 16 bytes
  // and no span still do.
  const auto budgeted = search_snapshot(request_with_budget(120));
  ASSERT_EQ(budgeted->files().size(), 3u);
  EXPECT_TRUE(budgeted->files()[0]->keeps_lines_of("NEG"));
  EXPECT_EQ(budgeted->files()[1]->text, nullptr);
  EXPECT_TRUE(budgeted->files()[1]->spans.empty());
  // A file that does not fit is passed over without ending the keeping, so a smaller one after it
  // can still be kept.
  EXPECT_NE(budgeted->files()[2]->text, nullptr);
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(budgeted->files()[f]->counts, kept->files()[f]->counts) << f;
    EXPECT_EQ(budgeted->files()[f]->words, kept->files()[f]->words) << f;
    EXPECT_EQ(budgeted->files()[f]->length, kept->files()[f]->length) << f;
  }
  EXPECT_TRUE(budgeted->files()[1]->needs_finding_again("NEG"));
  EXPECT_FALSE(budgeted->files()[1]->needs_finding_again("NONE")) << "no match, no lines to find";
}

TEST_F(FoundAgainTest, ACellWhoseFileWasLetGoShowsTheSameLinesAsOneKept) {
  for (const bool case_sensitive : {false, true}) {
    for (const CorpusEncoding encoding : {CorpusEncoding::utf8, CorpusEncoding::detect}) {
      SearchRequest keeping = request_with_budget(kUnbounded);
      keeping.case_sensitive = case_sensitive;
      keeping.encoding = encoding;
      // The two requests differ in nothing but the budget, so a difference in the lines can only
      // come from finding them again.
      SearchRequest letting_go = keeping;
      letting_go.kept_lines_budget = 0;
      const auto kept = search_snapshot(keeping);
      const auto dropped = search_snapshot(letting_go);
      // c.txt is left out because it has no match for either label, so its cell would have no
      // lines to compare.
      for (const std::string label : {"NEG", "Q"}) {
        for (const std::string file : {"a.txt", "b.txt"}) {
          SCOPED_TRACE(label + " in " + file + (case_sensitive ? ", case" : ""));
          const ConcordanceOutcome shown = open_concordance_of_file(*kept, file, label);
          ASSERT_EQ(shown.kind, ConcordanceOutcome::Kind::lines);
          const ConcordanceOutcome pending = open_concordance_of_file(*dropped, file, label);
          ASSERT_EQ(pending.kind, ConcordanceOutcome::Kind::find_again);
          // The last argument asks for the texts to be kept along with the spans, which the lines
          // need for their context.
          const FoundAgain found = find_again(*dropped, pending.files, label, true);
          ASSERT_TRUE(found.found());
          const ConcordanceOutcome again = concordance_of(found.files, label);
          ASSERT_EQ(again.kind, ConcordanceOutcome::Kind::lines);
          EXPECT_EQ(lines_of(again), lines_of(shown));
          // Equal lines could still hide shifted offsets, so the span is compared too. In a.txt
          // the first stored NEG match is the "not" at code point 23. It starts at byte 25 of the
          // file, since é takes two bytes and CRLF is decoded to one line end.
          EXPECT_EQ(again.cell.span(0), shown.cell.span(0));
        }
        // The label over every file, in file order, as the kept one lists it.
        const ConcordanceOutcome pending = open_concordance_of_label(*dropped, label);
        ASSERT_EQ(pending.kind, ConcordanceOutcome::Kind::find_again);
        const FoundAgain found = find_again(*dropped, pending.files, label, true);
        ASSERT_TRUE(found.found());
        // Comparing the label over the corpus also checks the order across files, which the single
        // cells above cannot show.
        EXPECT_EQ(lines_of(concordance_of(found.files, label)), lines_of(open_concordance_of_label(*kept, label)));
      }
    }
  }
}

TEST_F(FoundAgainTest, SpansAloneForAPlotLetEachTextGo) {
  const auto kept = search_snapshot(request_with_budget(kUnbounded));
  const auto dropped = search_snapshot(request_with_budget(0));
  const FoundAgain found = find_again(*dropped, dropped->files(), "NEG", false);
  ASSERT_TRUE(found.found());
  // The result has one entry for each file handed in, in the same order, even for c.txt without a
  // match; the loop relies on that to pair the entries by index.
  ASSERT_EQ(found.files.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(found.files[f]->text, nullptr) << f;
    const auto* spans = found.files[f]->spans.find("NEG");
    const auto* kept_spans = kept->files()[f]->spans.find("NEG");
    if (kept->files()[f]->count("NEG") == 0) continue;  // nothing to find: the file as it was
    ASSERT_NE(spans, nullptr) << f;
    // find returns a pointer to a shared pointer, so both are dereferenced to compare the spans
    // themselves and not their addresses.
    EXPECT_EQ(**spans, **kept_spans) << f;
  }
}

TEST_F(FoundAgainTest, AFileChangedSinceTheSearchIsNamedAndShowsNoLines) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool still_found;
  };
  // The first change swaps the final question mark for an exclamation mark: the size stays at 52
  // bytes and both NEG matches stay put, yet the file must count as changed. A new modification
  // time over the same bytes must not.
  const Case cases[] = {
      {"same size, other bytes", [](const std::string& path) { overwrite(path, "Ça ne va pas? Non, not at all; it can't be, can it!"); }, false},
      {"longer", [](const std::string& path) { overwrite(path, "Ça ne va pas? Non, not at all; it can't be, can it?!"); }, false},
      {"gone", [](const std::string& path) { std::filesystem::remove(path); }, false},
      {"touched, the same bytes",
       [](const std::string& path) {
         std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have altered or removed the file, so the original bytes go back before
    // the search, and the change comes only after it.
    overwrite(b, "Ça ne va pas? Non, not at all; it can't be, can it?");
    const auto dropped = search_snapshot(request_with_budget(0));
    c.change(b);
    // Opening the cell still answers find_again, even when the file is gone; the change comes to
    // light in find_again itself.
    const ConcordanceOutcome pending = open_concordance_of_file(*dropped, "b.txt", "NEG");
    ASSERT_EQ(pending.kind, ConcordanceOutcome::Kind::find_again);
    const FoundAgain found = find_again(*dropped, pending.files, "NEG", true);
    if (c.still_found) {
      EXPECT_TRUE(found.found());
      continue;
    }
    ASSERT_TRUE(found.changed_file.has_value());
    EXPECT_EQ(*found.changed_file, "b.txt");
    EXPECT_TRUE(found.files.empty());
    EXPECT_EQ(changed_file_message(*found.changed_file), "b.txt has changed since the search; search again");
  }
}

TEST_F(FoundAgainTest, TheFinderHandsItsOutcomeToTheGuiThreadAndANewerFindReplacesIt) {
  const auto dropped = search_snapshot(request_with_budget(0));
  auto poster = std::make_shared<TaskQueue>();
  // Declared outside the finder's scope because the callbacks refer to these variables and the
  // queue may still hold a task after the finder is destroyed.
  int replaced = 0;
  std::optional<FoundAgain> heard;
  {
    LinesFinder finder(poster);
    finder.find(dropped, dropped->files(), "NEG", true, [&](const FoundAgain&) { ++replaced; });
    finder.find(dropped, dropped->files(), "Q", true, [&](const FoundAgain& found) { heard = found; });
    // No queued task has run yet, so the second outcome cannot have been delivered and the finder
    // must still count as running, however quickly its thread finishes.
    EXPECT_TRUE(finder.running());
    poster->run_until([&] { return heard.has_value(); });
    EXPECT_FALSE(finder.running());
  }  // joins the replaced find's thread too
  // Run only after the join, so that anything the replaced find posted late is in the queue by now
  // and would raise the counter if it were still delivered.
  poster->run_queued();
  EXPECT_EQ(replaced, 0);
  ASSERT_TRUE(heard->found());
  EXPECT_EQ(heard->files.size(), 3u);
}

}  // namespace
}  // namespace quorvel
