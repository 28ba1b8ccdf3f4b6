// The guide's sections on tokens and the tables made of them, against the
// core: every "| Text | Tokens |" and "| Token | Type |" row, and the worked
// example of the word list, keywords, forms, clusters and collocates, whose
// tables the guide gives as figures worked out by hand. The example's three
// files are read out of the guide's "| File | Group | Text |" table, its
// matches come from the probe, and each table is looked up in the guide by
// the program's headings, so a changed figure, order, rounding or heading
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/io/tokens.h"
#include "core/io/type_counts.h"
#include "core/model/collocates.h"
#include "core/model/forms_table.h"
#include "core/model/keywords.h"
#include "core/model/word_list.h"
#include "tests/docs/guide_tables.h"
#include "tests/docs/probe_search.h"

namespace quorvel {
namespace {

using testing::code_points;
using testing::code_spans;
using testing::guide_lines;
using testing::probe_search;
using testing::rows_of_tables;
using testing::slice;
using testing::TableRow;
using testing::tables_with_heading;

TEST(GuideTokens, EveryTextSplitsIntoTheTokensTheGuideLists) {
  const std::vector<TableRow> rows = rows_of_tables(guide_lines(), "| Text | Tokens |");
  ASSERT_FALSE(rows.empty()) << "no token table found in " << QUORVEL_GUIDE_PATH;
  for (const TableRow& row : rows) {
    SCOPED_TRACE("guide.md line " + std::to_string(row.line));
    ASSERT_EQ(row.cells.size(), 2u);
    const std::vector<std::string> text = code_spans(row.cells[0]);
    ASSERT_EQ(text.size(), 1u);
    std::vector<std::string> tokens;
    for (const TokenSpan& token : token_spans(text[0])) {
      tokens.push_back(text[0].substr(token.begin, token.end - token.begin));
    }
    EXPECT_EQ(tokens, code_spans(row.cells[1])) << text[0];
  }
}

TEST(GuideTokens, EveryTokenHasTheTypeTheGuideGives) {
  const std::vector<TableRow> rows = rows_of_tables(guide_lines(), "| Token | Type |");
  ASSERT_FALSE(rows.empty()) << "no type table found in " << QUORVEL_GUIDE_PATH;
  for (const TableRow& row : rows) {
    SCOPED_TRACE("guide.md line " + std::to_string(row.line));
    ASSERT_EQ(row.cells.size(), 2u);
    const std::vector<std::string> token = code_spans(row.cells[0]);
    const std::vector<std::string> type = code_spans(row.cells[1]);
    ASSERT_EQ(token.size(), 1u);
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(token_spans(token[0]).size(), 1u) << token[0] << " is not one token";
    EXPECT_EQ(token_type(token[0], TypeCase::folded), type[0]) << token[0];
    EXPECT_EQ(token_type(token[0], TypeCase::as_written), token[0]) << "with Case ticked";
  }
}

// The example as the guide's prose sets it: this pattern file (its lines
// are looked for in the guide), and these choices for each table.
constexpr const char* kExamplePatterns[] = {"THINK== \\bthink\\b", "NEG== \\bno\\w*; n't\\b"};
constexpr std::uint64_t kWordListMinimum = 2;
constexpr std::uint64_t kKeywordsMinimum = 3;
constexpr ClusterSpan kClusterSpans[] = {{1, 1}, {2, 0}};  // the guide's two cluster tables, in order
constexpr CollocateWindow kCollocateWindow{1, 1};
constexpr const char* kTargetGroup = "learner";
constexpr const char* kReferenceGroup = "native";

struct ExampleFile {
  std::string name;
  std::string group;
  CorpusText text;
  std::map<std::string, SpanList> spans;  // by label
};

class GuideWorkedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<TableRow> rows = rows_of_tables(lines_, "| File | Group | Text |");
    ASSERT_EQ(rows.size(), 3u) << "the worked example's files";
    std::string patterns;
    for (const char* line : kExamplePatterns) {
      ASSERT_NE(std::find(lines_.begin(), lines_.end(), line), lines_.end()) << "the guide's pattern file lacks " << line;
      patterns += std::string(line) + "\n";
    }

    std::vector<std::pair<std::string, std::string>> written;
    for (const TableRow& row : rows) {
      ASSERT_EQ(row.cells.size(), 3u);
      const std::vector<std::string> name = code_spans(row.cells[0]);
      const std::vector<std::string> group = code_spans(row.cells[1]);
      const std::vector<std::string> text = code_spans(row.cells[2]);
      ASSERT_TRUE(name.size() == 1 && group.size() == 1 && text.size() == 1) << "guide.md line " << row.line;
      files_.push_back({name[0], group[0], CorpusText(text[0]), {}});
      written.emplace_back(name[0], text[0]);
    }

    const testing::ProbeSearch run = probe_search(patterns, written);
    ASSERT_EQ(run.search["files"].size(), files_.size());
    for (const auto& searched : run.search["files"]) {
      const auto file = std::find_if(files_.begin(), files_.end(),
                                     [&](const ExampleFile& f) { return f.name == searched["name"]; });
      ASSERT_NE(file, files_.end()) << searched["name"];
      for (const auto& label : searched["labels"]) {
        SpanList& spans = file->spans[label["label"].get<std::string>()];
        for (const auto& span : label["spans"]) spans.push_back({span[0].get<std::uint32_t>(), span[1].get<std::uint32_t>()});
      }
    }
  }

  TypeCounts types_of(const std::string& group = {}) const {
    TypeCounts counts;
    for (const ExampleFile& file : files_) {
      if (group.empty() || file.group == group) counts.merge(TypeCounts::of_file(file.text.utf8(), TypeCase::folded));
    }
    return counts;
  }

  // The occurrence-th table of the guide headed by table's headings shows
  // table's rows, cell by cell.
  void expect_in_guide(const ReportTable& table, std::size_t occurrence = 0) const {
    std::string heading = "|";
    for (const std::string& column : table.headings) heading += " " + column + " |";
    const std::vector<std::vector<TableRow>> tables = tables_with_heading(lines_, heading);
    ASSERT_GT(tables.size(), occurrence) << "no table headed " << heading;
    const std::vector<TableRow>& shown = tables[occurrence];
    ASSERT_EQ(shown.size(), table.rows.size()) << "rows of the table headed " << heading;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      std::vector<std::string> made;
      for (const ReportCell& cell : table.rows[i]) made.push_back(cell_text(cell));
      EXPECT_EQ(shown[i].cells, made) << "guide.md line " << shown[i].line;
    }
  }

  const std::vector<std::string> lines_ = guide_lines();
  std::vector<ExampleFile> files_;
};

TEST_F(GuideWorkedExample, WordList) {
  const TypeCounts types = types_of();
  EXPECT_EQ(types.tokens(), 40u);  // as the guide counts them: 12, 11 and 17
  EXPECT_EQ(types.types(), 21u);
  expect_in_guide(word_list_table(types, kWordListMinimum));
}

TEST_F(GuideWorkedExample, Keywords) {
  const KeywordList list = keywords(types_of(kTargetGroup), types_of(kReferenceGroup), kKeywordsMinimum);
  EXPECT_EQ(list.target_tokens, 23u);
  EXPECT_EQ(list.reference_tokens, 17u);
  expect_in_guide(keywords_table(list, {kTargetGroup, kReferenceGroup}));
}

TEST_F(GuideWorkedExample, FormsAndClusters) {
  std::vector<LabelForms> forms;
  for (const char* label : {"THINK", "NEG"}) {
    LabelForms label_forms{label, {}};
    for (const ExampleFile& file : files_) {
      const std::vector<std::string> points = code_points(std::string(file.text.utf8()));
      std::vector<std::string> file_forms;
      for (const MatchSpan& match : file.spans.at(label)) {
        file_forms.push_back(form_type(slice(points, match.start, match.end), TypeCase::folded));
      }
      label_forms.forms.merge(TypeCounts::of_file_types(file_forms));
    }
    forms.push_back(std::move(label_forms));
  }
  expect_in_guide(forms_table(forms));

  for (std::size_t i = 0; i < std::size(kClusterSpans); ++i) {
    SCOPED_TRACE("cluster span " + std::to_string(kClusterSpans[i].before) + "," +
                 std::to_string(kClusterSpans[i].after));
    TypeCounts clusters;
    for (const ExampleFile& file : files_) {
      clusters.merge(TypeCounts::of_file_types(
          cluster_types(file.text, file.spans.at("THINK"), kClusterSpans[i], TypeCase::folded)));
    }
    expect_in_guide(clusters_table(clusters), i);
  }
}

TEST_F(GuideWorkedExample, Collocates) {
  CollocateCounts counts;
  for (const ExampleFile& file : files_) {
    counts.merge(collocate_counts(file.text, file.spans.at("THINK"), kCollocateWindow, TypeCase::folded));
  }
  EXPECT_EQ(counts.nodes, 5u);  // M, W and O(i) as the guide gives them
  EXPECT_EQ(counts.window_types.tokens(), 10u);
  EXPECT_EQ(counts.window_types.count_of("i").frequency, 4u);
  expect_in_guide(collocates_table(counts, types_of(), CollocateMinimums{}));
}

}  // namespace
}  // namespace quorvel
