// The core's share of the window's features: concordance order, filter and
// copy text, statistics order and copy text, the status line and notices,
// and the serial runner that keeps saves apart. No Qt here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/model/concordance.h"
#include "frontend/commands.h"
#include "ui/serial_runner.h"
#include "core/model/statistics_table.h"
#include "frontend/group_texts.h"
#include "frontend/window_texts.h"

namespace quorvel {
namespace {

// A cell over text whose matches are the given spans, in that stored order.
ConcordanceCell cell_of(const std::string& text, SpanList spans) {
  return ConcordanceCell("f.txt", std::make_shared<const CorpusText>(text),
                         std::make_shared<const SpanList>(std::move(spans)));
}

std::vector<std::string> nodes_in_order(const ConcordanceCell& cell, const std::vector<std::uint32_t>& order) {
  std::vector<std::string> nodes;
  for (const std::uint32_t i : order) nodes.push_back(cell.line(i).node);
  return nodes;
}

TEST(ConcordanceOrder, SortsByTheChosenWord) {
  // Nodes are the single letters; their neighbours decide the order.
  // Offsets count code points: A 12, b 20, c 23, D 33.
  const std::string text = "zebra Äpfel A apple b. c, Apple? D ant";
  const ConcordanceCell cell = cell_of(text, {{12, 13}, {20, 21}, {23, 24}, {33, 34}});
  struct Case {
    ConcordanceSort sort;
    std::vector<std::string> nodes;
  };
  const Case cases[] = {
      {ConcordanceSort::stored, {"A", "b", "c", "D"}},
      // 1st word left: Äpfel (A), apple (b), "b" (c), Apple (D). Ä sorts as an a
      // (apf < app), and apple = Apple ignoring case, so their tie stays.
      {ConcordanceSort::left1, {"A", "b", "D", "c"}},
      // 2nd word left: zebra (A), A (b), apple (c), c (D): none for nothing, "A" < "apple" < "c" < "zebra".
      {ConcordanceSort::left2, {"b", "c", "D", "A"}},
      // 1st word right: apple (A), c (b), Apple (c), ant (D).
      {ConcordanceSort::right1, {"D", "A", "c", "b"}},
      {ConcordanceSort::node, {"A", "b", "c", "D"}},
  };
  for (const Case& c : cases) {
    const auto order = concordance_order(cell, c.sort, "");
    ASSERT_TRUE(order);
    EXPECT_EQ(nodes_in_order(cell, *order), c.nodes) << static_cast<int>(c.sort);
  }
}

// Spaced quotation marks (Brown's ' and '') are punctuation, not the
// first word of every quote; an apostrophe inside or after a word stays.
TEST(ConcordanceOrder, TokensWithoutALetterOrDigitAreNoWords) {
  struct Case {
    const char* name;
    std::string text;  // nodes are X, Y, Z (in stored order)
    ConcordanceSort sort;
    std::vector<std::string> nodes;
  };
  const Case cases[] = {
      // 1st right: ' then b / c / a: skipping the quote gives b, c, a.
      {"lone apostrophe", "X ' b. Y c. Z a", ConcordanceSort::right1, {"Z", "X", "Y"}},
      {"doubled apostrophes", "X '' b. Y c. Z a", ConcordanceSort::right1, {"Z", "X", "Y"}},
      {"typographic apostrophe", "X \u2019 b. Y c. Z a", ConcordanceSort::right1, {"Z", "X", "Y"}},
      // 1st left: b ' / c / a.
      {"before the node", "b ' X. c Y. a Z", ConcordanceSort::left1, {"Z", "X", "Y"}},
      // 'tis and o' keep their apostrophe: 'tis < o' < zed.
      {"apostrophe inside a word", "X zed. Y 'tis. Z o'", ConcordanceSort::right1, {"Y", "Z", "X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpanList spans;
    for (const char* node : {"X", "Y", "Z"}) {
      const std::size_t byte = c.text.find(node);
      const auto at = static_cast<std::uint32_t>(count_code_points(std::string_view(c.text).substr(0, byte)));
      spans.push_back({at, at + 1});
    }
    const ConcordanceCell cell = cell_of(c.text, spans);
    const auto order = concordance_order(cell, c.sort, "");
    ASSERT_TRUE(order);
    EXPECT_EQ(nodes_in_order(cell, *order), c.nodes);
  }
}

TEST(ConcordanceOrder, LinesWithoutTheWordGoLastAndPositionOrdersByStart) {
  const ConcordanceCell cell = cell_of("b a c", {{4, 5}, {0, 1}, {2, 3}});  // c b a, stored
  const auto by_left = concordance_order(cell, ConcordanceSort::left1, "");
  ASSERT_TRUE(by_left);
  EXPECT_EQ(nodes_in_order(cell, *by_left), (std::vector<std::string>{"c", "a", "b"}));  // a < b; b has none
  const auto by_position = concordance_order(cell, ConcordanceSort::position, "");
  ASSERT_TRUE(by_position);
  EXPECT_EQ(nodes_in_order(cell, *by_position), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(ConcordanceOrder, FilterMatchesTheShownLineIgnoringCase) {
  // Contexts are 100 code points, so the gap keeps the two lines apart.
  const std::string gap(150, '.');
  const std::string text = "Grüße aus\nBERLIN x" + gap + "x MÜNCHEN";
  const std::size_t second = text.size() - std::string("x MÜNCHEN").size() - 2;  // two 2-byte letters before
  const ConcordanceCell cell = cell_of(text, {{16, 17}, {static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(second + 1)}});
  struct Case {
    const char* filter;
    std::vector<std::uint32_t> lines;
  };
  const Case cases[] = {
      {"", {0, 1}},
      {"berlin", {0}},
      {"aus berlin", {0}},  // the line break shows as a space
      {"münchen", {1}},     // beyond ASCII too
      {"GRÜSSE", {}},       // simple folding only: ß is not ss
      {"x", {0, 1}},
  };
  for (const Case& c : cases) {
    const auto order = concordance_order(cell, ConcordanceSort::stored, c.filter);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, c.lines) << c.filter;
  }
}

// The classic three-level sort: 1st word right, then 2nd, then 3rd; lines
// tied on every level keep their stored order.
TEST(ConcordanceOrder, LaterKeysOrderTheTiesOfEarlierOnes) {
  // Nodes N0..N5 (stored order), each followed by three words, one line per
  // text part, kept apart by 120 dots (the context is 100 code points).
  const std::vector<std::string> rights = {"b y", "a z", "b x q", "a z", "b x p", "a"};
  std::string text;
  SpanList spans;
  for (std::size_t i = 0; i < rights.size(); ++i) {
    const auto start = static_cast<std::uint32_t>(count_code_points(text));
    text += "N" + std::to_string(i) + " " + rights[i] + " " + std::string(120, '.') + " ";
    spans.push_back({start, start + 2});
  }
  const ConcordanceCell cell = cell_of(text, spans);
  const ConcordanceFilter all;
  struct Case {
    std::vector<ConcordanceSort> keys;
    std::vector<std::string> nodes;
  };
  const Case cases[] = {
      // a: N1 N3 N5; b: N0 N2 N4. Then 2nd right: N5 has none (last); x < y.
      {{ConcordanceSort::right1}, {"N1", "N3", "N5", "N0", "N2", "N4"}},
      {{ConcordanceSort::right1, ConcordanceSort::right2}, {"N1", "N3", "N5", "N2", "N4", "N0"}},
      {{ConcordanceSort::right1, ConcordanceSort::right2, ConcordanceSort::right3},
       {"N1", "N3", "N5", "N4", "N2", "N0"}},
      // Position ends the comparison: the N1/N3 tie goes by place in the file.
      {{ConcordanceSort::right1, ConcordanceSort::position, ConcordanceSort::right2},
       {"N1", "N3", "N5", "N0", "N2", "N4"}},
  };
  for (const Case& c : cases) {
    const auto order = concordance_order(cell, c.keys, all);
    ASSERT_TRUE(order);
    EXPECT_EQ(nodes_in_order(cell, *order), c.nodes) << c.keys.size();
  }
}

TEST(ConcordanceFilter, WholeWordsAndExpressionsAndWhereTheyMatch) {
  using Kind = ConcordanceFilter::Kind;
  struct Case {
    const char* name;
    const char* filter;
    Kind kind;
    const char* line;
    std::vector<MatchSpan> spans;  // in code points
  };
  const Case cases[] = {
      {"text inside words", "an", Kind::text, "An ant and Dan", {{0, 2}, {3, 5}, {7, 9}, {12, 14}}},
      {"whole word only", "an", Kind::whole_word, "An ant and Dan, an", {{0, 2}, {16, 18}}},
      {"whole word beyond ASCII", "über", Kind::whole_word, "Über übertrieben über", {{0, 4}, {17, 21}}},
      {"apostrophe is a word character", "don", Kind::whole_word, "don't don", {{6, 9}}},
      {"expression ignores case", "\\bd\\w+", Kind::expression, "Dan dug a ditch", {{0, 3}, {4, 7}, {10, 15}}},
      {"expression without a match", "z+", Kind::expression, "Dan dug", {}},
  };
  for (const Case& c : cases) {
    const Result<ConcordanceFilter> filter = ConcordanceFilter::make(c.filter, c.kind);
    ASSERT_TRUE(filter) << c.name;
    EXPECT_EQ(filter.value().matches(c.line), c.spans) << c.name;
  }
  const Result<ConcordanceFilter> invalid = ConcordanceFilter::make("(an", Kind::expression);
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.failure().find("position"), std::string::npos) << invalid.failure();
}

TEST(ConcordanceOrder, StopsWhenTheAnswerIsNoLongerWanted) {
  SpanList spans(100000, MatchSpan{0, 1});
  const ConcordanceCell cell = cell_of("a b", spans);
  EXPECT_FALSE(concordance_order(cell, ConcordanceSort::right1, "", [] { return true; }));
  EXPECT_FALSE(concordance_order(cell, ConcordanceSort::stored, "a", [] { return true; }));
}

TEST(ConcordanceCopyText, HeadingsThenLinesWithTabsAndBreaksAsSpaces) {
  const ConcordanceCell cell = cell_of("one\ttwo\nthree", {{4, 7}, {0, 3}});
  EXPECT_EQ(concordance_copy_text(cell, {1, 0}),
            "FILE\tLEFT\tNODE\tRIGHT\n"
            "f.txt\t\tone\t two three\n"
            "f.txt\tone \ttwo\t three\n");
}

TEST(ConcordanceLimit, RefusesMoreLinesThanATableCanCount) {
  EXPECT_FALSE(concordance_too_large(2147483647));
  const auto refusal = concordance_too_large(2147483648ULL);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, UserMessage::Kind::warning);
  EXPECT_EQ(refusal->text,
            "This cell has 2,147,483,648 lines, more than the 2,147,483,647 a concordance can show. Narrow the "
            "expression and search again.");
}

TEST(ConcordanceCopyText, ALargeCopyIsCutShortWithAWord) {
  EXPECT_FALSE(copy_cut_short(100000));
  const auto message = copy_cut_short(1000000);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text,
            "Copied the first 100,000 of the 1,000,000 selected lines. Save the concordance to keep all of them.");
}

StatisticsTable small_table() {
  StatisticsTable table;
  table.columns = {"PATTERN", "a.txt", "b.txt"};
  table.rows = {{"beta", {DisplayValue::whole(2), DisplayValue::fraction(0.5)}},
                {"Alpha", {DisplayValue::whole(10), DisplayValue::whole(0)}},
                {"gamma", {DisplayValue::whole(2), DisplayValue::fraction(1.25)}},
                {"Ärger", {DisplayValue::whole(0), DisplayValue::fraction(0.5)}}};
  return table;
}

TEST(StatisticsRowOrder, ByLabelOrByAFilesValues) {
  const StatisticsTable table = small_table();
  struct Case {
    std::size_t column;
    SortDirection direction;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {0, SortDirection::ascending, {1, 3, 0, 2}},   // Alpha Ärger beta gamma
      {0, SortDirection::descending, {2, 0, 3, 1}},
      {1, SortDirection::ascending, {3, 0, 2, 1}},   // 0 2 2 10, ties in pattern order
      {1, SortDirection::descending, {1, 0, 2, 3}},
      {2, SortDirection::ascending, {1, 0, 3, 2}},   // whole 0 < 0.5 = 0.5 < 1.25
      {7, SortDirection::ascending, {0, 1, 2, 3}},   // no such column: pattern order
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statistics_row_order(table, c.column, c.direction), c.rows) << c.column;
  }
}

TEST(StatisticsCopyText, CellsWithTheirLabelsAndHeadingsInTextForm) {
  const StatisticsTable table = small_table();
  EXPECT_EQ(statistics_copy_text(table, {2, 0}, {0, 2}), "PATTERN\tb.txt\ngamma\t1.25\nbeta\t0.5\n");
  // Numbers only: their rows' labels come along.
  EXPECT_EQ(statistics_copy_text(table, {1}, {1}), "PATTERN\ta.txt\nAlpha\t10\n");
  EXPECT_EQ(statistics_copy_text(table, {3, 1}, {1, 2}), "PATTERN\ta.txt\tb.txt\n\u00C4rger\t0\t0.5\nAlpha\t10\t0\n");
}

TEST(WindowTexts, Numbers) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {32740, "32,740"}, {1234567, "1,234,567"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(group_thousands(number), text);
  EXPECT_EQ(line_count_text(1), "1 line");
  EXPECT_EQ(line_count_text(32740), "32,740 lines");
}

TEST(WindowTexts, StatusLine) {
  StatusFacts facts;
  EXPECT_EQ(status_line(facts), "No pattern file \u00B7 No corpus files \u00B7 No search yet");

  facts.pattern_file_name = "p.txt";
  facts.labels = 1;
  facts.corpus_files = 20;
  facts.phase = SearchPhase::running;
  facts.progress = 35.4;
  EXPECT_EQ(status_line(facts), "p.txt: 1 label \u00B7 20 corpus files \u00B7 Search running: 35 %");
  facts.progress = 37.5;  // as the progress bar shows it
  EXPECT_EQ(status_line(facts), "p.txt: 1 label \u00B7 20 corpus files \u00B7 Search running: 38 %");

  facts.phase = SearchPhase::completed;
  facts.words = 1234567;
  facts.started_at = "12:03";
  facts.searched_files = 20;
  facts.seconds = 4.25;
  EXPECT_EQ(status_line(facts),
            "p.txt: 1 label \u00B7 20 corpus files \u00B7 1,234,567 words \u00B7 Search of 12:03 \u00B7 20 files "
            "\u00B7 4.2 s");

  facts.words.reset();
  facts.phase = SearchPhase::failed;
  EXPECT_EQ(status_line(facts),
            "p.txt: 1 label \u00B7 20 corpus files \u00B7 Search failed: the table shows the previous search");
  facts.phase = SearchPhase::stopped;
  facts.searched_files = 1;
  EXPECT_EQ(status_line(facts), "p.txt: 1 label \u00B7 20 corpus files \u00B7 Search stopped after 1 file: the "
                                "table shows the previous search");
}

TEST(WindowTexts, ConcordanceHeadingNamesLabelFileAndLines) {
  auto text = std::make_shared<const CorpusText>("not one, not two");
  const auto spans = [](std::size_t n) { return std::make_shared<const SpanList>(n, MatchSpan{0, 3}); };
  EXPECT_EQ(concordance_heading("NEGATION", ConcordanceCell("en-brown-1.txt", text, spans(24173))),
            "NEGATION in en-brown-1.txt \u00B7 24,173 lines");
  EXPECT_EQ(concordance_heading("N", ConcordanceCell("a.txt", text, spans(1))), "N in a.txt \u00B7 1 line");
  const ConcordanceCell over_files({{"a.txt", text, spans(2)}, {"empty.txt", text, spans(0)}, {"b.txt", text, spans(3)}});
  EXPECT_EQ(concordance_heading("N", over_files), "N in 2 files \u00B7 5 lines");
}

TEST(WindowTexts, WordCountsOfAFileAndTheCorpus) {
  EXPECT_EQ(file_words_text("a.txt", 12345), "a.txt \u00B7 12,345 words");
  EXPECT_EQ(file_words_text("b.txt", 1), "b.txt \u00B7 1 word");
  EXPECT_EQ(corpus_words_text(20, 1234567), "20 files \u00B7 1,234,567 words");
}

// One searched file as decoding left it.
FileDecoding decoded_file(std::string name, std::uint64_t undecodable_bytes, EncodingDoubt doubt = EncodingDoubt::none,
                          std::optional<CorpusEncoding> detected = std::nullopt) {
  return {std::move(name), {undecodable_bytes, doubt, detected}};
}

TEST(WindowTexts, SearchNotices) {
  EXPECT_TRUE(search_notices({}, {}, CorpusEncoding::utf8).empty());
  const std::vector<std::string> notices =
      search_notices({{"NEG", "(not", "missing )"}}, {decoded_file("de.txt", 30079), decoded_file("x.txt", 1)},
                     CorpusEncoding::utf8);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], "Invalid expression skipped in label NEG: '(not': missing )");
  EXPECT_EQ(notices[1], "de.txt: 30,079 bytes could not be decoded as UTF-8 and were left out; the file may be "
                        "ANSI: choose that encoding and search again.");
  EXPECT_EQ(notices[2], "x.txt: 1 byte could not be decoded as UTF-8 and was left out; the file may be ANSI: "
                        "choose that encoding and search again.");
  EXPECT_NE(search_notices({}, {decoded_file("a.txt", 2)}, CorpusEncoding::windows_1252)[0].find("the file may be UTF-8"),
            std::string::npos);
}

TEST(GroupTexts, GroupingNoticesAgreeInNumberAndStopNamingFilesAfterTen) {
  EXPECT_TRUE(grouping_notices(FileGrouping{{{"native", {"a.txt"}}}, 0, {}, {}}, "l1").empty());
  FileGrouping grouping;
  grouping.rows_without_selected_file = 1;
  grouping.files_without_row = {"b.txt", "c.txt"};
  grouping.files_without_value = {"d.txt"};
  EXPECT_EQ(grouping_notices(grouping, "l1"),
            (std::vector<std::string>{
                "1 row of the metadata file names a file that is not selected; it is ignored.",
                "2 selected files have no row in the metadata file and belong to no group: b.txt, c.txt",
                "1 selected file has no value for l1 and belongs to no group: d.txt",
            }));
  grouping.rows_without_selected_file = 1200;
  grouping.files_without_row = {"b.txt"};
  grouping.files_without_value.clear();
  for (int i = 1; i <= 12; ++i) grouping.files_without_value.push_back(std::to_string(i) + ".txt");
  EXPECT_EQ(grouping_notices(grouping, "decade"),
            (std::vector<std::string>{
                "1,200 rows of the metadata file name files that are not selected; they are ignored.",
                "1 selected file has no row in the metadata file and belongs to no group: b.txt",
                "12 selected files have no value for decade and belong to no group: 1.txt, 2.txt, 3.txt, 4.txt, "
                "5.txt, 6.txt, 7.txt, 8.txt, 9.txt, 10.txt ... and 2 more",
            }));
}

// A doubt about the encoding names the file once, and replaces the advice
// on lost bytes, which would point to the wrong remedy for UTF-16 (ANSI, for
// a file read as UTF-8).
TEST(WindowTexts, EncodingDoubtNotices) {
  const std::vector<std::string> notices =
      file_notices({decoded_file("de.txt", 0, EncodingDoubt::looks_like_utf8),
                    decoded_file("w16.txt", 512, EncodingDoubt::looks_like_utf16le),
                    decoded_file("w32.txt", 0, EncodingDoubt::utf32_bom)},
                   CorpusEncoding::windows_1252);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], "de.txt: read as ANSI, but it looks like UTF-8: its accented letters and symbols are "
                        "counted wrongly; choose UTF-8 and search again.");
  EXPECT_EQ(notices[1], "w16.txt: read as ANSI, but it looks like UTF-16LE: its counts are meaningless; choose "
                        "UTF-16LE or Detect and search again.");
  EXPECT_EQ(notices[2], "w32.txt: starts with a UTF-32 byte-order mark: it is UTF-32 text, which neither UTF-8 "
                        "nor ANSI reads, so its counts are meaningless; save it as UTF-8 and search again.");
  EXPECT_EQ(file_notices({decoded_file("be.txt", 7, EncodingDoubt::looks_like_utf16be)}, CorpusEncoding::utf8),
            std::vector<std::string>{"be.txt: read as UTF-8, but it looks like UTF-16BE: its counts are meaningless; "
                                     "choose UTF-16BE or Detect and search again."});
}

// Under Detect every file is named with the encoding found, and with the
// bytes it could not decode; in an encoding ICU decodes, those bytes were
// replaced, not left out.
TEST(WindowTexts, DetectedEncodingsAndReplacedBytes) {
  EXPECT_EQ(file_notices({decoded_file("ru.txt", 0, EncodingDoubt::none, CorpusEncoding::koi8_r),
                          decoded_file("ja.txt", 3, EncodingDoubt::none, CorpusEncoding::shift_jis),
                          decoded_file("de.txt", 1, EncodingDoubt::none, CorpusEncoding::windows_1252)},
                         CorpusEncoding::detect),
            (std::vector<std::string>{
                "ru.txt: detected as KOI8-R.",
                "ja.txt: detected as Shift_JIS; 3 bytes could not be decoded as Shift_JIS and were replaced with "
                "U+FFFD; if the file is in another encoding, choose it and search again.",
                "de.txt: detected as ANSI; 1 byte could not be decoded as ANSI and was left out; if the file is in "
                "another encoding, choose it and search again.",
            }));
  EXPECT_EQ(file_notices({decoded_file("cz.txt", 1, EncodingDoubt::none)}, CorpusEncoding::iso_8859_2),
            std::vector<std::string>{"cz.txt: 1 byte could not be decoded as ISO-8859-2 and was replaced with U+FFFD; "
                                     "the file may be in another encoding: choose it, or Detect, and search again."});
}

TEST(WindowTexts, FileDecodingsFollowTheSearchOrderAndSkipQuietFiles) {
  SearchSnapshot state;
  for (const char* name : {"b.txt", "quiet.txt", "a.txt"}) {
    auto file = std::make_shared<FileSearchResult>();
    file->file_name = name;
    if (file->file_name == "a.txt") file->decoding.undecodable_bytes = 3;
    if (file->file_name == "b.txt") file->decoding.doubt = EncodingDoubt::looks_like_utf16le;
    state.add_file(std::move(file));
  }
  const std::vector<FileDecoding> files = file_decodings(state);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].file_name, "b.txt");
  EXPECT_EQ(files[0].decoding.doubt, EncodingDoubt::looks_like_utf16le);
  EXPECT_EQ(files[1].file_name, "a.txt");
  EXPECT_EQ(files[1].decoding.undecodable_bytes, 3u);
}

TEST(SerialRunner, RunsJobsOneAtATimeInOrderAndFinishesThemBeforeItGoes) {
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  {
    SerialRunner runner;
    for (int i = 0; i < 5; ++i) {
      runner.post([&, i] {
        if (++running > 1) ++overlap;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        order.push_back(i);
        --running;
      });
    }
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(overlap.load(), 0);
}

}  // namespace
}  // namespace quorvel
