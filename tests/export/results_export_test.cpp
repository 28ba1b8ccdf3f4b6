#include "export/results_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_test_support.h"

namespace quorvel {
namespace {

using testing::delimited_content;
using testing::read_file;
using testing::TempDir;

DisplayValue whole(std::uint64_t value) { return DisplayValue::whole(value); }
DisplayValue fraction(double value) { return DisplayValue::fraction(value); }

// file -> [(label, value)] in order.
DisplayData display_data(
    std::initializer_list<std::pair<std::string, std::vector<std::pair<std::string, DisplayValue>>>> files) {
  DisplayData data;
  for (const auto& [file, values] : files) {
    auto& file_values = data[file];
    for (const auto& [label, value] : values) file_values.assign(label, value);
  }
  return data;
}

// Two files, a.txt of 1,000 words and b.txt of none; NEG counts 5 and 0, Q
// counts 0 and 2.
AnalysisState two_file_state(std::string mode) {
  AnalysisState state;
  state.patterns.assign("NEG", {"not"});
  state.patterns.assign("Q", {"\\?"});
  state.results["a.txt"].assign("NEG", 5);
  state.results["a.txt"].assign("Q", 0);
  state.results["b.txt"].assign("NEG", 0);
  state.results["b.txt"].assign("Q", 2);
  state.word_counts = {{"a.txt", 1000}, {"b.txt", 0}};
  state.current_display_mode = std::move(mode);
  return state;
}

TEST(ResultsSave, WritesTheRatioExampleByteForByte) {
  TempDir dir;
  AnalysisState state = two_file_state("Ratio");

  struct Case {
    bool transpose;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false, {"PATTERN,a.txt,b.txt", "NEG,5.0,0", "Q,0.0,0"}},
      {true, {"FILES,NEG,Q", "a.txt,5.0,0.0", "b.txt,0.0,0.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transpose ? "transposed" : "untransposed");
    std::string path = dir.file("results.csv");
    UserMessage message = save_results_to(state, path, c.transpose);
    EXPECT_EQ(message.kind, UserMessage::Kind::information);
    EXPECT_EQ(message.title, "Success");
    EXPECT_EQ(message.text, "Results saved to " + path);
    EXPECT_EQ(read_file(path), delimited_content(c.lines));
  }
}

TEST(ResultsSave, WritesTheValuesOfTheModeInEffect) {
  TempDir dir;
  std::string path = dir.file("counts.csv");
  save_results_to(two_file_state("Counts"), path, true);
  EXPECT_EQ(read_file(path), delimited_content({"FILES,NEG,Q", "a.txt,5,0", "b.txt,0,2"}));
}

TEST(ResultsSave, ChoosesCommasOnlyForALowerCaseCsvEnding) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* header;
  };
  const Case cases[] = {
      {"r.csv", "PATTERN,a.txt,b.txt"},
      {"r.CSV", "PATTERN\ta.txt\tb.txt"},
      {"r.Csv", "PATTERN\ta.txt\tb.txt"},
      {"r.txt", "PATTERN\ta.txt\tb.txt"},
      {"r.csv.txt", "PATTERN\ta.txt\tb.txt"},
      {"csv", "PATTERN\ta.txt\tb.txt"},
  };
  AnalysisState state = two_file_state("Counts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    save_results_to(state, path, false);
    std::string content = read_file(path);
    std::string first_line = content.substr(0, content.find(kLineTerminator));
    EXPECT_EQ(first_line, std::string(kUtf8ByteOrderMark) + c.header);
  }
}

TEST(ResultsFileContent, QuotesOnlyFieldsThatNeedIt) {
  struct Case {
    const char* label;
    char separator;
    const char* written;
  };
  const Case cases[] = {
      {"plain", ',', "plain"},
      {"a,b", ',', "\"a,b\""},
      {"say \"no\"", ',', "\"say \"\"no\"\"\""},
      {"two\nlines", ',', "\"two\nlines\""},
      {"cr\rhere", ',', "\"cr\rhere\""},
      {"a,b", '\t', "a,b"},
      {"a\tb", '\t', "\"a\tb\""},
      {"say \"no\"", '\t', "\"say \"\"no\"\"\""},
      {"two\nlines", '\t', "\"two\nlines\""},
      {"", ',', ""},
      {" padded ", ',', " padded "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    DisplayData data = display_data({{"f.txt", {{c.label, whole(1)}}}});
    std::string sep(1, c.separator);
    EXPECT_EQ(results_file_content(data, false, c.separator),
              delimited_content({"PATTERN" + sep + "f.txt", c.written + sep + "1"}));
  }
}

TEST(ResultsFileContent, QuotesFileNamesInBothOrientations) {
  DisplayData data = display_data({{"x,y.txt", {{"L", whole(3)}}}});
  EXPECT_EQ(results_file_content(data, false, ','), delimited_content({"PATTERN,\"x,y.txt\"", "L,3"}));
  EXPECT_EQ(results_file_content(data, true, ','), delimited_content({"FILES,L", "\"x,y.txt\",3"}));
}

// a.txt has a fraction, b.txt only whole numbers: the untransposed table
// widens a.txt's column alone, the transposed one every whole number.
TEST(ResultsFileContent, WidensWholeNumbersByColumnOrByTable) {
  DisplayData data = display_data({
      {"a.txt", {{"X", fraction(0.5)}, {"Y", whole(0)}}},
      {"b.txt", {{"X", whole(7)}, {"Y", whole(0)}}},
  });
  EXPECT_EQ(results_file_content(data, false, ','),
            delimited_content({"PATTERN,a.txt,b.txt", "X,0.5,7", "Y,0.0,0"}));
  EXPECT_EQ(results_file_content(data, true, ','),
            delimited_content({"FILES,X,Y", "a.txt,0.5,0.0", "b.txt,7.0,0.0"}));
}

TEST(ResultsFileContent, KeepsAllWholeTablesWhole) {
  DisplayData data = display_data({
      {"a.txt", {{"X", whole(12)}, {"Y", whole(0)}}},
      {"b.txt", {{"X", whole(0)}, {"Y", whole(4)}}},
  });
  EXPECT_EQ(results_file_content(data, false, '\t'),
            delimited_content({"PATTERN\ta.txt\tb.txt", "X\t12\t0", "Y\t0\t4"}));
  EXPECT_EQ(results_file_content(data, true, '\t'),
            delimited_content({"FILES\tX\tY", "a.txt\t12\t0", "b.txt\t0\t4"}));
}

// Labels follow their first appearance over all files; a file that lacks a
// label writes no match for it rather than shifting its other values.
TEST(ResultsFileContent, AlignsFilesWithDifferentLabels) {
  DisplayData data = display_data({
      {"a.txt", {{"X", whole(1)}}},
      {"b.txt", {{"Y", fraction(2.5)}, {"X", fraction(0.25)}}},
  });
  EXPECT_EQ(results_file_content(data, false, ','),
            delimited_content({"PATTERN,a.txt,b.txt", "X,1,0.25", "Y,0,2.5"}));
  EXPECT_EQ(results_file_content(data, true, ','),
            delimited_content({"FILES,X,Y", "a.txt,1.0,0.0", "b.txt,0.25,2.5"}));
}

TEST(ResultsSaveRefusal, RefusesOnlyWithoutResults) {
  AnalysisState state;
  std::optional<UserMessage> refusal = results_save_refusal(state);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, UserMessage::Kind::error);
  EXPECT_EQ(refusal->title, "Error");
  EXPECT_EQ(refusal->text, "No results to save.");

  EXPECT_FALSE(results_save_refusal(two_file_state("Counts")));
}

// Root ignores permission bits, so the failures are made with paths that no
// one can create and a device that is always full.
TEST(ResultsSave, ReportsTheFailureItselfAndNeverSuccess) {
  TempDir dir;
  std::string not_a_directory = dir.file("plain-file");
  std::ofstream(not_a_directory) << "x";

  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {dir.file("missing/r.csv"), "No such file or directory: " + dir.file("missing/r.csv")},
      {not_a_directory + "/r.csv", "Not a directory: " + not_a_directory + "/r.csv"},
      {"/dev/full", "No space left on device: /dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UserMessage message = save_results_to(two_file_state("Counts"), c.path, false);
    EXPECT_EQ(message.kind, UserMessage::Kind::error);
    EXPECT_EQ(message.title, "Error");
    EXPECT_EQ(message.text, "Failed to save results: " + c.reason);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
}  // namespace quorvel
