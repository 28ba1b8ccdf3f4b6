// The lines a word tab's row stands for: a type's tokens, and a label's
// matches picked by a collocate, a form or a cluster; and the label's
// counts made from several files at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/collocates.h"
#include "core/model/word_concordance.h"

namespace quorvel {
namespace {

TEST(TypeSpans, AreWholeTokensOfTheTypeInCodePoints) {
  const struct {
    const char* what;
    const char* text;
    const char* type;
    TypeCase type_case;
    SpanList expected;
  } cases[] = {
      {"folded", "The cat saw the THE", "the", TypeCase::folded, {{0, 3}, {12, 15}, {16, 19}}},
      {"as written", "The cat saw the THE", "the", TypeCase::as_written, {{12, 15}}},
      {"never inside a longer token", "other the there bathe", "the", TypeCase::folded, {{6, 9}}},
      {"a joined token is one", "don't don t", "don", TypeCase::folded, {{6, 9}}},
      // é and — take two and three bytes: offsets count code points.
      {"beyond ASCII", "\u00E9t\u00E9 \u2014 \u00C9t\u00E9 the", "\u00E9t\u00E9", TypeCase::folded, {{0, 3}, {6, 9}}},
      {"none", "a b c", "d", TypeCase::folded, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(type_spans(CorpusText(c.text), c.type, c.type_case), c.expected) << c.what;
  }
}

// Letters a..h stand at code points 0, 2, ..., 14.
constexpr const char* kLetters = "a b c d e f g h";

TEST(NodesWithCollocate, KeepTheNodesWhoseWindowHoldsIt) {
  const struct {
    const char* what;
    SpanList nodes;
    const char* collocate;
    CollocateWindow window;
    SpanList expected;
  } cases[] = {
      {"on either side", {{4, 5}, {12, 13}}, "e", {2, 2}, {{4, 5}, {12, 13}}},
      {"beyond the window", {{4, 5}}, "f", {2, 2}, {}},
      {"the sides apart", {{4, 5}}, "a", {2, 1}, {{4, 5}}},
      {"the sides apart, short", {{4, 5}}, "a", {1, 2}, {}},
      // e is a node itself: taken out of c's window as the counts take it out.
      {"another node is no collocate", {{4, 5}, {8, 9}}, "e", {2, 2}, {}},
      {"in the stored order", {{12, 13}, {0, 1}}, "b", {5, 1}, {{12, 13}, {0, 1}}},
  };
  const CorpusText text(kLetters);
  const std::vector<TokenSpan> tokens = token_spans(text.utf8());
  for (const auto& c : cases) {
    EXPECT_EQ(nodes_with_collocate(text, tokens, c.nodes, c.collocate, c.window, TypeCase::folded), c.expected)
        << c.what;
  }
}

TEST(MatchesWithForm, CompareTheFormAsTheFormsTableMakesIt) {
  const CorpusText text("Kind  of blue, kind of red");
  const SpanList matches{{0, 8}, {15, 22}};
  EXPECT_EQ(matches_with_form(text, matches, "kind of", TypeCase::folded), matches);
  EXPECT_EQ(matches_with_form(text, matches, "kind of", TypeCase::as_written), (SpanList{{15, 22}}));
  EXPECT_EQ(matches_with_form(text, matches, "kind  of", TypeCase::folded), SpanList{});
}

TEST(MatchesWithCluster, CompareTheClusterAndSkipMatchesWithoutFullSides) {
  const CorpusText text(kLetters);
  const std::vector<TokenSpan> tokens = token_spans(text.utf8());
  const SpanList matches{{0, 1}, {4, 5}, {10, 11}};  // a, c, f
  EXPECT_EQ(matches_with_cluster(text, tokens, matches, "b c d", {1, 1}, TypeCase::folded), (SpanList{{4, 5}}));
  EXPECT_EQ(matches_with_cluster(text, tokens, matches, "a b", {0, 1}, TypeCase::folded), (SpanList{{0, 1}}));
  // a has no token before it, so it gives no cluster at all.
  EXPECT_EQ(matches_with_cluster(text, tokens, matches, "a", {1, 0}, TypeCase::folded), SpanList{});
}

// A searched file as the window keeps it: its text, one label's spans, and
// its types as the search gathered them.
SearchedFile searched(const std::string& name, const std::string& content, const std::string& label,
                      SpanList spans, bool keep_text = true) {
  auto file = std::make_shared<FileSearchResult>();
  file->file_name = name;
  if (keep_text) file->text = std::make_shared<const CorpusText>(content);
  file->counts.assign(label, spans.size());
  if (keep_text) file->spans.assign(label, std::make_shared<const SpanList>(std::move(spans)));
  auto words = std::make_shared<FileWords>();
  words->types = TypeCounts::of_file(content, TypeCase::folded);
  file->gathered = std::move(words);
  return file;
}

std::vector<std::string> line_nodes(const ConcordanceOutcome& outcome) {
  std::vector<std::string> nodes;
  for (std::size_t i = 0; i < outcome.cell.size(); ++i) {
    const ConcordanceLine line = outcome.cell.line(i);
    nodes.push_back(line.file + ":" + line.node);
  }
  return nodes;
}

TEST(TypeConcordance, ListsTheTypeFileByFile) {
  const std::vector<SearchedFile> files = {
      searched("a.txt", "The cat and the dog", "X", {}),
      searched("b.txt", "no such word", "X", {}),
      searched("c.txt", "THE end", "X", {}),
  };
  const ConcordanceOutcome outcome = type_concordance(files, "the", TypeCase::folded, 2);
  ASSERT_EQ(outcome.kind, ConcordanceOutcome::Kind::lines);
  EXPECT_EQ(line_nodes(outcome), (std::vector<std::string>{"a.txt:The", "a.txt:the", "c.txt:THE"}));
  EXPECT_EQ(outcome.cell.file_count(), 2u) << "a file without the word is left out";

  EXPECT_EQ(type_concordance(files, "cow", TypeCase::folded).kind, ConcordanceOutcome::Kind::nothing);
}

TEST(TypeConcordance, WarnsWhenAFileThatCountedTheWordLostItsText) {
  const std::vector<SearchedFile> files = {
      searched("a.txt", "the cat", "X", {}),
      searched("b.txt", "the dog", "X", {}, false),
  };
  EXPECT_EQ(type_concordance(files, "the", TypeCase::folded).kind, ConcordanceOutcome::Kind::warning);
  EXPECT_EQ(type_concordance(files, "cat", TypeCase::folded).kind, ConcordanceOutcome::Kind::lines)
      << "b.txt never had a cat";
}

// The two files of collocates_test.cpp's table: x is the node.
std::vector<SearchedFile> two_node_files() {
  return {searched("one.txt", "x a x b c a x", "X", {{0, 1}, {4, 5}, {12, 13}}),
          searched("two.txt", "c a x a", "X", {{4, 5}})};
}

TEST(LabelLines, PickTheNodesOfACollocateFormOrCluster) {
  const std::vector<SearchedFile> files = two_node_files();
  const struct {
    const char* what;
    LabelLinesChoice choice;
    std::vector<std::string> expected;
  } cases[] = {
      {"collocate a", {LabelLinesChoice::Kind::collocate, "a", {1, 1}, {}},
       {"one.txt:x", "one.txt:x", "one.txt:x", "two.txt:x"}},
      {"collocate b", {LabelLinesChoice::Kind::collocate, "b", {1, 1}, {}}, {"one.txt:x"}},
      // The first x has no token before it; the second's L2 holds the first.
      {"collocate c, wider on the left", {LabelLinesChoice::Kind::collocate, "c", {2, 1}, {}},
       {"one.txt:x", "two.txt:x"}},
      {"form", {LabelLinesChoice::Kind::form, "x", {}, {}}, {"one.txt:x", "one.txt:x", "one.txt:x", "two.txt:x"}},
      {"cluster", {LabelLinesChoice::Kind::cluster, "a x a", {}, {1, 1}}, {"two.txt:x"}},
  };
  for (const auto& c : cases) {
    const ConcordanceOutcome outcome = label_lines_with(files, "X", c.choice, TypeCase::folded, 2);
    EXPECT_EQ(line_nodes(outcome), c.expected) << c.what;
  }
  EXPECT_EQ(label_lines_with(files, "X", {LabelLinesChoice::Kind::collocate, "z", {1, 1}, {}}, TypeCase::folded).kind,
            ConcordanceOutcome::Kind::nothing);
}

TEST(CorpusWords, MergeTheFilesAsOneCountWould) {
  const std::vector<SearchedFile> files = two_node_files();
  // Over both files, one position each side: W = 5, M = 4, a in 4 windows,
  // b in 1 (collocates_test.cpp works these out).
  const CollocateCounts counts = label_collocates(files, "X", {1, 1}, TypeCase::folded, 2);
  EXPECT_EQ(counts.nodes, 4u);
  EXPECT_EQ(counts.window_types.tokens(), 5u);
  EXPECT_EQ(counts.window_types.count_of("a"), (TypeCount{4, 2}));
  EXPECT_EQ(counts.window_types.count_of("b"), (TypeCount{1, 1}));

  const TypeCounts all = merged_types(files);
  EXPECT_EQ(all.tokens(), 11u);
  EXPECT_EQ(all.files(), 2u);
  EXPECT_EQ(all.count_of("x"), (TypeCount{4, 2}));
  const std::vector<std::string> second{"two.txt"};
  const TypeCounts two = merged_types_of(files, second);
  EXPECT_EQ(two.tokens(), 4u);
  EXPECT_EQ(two.count_of("c"), (TypeCount{1, 1}));

  const TypeCounts clusters = label_clusters(files, "X", {1, 0}, TypeCase::folded, 2);
  EXPECT_EQ(clusters.files(), 2u);
  EXPECT_EQ(clusters.count_of("a x"), (TypeCount{3, 2}));
  EXPECT_EQ(clusters.count_of("c x"), (TypeCount{0, 0})) << "c stands two before x";
}

}  // namespace
}  // namespace quorvel
