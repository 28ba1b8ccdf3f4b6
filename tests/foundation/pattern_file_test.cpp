/*
 * Exercises pattern parsing, pattern file loading and corpus selection through the state they
 * change. In-memory text goes through parse into a fresh set, while the fixture tests write real
 * files to a temporary directory, load them into state.patterns and then compare both the reported
 * outcome and the set left behind. Two kinds of failure are kept apart: a file refused before
 * reading leaves the previous set in place, while invalid UTF-8 in its content leaves the set
 * empty.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "frontend/commands.h"
#include "core/search/pattern_file.h"
#include "temp_dir.h"

namespace quorvel {
namespace {

using Expressions = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, Expressions>>;

// Copies the entries in iteration order into a vector, so that comparing two Entries checks the
// order of labels as well as their contents.
Entries entries_of(const PatternSet& patterns) { return {patterns.begin(), patterns.end()}; }

// Starts from an empty set on each call, so no label carries over from one case to the next.
Entries parse(std::string_view text) {
  PatternSet patterns;
  parse_pattern_lines(text, patterns);
  return entries_of(patterns);
}

TEST(PatternLines, DefiningLinesSplitAndTrim) {
  struct Case {
    std::string line;
    Entries expected;
  };
  // The first "==" splits a line, so "EQ==a==b" gives label EQ with the expression "a==b". Empty
  // pieces between semicolons are dropped, which is why ";;" still yields two expressions. A lone
  // "==" does define something, an empty label with an empty list, whereas a line without "=="
  // defines nothing.
  const Case cases[] = {
      {"NEG== \\bnot\\b; n't", {{"NEG", {"\\bnot\\b", "n't"}}}},
      {"  PASS == \\bwas \\w+ed\\b ;; \\bwere \\w+ed\\b  ", {{"PASS", {"\\bwas \\w+ed\\b", "\\bwere \\w+ed\\b"}}}},
      {"EQ==a==b", {{"EQ", {"a==b"}}}},
      {"== x", {{"", {"x"}}}},
      {"==", {{"", {}}}},
      {"MODAL==", {{"MODAL", {}}}},
      {"\tA\u3000==\u00A0x ;\u2003y\u2028", {{"A", {"x", "y"}}}},
      {"Z\u200B== a\u200B", {{"Z\u200B", {"a\u200B"}}}},  // not whitespace: kept
      {"# a comment", {}},
      {"no separator = here", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.line), c.expected) << c.line;
}

TEST(PatternLines, AllThreeLineEndsSeparateLines) {
  // A lone carriage return has to end a line too: otherwise C would get the single expression
  // "c\rD==d" and D would be missing.
  EXPECT_EQ(parse("A==a\nB==b\r\nC==c\rD==d"),
            (Entries{{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}, {"D", {"d"}}}));
}

TEST(PatternLines, RedefinedLabelKeepsFirstPlaceAndTakesLastList) {
  // The second A line replaces the list {1} with {3, 4} instead of appending to it, and A still
  // comes before B.
  EXPECT_EQ(parse("A==1\nB==2\nA==3;4"), (Entries{{"A", {"3", "4"}}, {"B", {"2"}}}));
}

// GoogleTest builds a new fixture object for each test, so directory and state start out empty
// every time.
class PatternFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  AnalysisState state;

  // Puts in a label that no test file defines, so a test can tell whether a load kept, replaced or
  // emptied the set.
  void load_previous_set() { state.patterns.assign("OLD", {"x"}); }
};

TEST_F(PatternFileTest, ReadsAFileAndCountsDistinctLabels) {
  // Three defining lines name two labels, so the count is 2. OLD must be gone afterwards: a load
  // replaces the set and does not merge into it.
  const auto path = dir.write("p.txt", "A== a\nB== b\nA== c\n");
  load_previous_set();
  const auto outcome = load_pattern_file_at(state, path);
  EXPECT_EQ(outcome.loaded, 2u);
  EXPECT_EQ(outcome.message.title, "Success");
  EXPECT_EQ(outcome.message.text, "Loaded 2 patterns.");
  EXPECT_EQ(entries_of(state.patterns), (Entries{{"A", {"c"}}, {"B", {"b"}}}));
}

TEST_F(PatternFileTest, ByteOrderMarkStaysInTheFirstLabel) {
  // The three bytes are U+FEFF in UTF-8, which trimming does not count as whitespace. The first
  // label therefore differs from the plain NEG on the next line, and the two do not merge.
  const auto with_label = dir.write("bom.txt", "\xEF\xBB\xBFNEG== not\nNEG== no\n");
  ASSERT_TRUE(read_pattern_file(state, with_label).ok());
  EXPECT_EQ(state.patterns.keys(), (std::vector<std::string>{"\uFEFFNEG", "NEG"}));

  // Here the mark sits on a line without "==", so it disappears with that line and the label is
  // the plain NEG.
  const auto without_label = dir.write("bom2.txt", "\xEF\xBB\xBF# notes\nNEG== no\n");
  ASSERT_TRUE(read_pattern_file(state, without_label).ok());
  EXPECT_EQ(state.patterns.keys(), (std::vector<std::string>{"NEG"}));
}

TEST_F(PatternFileTest, FileWithoutDefiningLinesGivesAnEmptySet) {
  load_previous_set();
  const auto empty = dir.write("empty.txt", "");
  EXPECT_EQ(load_pattern_file_at(state, empty).message.text, "Loaded 0 patterns.");
  EXPECT_TRUE(state.patterns.empty());
  // Loading zero patterns is reported as a success, yet a search on the resulting state is
  // refused.
  EXPECT_TRUE(search_refusal(state).has_value());
}

TEST_F(PatternFileTest, FilesThatCannotBeOpenedKeepThePreviousSet) {
  struct Case {
    std::string name;
    std::string path;
    std::string reason;
  };
  std::filesystem::create_directory(dir.path() / "folder");
  // The file must be written before its permissions are taken away. Deleting it later needs rights
  // on the directory, not on the file, so the fixture can still clean up.
  const auto unreadable = dir.write("secret.txt", "A== a");
  std::filesystem::permissions(unreadable, std::filesystem::perms::none);
  // Neither may hang the caller: a pipe without a writer, a device without end.
  const std::string fifo = (dir.path() / "fifo.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {"missing", (dir.path() / "missing.txt").string(), "No such file or directory"},
      {"directory", (dir.path() / "folder").string(), "Is a directory"},
      {"unreadable", unreadable, "Permission denied"},
      {"fifo", fifo, "Not a regular file"},
      {"endless device", "/dev/zero", "Not a regular file"},
  };
  for (const Case& c : cases) {
    if (c.name == "unreadable" && ::geteuid() == 0) continue;  // root reads anything
    // Seeded again for each case, so that a case which lost the set cannot affect the next one.
    load_previous_set();
    const auto outcome = load_pattern_file_at(state, c.path);
    EXPECT_FALSE(outcome.loaded.has_value()) << c.name;
    EXPECT_EQ(outcome.message.title, "Error");
    EXPECT_EQ(outcome.message.text, "Failed to load pattern file: " + c.reason + ": " + c.path) << c.name;
    EXPECT_EQ(state.patterns.keys(), (std::vector<std::string>{"OLD"})) << c.name;
  }
}

TEST_F(PatternFileTest, InvalidUtf8NamesFileAndOffsetAndEmptiesTheSet) {
  // The first line takes 6 bytes, offsets 0 to 5, and "B== caf" takes offsets 6 to 12, which puts
  // the bad byte at 13.
  const auto path = dir.write("latin1.txt", "A== a\nB== caf\xE9\n");
  load_previous_set();
  const auto outcome = load_pattern_file_at(state, path);
  EXPECT_FALSE(outcome.loaded.has_value());
  EXPECT_EQ(outcome.message.text, "Failed to load pattern file: Invalid UTF-8 in " + path + ": byte 0xE9 at byte offset 13");
  EXPECT_TRUE(state.patterns.empty());
}

TEST_F(PatternFileTest, HugeFileIsReadWhole) {
  std::string content(100 * 1024 * 1024, 'x');
  // The 100 MiB line has no "==" and defines nothing, so a count of 1 can come only from this last
  // line, after all the filler.
  content += "\nLAST== y\n";
  const auto path = dir.write("huge.txt", content);
  const auto loaded = read_pattern_file(state, path);
  ASSERT_TRUE(loaded.ok()) << loaded.failure();
  EXPECT_EQ(loaded.value(), 1u);
}

// Larger than any memory: refused from its size alone, before a byte is read.
TEST_F(PatternFileTest, FileLargerThanMemoryIsRefusedUnreadAndKeepsThePreviousSet) {
  const auto path = dir.write("sparse.txt", "A== a\n");
  // Extends the file to 2^40 = 1099511627776 bytes without writing them; a file system that
  // supports holes stores almost nothing.
  std::filesystem::resize_file(path, std::uintmax_t{1} << 40);
  load_previous_set();
  const auto outcome = load_pattern_file_at(state, path);
  // Compared only up to "about", which leaves the figure after it out of the test.
  EXPECT_TRUE(outcome.message.text.starts_with("Failed to load pattern file: Not enough memory to read " + path +
                                               ": it holds 1099511627776 bytes and about "))
      << outcome.message.text;
  EXPECT_EQ(state.patterns.keys(), (std::vector<std::string>{"OLD"}));
}

TEST(CorpusSelection, LaterPathWithSameFileNameWinsAndKeepsPlace) {
  AnalysisState state;
  state.corpus_file_paths.assign("old.txt", "/old/old.txt");
  // Paths are keyed by file name: /c/x.txt takes over the x.txt entry in first place, so three
  // paths count as 2 files. The earlier old.txt is dropped.
  const auto message = load_corpus_files_at(state, {"/a/x.txt", "/b/y.txt", "/c/x.txt"});
  EXPECT_EQ(message.text, "Loaded 2 corpus files.");
  const std::vector<std::pair<std::string, std::string>> expected{{"x.txt", "/c/x.txt"}, {"y.txt", "/b/y.txt"}};
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{state.corpus_file_paths.begin(),
                                                              state.corpus_file_paths.end()}),
            expected);
}

}  // namespace
}  // namespace quorvel
