// The worker body, run synchronously against a sink that records what it
// posts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/search/corpus_search.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

// "p25" for progress 25.0. (Built by appending: GCC 12 warns falsely about
// "p" + std::to_string(...).)
std::string progress_text(double value) {
  std::string text = "p";
  text += std::to_string(static_cast<int>(value));
  return text;
}

class RecordingSink : public SearchEvents {
 public:
  void post(SearchNotice notice) override {
    notices.push_back(std::move(notice));
    if (stop_after_notices != 0 && notices.size() >= stop_after_notices) stop = true;
  }
  bool stop_requested() const override { return stop; }
  void write_output_line(const std::string& line) override { lines.push_back(line); }

  // The notices in a compact text form: "p0", "file a.txt", "p100", "done",
  // "fail: ...".
  std::vector<std::string> summary() const {
    std::vector<std::string> out;
    for (const SearchNotice& notice : notices) {
      if (const auto* p = std::get_if<ProgressNotice>(&notice)) out.push_back(progress_text(p->value));
      if (const auto* f = std::get_if<FileFinishedNotice>(&notice)) out.push_back("file " + f->file->file_name);
      if (const auto* end = std::get_if<SearchEnd>(&notice)) {
        if (end->kind == SearchEnd::Kind::completed) out.push_back("done");
        if (end->kind == SearchEnd::Kind::stopped) out.push_back("stopped");
        if (end->kind == SearchEnd::Kind::failed) out.push_back("fail: " + std::string(end->reason_text()));
      }
    }
    return out;
  }

  const FileSearchResult& file(std::size_t n) const {
    std::size_t seen = 0;
    for (const SearchNotice& notice : notices) {
      if (const auto* f = std::get_if<FileFinishedNotice>(&notice)) {
        if (seen++ == n) return *f->file;
      }
    }
    throw std::out_of_range("no such file notice");
  }

  std::vector<SearchNotice> notices;
  std::vector<std::string> lines;
  bool stop = false;
  std::size_t stop_after_notices = 0;
};

SearchRequest request_for(std::vector<std::pair<std::string, std::vector<std::string>>> patterns,
                          std::vector<std::pair<std::string, std::string>> corpus) {
  SearchRequest request;
  request.pattern_set = std::move(patterns);
  request.corpus = std::move(corpus);
  return request;
}

TEST(SearchWorker, FourFilesPostProgressThenCompletion) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> corpus;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) corpus.emplace_back(name, dir.write(name, "x"));
  RecordingSink sink;
  search_corpus(request_for({{"X", {"x"}}}, corpus), sink);
  EXPECT_EQ(sink.summary(), (std::vector<std::string>{"p0", "file a.txt", "p25", "file b.txt", "p50", "file c.txt",
                                                      "p75", "file d.txt", "p100", "done"}));
}

TEST(SearchWorker, SpansOfALabelConcatenateItsExpressionsInOrder) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "The cat saw THE dog\r\nthe end");
  RecordingSink sink;
  search_corpus(request_for({{"THE", {"the", "\\bthe\\b"}}, {"DOG", {"dog"}}}, {{"a.txt", path}}), sink);

  const FileSearchResult& file = sink.file(0);
  EXPECT_EQ(file.words, 7u);
  EXPECT_EQ(file.text->utf8(), "The cat saw THE dog\nthe end");
  const SpanList the = {{0, 3}, {12, 15}, {20, 23}, {0, 3}, {12, 15}, {20, 23}};
  EXPECT_EQ(*file.spans.find("THE")->get(), the);
  EXPECT_EQ(*file.spans.find("DOG")->get(), (SpanList{{16, 19}}));
}

TEST(SearchWorker, CaseSensitiveWhenAsked) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "The the THE");
  SearchRequest request = request_for({{"THE", {"the"}}}, {{"a.txt", path}});
  request.case_sensitive = true;
  RecordingSink sink;
  search_corpus(request, sink);
  EXPECT_EQ(*sink.file(0).spans.find("THE")->get(), (SpanList{{4, 7}}));
}

TEST(SearchWorker, InvalidExpressionIsReportedOncePerFileAndSkipped) {
  TempDir dir;
  const std::string a = dir.write("a.txt", "ab");
  const std::string b = dir.write("b.txt", "b");
  RecordingSink sink;
  search_corpus(
      request_for({{"BAD", {"("}}, {"MIXED", {"a", "[", "b"}}}, {{"a.txt", a}, {"b.txt", b}}), sink);

  ASSERT_EQ(sink.lines.size(), 4u);
  for (std::size_t file = 0; file < 2; ++file) {
    EXPECT_TRUE(sink.lines[2 * file].starts_with("Regex error for pattern '(': ")) << sink.lines[2 * file];
    EXPECT_TRUE(sink.lines[2 * file + 1].starts_with("Regex error for pattern '[': ")) << sink.lines[2 * file + 1];
    EXPECT_GT(sink.lines[2 * file].size(), std::string("Regex error for pattern '(': ").size());
  }
  EXPECT_TRUE(sink.file(0).spans.find("BAD")->get()->empty());
  EXPECT_EQ(*sink.file(0).spans.find("MIXED")->get(), (SpanList{{0, 1}, {1, 2}}));
  EXPECT_EQ(sink.summary().back(), "done");
}

TEST(SearchWorker, UnreadableFilesEndTheSearchAfterTheFinishedOnes) {
  TempDir dir;
  const std::string first = dir.write("a.txt", "x");
  const std::string third = dir.write("c.txt", "x");
  std::filesystem::create_directory(dir.path() / "sub.txt");
  const std::string missing = (dir.path() / "b.txt").string();
  const std::string directory = (dir.path() / "sub.txt").string();

  struct Case {
    const char* name;
    std::string bad_path;
    std::string reason;
  };
  for (const Case& c : {Case{"missing", missing, "No such file or directory: " + missing},
                        Case{"directory", directory, "Is a directory: " + directory}}) {
    RecordingSink sink;
    search_corpus(request_for({{"X", {"x"}}}, {{"a.txt", first}, {"b.txt", c.bad_path}, {"c.txt", third}}),
                              sink);
    EXPECT_EQ(sink.summary(), (std::vector<std::string>{"p0", "file a.txt", "p33", "fail: " + c.reason})) << c.name;
  }
}

TEST(SearchWorker, CatastrophicBacktrackingFailsNamingExpressionAndFile) {
  TempDir dir;
  const std::string path = dir.write("slow.txt", std::string(40, 'a') + "!");
  RecordingSink sink;
  search_corpus(request_for({{"BAD", {"(a+)+$"}}}, {{"slow.txt", path}}), sink);
  const std::vector<std::string> summary = sink.summary();
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_NE(summary[1].find("(a+)+$"), std::string::npos) << summary[1];
  EXPECT_NE(summary[1].find("slow.txt"), std::string::npos) << summary[1];
}

// Every attempt stays under the engine's backtracking limit, but the whole
// text would take minutes: the search still ends with a failure, once the
// time budget (here a fifth of a second) is spent.
TEST(SearchWorker, ExpressionSlowEverywhereFailsNamingExpressionAndFile) {
  TempDir dir;
  std::string words;
  for (int i = 0; i < 70000; ++i) words += "ab ";
  const std::string path = dir.write("words.txt", words);
  RecordingSink sink;
  SearchRequest request = request_for({{"SLOW", {"(?:\\w+\\s)+\\d"}}}, {{"words.txt", path}});
  request.time_budget = {200'000'000, 0};
  request.prefilter = false;  // it would find no digit and skip the file
  search_corpus(request, sink);
  const std::vector<std::string> summary = sink.summary();
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_NE(summary[1].find("(?:\\w+\\s)+\\d"), std::string::npos) << summary[1];
  EXPECT_NE(summary[1].find("words.txt"), std::string::npos) << summary[1];
  EXPECT_NE(summary[1].find("too slow"), std::string::npos) << summary[1];
}

TEST(SearchWorker, EmptyFileHasOneEmptyMatchAndNoWords) {
  TempDir dir;
  const std::string path = dir.write("empty.txt", "");
  RecordingSink sink;
  search_corpus(request_for({{"ANY", {"x*"}}}, {{"empty.txt", path}}), sink);
  EXPECT_EQ(sink.file(0).words, 0u);
  EXPECT_EQ(sink.file(0).text->length(), 0u);
  EXPECT_EQ(*sink.file(0).spans.find("ANY")->get(), (SpanList{{0, 0}}));
}

TEST(SearchWorker, StopsBetweenFilesWhenAsked) {
  TempDir dir;
  const std::string a = dir.write("a.txt", "x");
  const std::string b = dir.write("b.txt", "x");
  RecordingSink sink;
  sink.stop_after_notices = 2;  // after the first file's outputs
  search_corpus(request_for({{"X", {"x"}}}, {{"a.txt", a}, {"b.txt", b}}), sink);
  EXPECT_EQ(sink.summary(), (std::vector<std::string>{"p0", "file a.txt", "stopped"}));
}

// However many threads search, the notices come out as from one thread going
// through the files in order. The early files are the big ones, so later
// files finish first; one file in the middle cannot be read, and one label
// fails on another file in a later run.
TEST(SearchWorker, ThreadsPostFilesInOrderAndAFailureAfterTheFilesBeforeIt) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> corpus;
  for (int i = 0; i < 8; ++i) {
    std::string name = "f";  // appended piecewise: GCC 12 warns falsely on "f" + std::string
    name += std::to_string(i);
    name += ".txt";
    corpus.emplace_back(name, dir.write(name, std::string(static_cast<std::size_t>(8 - i) * 20000, 'x') + " ab"));
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> labels = {
      {"X", {"x+"}}, {"BAD", {"("}}, {"AB", {"a", "b"}}, {"W", {"\\w+"}}};
  std::vector<std::string> in_order{"p0"};
  for (int i = 0; i < 8; ++i) {
    in_order.push_back("file f" + std::to_string(i) + ".txt");
    in_order.push_back(progress_text((i + 1) * 100.0 / 8));
  }
  in_order.push_back("done");

  for (const unsigned threads : {1u, 2u, 5u}) {
    SearchRequest request = request_for(labels, corpus);
    request.threads = threads;
    RecordingSink sink;
    search_corpus(request, sink);
    EXPECT_EQ(sink.summary(), in_order) << threads << " threads";
    ASSERT_EQ(sink.lines.size(), 8u);
    EXPECT_EQ(*sink.file(7).spans.find("AB")->get(), (SpanList{{20001, 20002}, {20002, 20003}}));
    EXPECT_EQ(*sink.file(3).spans.find("W")->get(), (SpanList{{0, 100000}, {100001, 100003}}));

    request.corpus[5].second = (dir.path() / "missing.txt").string();
    RecordingSink unreadable;
    search_corpus(request, unreadable);
    std::vector<std::string> expected(in_order.begin(), in_order.begin() + 11);
    expected.push_back("fail: No such file or directory: " + request.corpus[5].second);
    EXPECT_EQ(unreadable.summary(), expected) << threads << " threads";
    EXPECT_EQ(unreadable.lines.size(), 5u) << threads << " threads";

    // The earliest failing label is the one reported, after the lines of the
    // labels before it.
    request.corpus = corpus;
    request.pattern_set = {{"BAD", {"("}}, {"SLOW", {"(x+x+)+b"}}, {"ALSO_SLOW", {"(x+)+b"}}};
    request.prefilter = false;  // it would try the starts after the last space only
    RecordingSink failing;
    search_corpus(request, failing);
    const std::vector<std::string> summary = failing.summary();
    ASSERT_EQ(summary.size(), 2u) << threads << " threads";
    EXPECT_NE(summary[1].find("Pattern '(x+x+)+b' failed on file f0.txt"), std::string::npos) << summary[1];
    EXPECT_EQ(failing.lines.size(), 1u);
  }
}

// Compiled expressions count against the memory left: a pattern set that
// cannot fit fails before it is compiled whole, and before any file is
// read; one that fits is searched.
TEST(SearchWorker, APatternSetTooLargeForTheMemoryLeftFailsBeforeTheSearch) {
  TempDir dir;
  std::vector<std::string> expressions;
  for (int i = 0; i < 5000; ++i) expressions.push_back("\\bword" + std::to_string(i) + "(?:s|ed|ing)?\\b");
  SearchRequest request = request_for({{"WORDS", expressions}}, {{"a.txt", dir.write("a.txt", "word7 words")}});
  struct Case {
    std::uint64_t available;
    std::vector<std::string> summary;
  };
  const std::uint64_t mebibyte = 1024 * 1024;
  for (const Case& c : {Case{17 * mebibyte, {"fail: the pattern set needs more memory than is available: its 5000 "
                                             "expressions take about "}},
                        Case{1024 * mebibyte, {"p0", "file a.txt", "p100", "done"}}}) {
    request.available_memory = [&c] { return std::optional<std::uint64_t>(c.available); };
    RecordingSink sink;
    search_corpus(request, sink);
    std::vector<std::string> summary = sink.summary();
    if (!summary.empty() && summary[0].starts_with("fail: ")) {
      EXPECT_TRUE(summary[0].ends_with(" MB compiled, and 17 MB are left")) << summary[0];
      summary[0] = summary[0].substr(0, c.summary[0].size());
    }
    EXPECT_EQ(summary, c.summary) << c.available / mebibyte << " MB";
  }
}

// A few huge word lists are measured too, however few expressions the set
// has: the memory left is looked at after the last one. Before, it was
// looked at only every 1,024 expressions, so three lists of 100,000 words
// compiled and searched whatever was left.
TEST(SearchWorker, AFewHugeWordListsAreMeasuredAgainstTheMemoryLeft) {
  TempDir dir;
  std::vector<std::string> lists;
  for (const char* prefix : {"a", "b", "c"}) {
    std::string list = "\\b(?:";
    for (int i = 0; i < 100'000; ++i) list += (i == 0 ? "" : "|") + std::string(prefix) + std::to_string(i);
    lists.push_back(list + ")\\b");
  }
  SearchRequest request =
      request_for({{"A", {lists[0]}}, {"BC", {lists[1], lists[2]}}},
                  {{"t.txt", dir.write("t.txt", "a7 a99999 a100000 b0 c123 c99999x")}});
  request.keeping = MatchKeeping::counts_only;
  const std::uint64_t mebibyte = 1024 * 1024;

  request.available_memory = [] { return std::optional<std::uint64_t>(0); };
  RecordingSink refused;
  search_corpus(request, refused);
  ASSERT_EQ(refused.summary().size(), 1u);
  EXPECT_TRUE(refused.summary()[0].starts_with(
      "fail: the pattern set needs more memory than is available: its 3 expressions take about "))
      << refused.summary()[0];
  EXPECT_TRUE(refused.summary()[0].ends_with(" MB compiled, and 0 MB are left")) << refused.summary()[0];

  request.available_memory = [&] { return std::optional<std::uint64_t>(4096 * mebibyte); };
  RecordingSink searched;
  search_corpus(request, searched);
  ASSERT_EQ(searched.summary(), (std::vector<std::string>{"p0", "file t.txt", "p100", "done"}));
  EXPECT_EQ(*searched.file(0).counts.find("A"), 2u);
  EXPECT_EQ(*searched.file(0).counts.find("BC"), 2u);
}

// The time budget counts the search's own processor time: a search that
// spends most of its time waiting (here on slow answers to "stop?" after
// every millisecond of work, as it would wait for a processor on a machine
// busy with other work) is not refused. On the wall clock this search takes
// longer than its budget of 0.3 s: a fast machine spends a few milliseconds of
// processor time on it, and so waits a few tenths of a second.
TEST(SearchWorker, TheTimeBudgetCountsProcessorTimeNotWaiting) {
  class SlowToAnswer final : public RecordingSink {
   public:
    bool stop_requested() const override {
      using Clock = std::chrono::steady_clock;
      if (Clock::now() - answered_ >= std::chrono::milliseconds(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      answered_ = Clock::now();
      return false;
    }

   private:
    mutable std::chrono::steady_clock::time_point answered_ = std::chrono::steady_clock::now();
  };
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "x ";
  SearchRequest request = request_for({{"X", {"x"}}}, {{"t.txt", dir.write("t.txt", text)}});
  request.threads = 1;
  request.keeping = MatchKeeping::counts_only;
  request.time_budget = {300'000'000, 0};
  SlowToAnswer sink;
  const auto started = std::chrono::steady_clock::now();
  search_corpus(request, sink);
  ASSERT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300)) << "the search never waited";
  ASSERT_EQ(sink.summary(), (std::vector<std::string>{"p0", "file t.txt", "p100", "done"}));
  EXPECT_EQ(*sink.file(0).counts.find("X"), 1'000'000u);
}

// A small job fits in a small control group: with 40 MiB left, a search
// that keeps a few megabytes of spans completes (a fixed reserve of 64 MB
// refused it at its first span).
TEST(SearchWorker, ASmallSearchFitsInTheMemoryOfASmallGroup) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "a b ";
  SearchRequest request = request_for({{"A", {"a"}}, {"B", {"\\bb\\b"}}}, {{"t.txt", dir.write("t.txt", text)}});
  request.available_memory = [] { return std::optional<std::uint64_t>(40 * 1024 * 1024); };
  RecordingSink sink;
  search_corpus(request, sink);
  ASSERT_EQ(sink.summary(), (std::vector<std::string>{"p0", "file t.txt", "p100", "done"}));
  EXPECT_EQ(sink.file(0).spans.find("B")->get()->size(), 100'000u);
}

// Counting keeps neither texts nor spans, and counts what storing keeps,
// over several expressions of a label and several labels.
TEST(SearchWorker, CountingKeepsTheCountsStoringWouldGive) {
  TempDir dir;
  SearchRequest request = request_for({{"THE", {"the", "\\bthe\\b"}}, {"ANY", {"x*"}}, {"NONE", {"zzz"}}},
                                      {{"a.txt", dir.write("a.txt", "the other theme, the end")}});
  RecordingSink storing;
  search_corpus(request, storing);
  request.keeping = MatchKeeping::counts_only;
  RecordingSink counting;
  search_corpus(request, counting);
  ASSERT_EQ(counting.summary(), storing.summary());
  const FileSearchResult& counted = counting.file(0);
  EXPECT_EQ(counted.text, nullptr);
  EXPECT_TRUE(counted.spans.empty());
  EXPECT_EQ(counted.counts.keys(), (std::vector<std::string>{"THE", "ANY", "NONE"}));
  for (const auto& [label, spans] : storing.file(0).spans) EXPECT_EQ(*counted.counts.find(label), spans->size()) << label;
  EXPECT_EQ(*counted.counts.find("THE"), 6u);  // four "the", two of them whole words
  EXPECT_EQ(counted.words, storing.file(0).words);
}

// Tokens: The cat saw the dog . The dog saw a cat  (10; "the" 3, "cat",
// "saw", "dog" 2 each, "a" 1). DOG's clusters with one token each side:
// "the dog the" and "the dog saw". CAT's windows of one token each side:
// "The" and "saw" around the first cat, "a" before the last: W = 3, M = 2.
TEST(SearchWorker, GathersEachFilesWordsInTheSamePassWhateverItKeeps) {
  TempDir dir;
  SearchRequest request = request_for({{"CAT", {"cat"}}, {"DOG", {"dog"}}},
                                      {{"a.txt", dir.write("a.txt", "The cat saw the dog. The dog saw a cat")}});
  request.words.types = true;
  request.words.forms = true;
  request.words.clusters_of = 1;
  request.words.cluster_span = {1, 1};
  request.words.collocates_of = 0;
  request.words.collocate_window = {1, 1};
  for (const MatchKeeping keeping : {MatchKeeping::spans, MatchKeeping::counts_only}) {
    request.keeping = keeping;
    RecordingSink sink;
    search_corpus(request, sink);
    ASSERT_EQ(sink.summary().back(), "done");
    const FileWords& words = *sink.file(0).gathered;
    EXPECT_EQ(words.types->tokens(), 10u);
    EXPECT_EQ(words.types->types(), 5u);
    EXPECT_EQ(words.types->count_of("the"), (TypeCount{3, 1}));
    ASSERT_EQ(words.forms.size(), 2u);
    EXPECT_EQ(words.forms[1].count_of("dog"), (TypeCount{2, 1}));
    EXPECT_EQ(words.clusters->count_of("the dog the"), (TypeCount{1, 1}));
    EXPECT_EQ(words.clusters->count_of("the dog saw"), (TypeCount{1, 1}));
    EXPECT_EQ(words.clusters->tokens(), 2u);
    EXPECT_EQ(words.collocates->nodes, 2u);
    EXPECT_EQ(words.collocates->window_types.tokens(), 3u);
    EXPECT_EQ(words.collocates->window_types.count_of("saw"), (TypeCount{1, 1}));
    EXPECT_EQ(sink.file(0).spans.empty(), keeping == MatchKeeping::counts_only);
  }

  request.words = {};
  RecordingSink plain;
  search_corpus(request, plain);
  EXPECT_EQ(plain.file(0).gathered, nullptr);
}

// Tokens: the cat the | the dog: "the" 3 in 2 files, "cat" and "dog" 1 each.
TEST(SearchWorker, LetsFilesOwnTypesGoBeyondTheBudgetAndPostThemMerged) {
  TempDir dir;
  SearchRequest request = request_for({{"CAT", {"cat"}}}, {{"a.txt", dir.write("a.txt", "the cat the")},
                                                           {"b.txt", dir.write("b.txt", "the dog")}});
  request.words.types = true;
  const auto corpus_types = [](const RecordingSink& sink) -> const TypeCounts* {
    for (const SearchNotice& notice : sink.notices) {
      if (const auto* types = std::get_if<CorpusTypesNotice>(&notice)) return types->types.get();
    }
    return nullptr;
  };

  RecordingSink everything;
  search_corpus(request, everything);
  ASSERT_EQ(everything.summary().back(), "done");
  EXPECT_EQ(corpus_types(everything), nullptr);  // every file keeps its own
  EXPECT_EQ(everything.file(1).gathered->types->count_of("dog"), (TypeCount{1, 1}));

  request.kept_lines_budget = 0;
  RecordingSink none_kept;
  search_corpus(request, none_kept);
  ASSERT_EQ(none_kept.summary().back(), "done");
  for (std::size_t f = 0; f < 2; ++f) EXPECT_FALSE(none_kept.file(f).gathered->types) << f;
  const TypeCounts* merged = corpus_types(none_kept);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->tokens(), 5u);
  EXPECT_EQ(merged->files(), 2u);
  EXPECT_EQ(merged->count_of("the"), (TypeCount{3, 2}));
  EXPECT_EQ(merged->count_of("dog"), (TypeCount{1, 1}));
}

TEST(SearchRequest, IsASnapshotOfTheInputs) {
  AnalysisState state;
  state.patterns.assign("A", {"a", "b"});
  state.corpus_file_paths.assign("f.txt", "/x/f.txt");
  const SearchRequest request = make_search_request(state, CorpusEncoding::windows_1252, true);
  state.patterns.clear();
  EXPECT_EQ(request.pattern_set, (decltype(request.pattern_set){{"A", {"a", "b"}}}));
  EXPECT_EQ(request.corpus, (decltype(request.corpus){{"f.txt", "/x/f.txt"}}));
  EXPECT_EQ(request.encoding, CorpusEncoding::windows_1252);
  EXPECT_TRUE(request.case_sensitive);
}

}  // namespace
}  // namespace quorvel
