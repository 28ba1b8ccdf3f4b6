// The whole corpus search with the one-pass prefilter on and off: processor
// time of each, and every label's count, which must be the same both ways.
//
// Usage: quorvel-bench-prefilter [--case] [--threads N] PATTERN_FILE CORPUS_FILE...
// bench/run passes its pattern files and corpus. Prints one line per mode
// and a line per label whose counts differ; exit status 1 when any does.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/search/analysis_state.h"
#include "core/search/corpus_search.h"
#include "core/search/pattern_file.h"

namespace quorvel {
namespace {

// Adds user and system time over all threads of the process, so two threads busy for 3 s each
// count as 6 s. The figure covers everything since the process started; only the difference
// between two readings measures a search.
double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sums each label's counts over the finished files: 3 in one file and 4 in the next leave 7.
// failed stays empty when the search ends as completed, and run() takes an empty failed as
// success.
class CountingEvents final : public SearchEvents {
 public:
  void post(SearchNotice notice) override {
    if (auto* file = std::get_if<FileFinishedNotice>(&notice)) {
      for (const auto& [label, count] : file->file->counts) counts[label] += count;
    } else if (auto* end = std::get_if<SearchEnd>(&notice); end && end->kind != SearchEnd::Kind::completed) {
      failed = end->kind == SearchEnd::Kind::stopped ? std::string("stopped") : std::string(end->reason_text());
    }
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string&) override {}

  std::map<std::string, std::uint64_t> counts;
  std::string failed;
};

struct Run {
  double seconds;
  std::map<std::string, std::uint64_t> counts;
};

// Takes the request by value, so setting prefilter here leaves the caller's copy unchanged for the
// other mode. Fresh events each time keep one run's counts out of the next. A search that doesn't
// complete ends the whole program with status 2, since its partial counts can't be compared.
Run run(SearchRequest request, bool prefilter) {
  request.prefilter = prefilter;
  CountingEvents events;
  const double before = processor_seconds();
  search_corpus(request, events);
  const double seconds = processor_seconds() - before;
  if (!events.failed.empty()) {
    std::fprintf(stderr, "search failed: %s\n", events.failed.c_str());
    std::exit(2);
  }
  return {seconds, std::move(events.counts)};
}

int main_of(int argc, char** argv) {
  bool case_sensitive = false;
  unsigned threads = 0;
  int at = 1;
  // Stops at the first argument without a leading dash, leaving at on the pattern file. With
  // "--case --threads 4 p.txt a.txt", at ends at 4 and argc is 6, so the two arguments needed
  // below are there. A --threads with nothing after it is reported as an unknown option.
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string option = argv[at];
    if (option == "--case") {
      case_sensitive = true;
    } else if (option == "--threads" && at + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++at]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: %s [--case] [--threads N] PATTERN_FILE CORPUS_FILE...\n", argv[0]);
    return 2;
  }
  AnalysisState state;
  if (const Result<std::size_t> read = read_pattern_file(state, argv[at]); !read) {
    std::fprintf(stderr, "%s\n", read.failure().c_str());
    return 2;
  }
  set_corpus_files(state, std::vector<std::string>(argv + at + 1, argv + argc));
  SearchRequest request = make_search_request(state, CorpusEncoding::utf8, case_sensitive);
  request.keeping = MatchKeeping::counts_only;
  request.threads = threads;
  const Run plain = run(request, false);
  const Run prefiltered = run(request, true);
  std::uint64_t total = 0;
  for (const auto& [label, count] : plain.counts) total += count;
  std::printf("plain search:      %.2f s processor time, %llu matches\n", plain.seconds,
              static_cast<unsigned long long>(total));
  // The factor is prefiltered time over plain time, so below 1 is a gain: 1 s against 4 s prints
  // 0.25 x.
  std::printf("with prefilter:    %.2f s processor time (%.2f x)\n", prefiltered.seconds,
              prefiltered.seconds / plain.seconds);
  int differences = 0;
  for (const auto& [label, count] : plain.counts) {
    const auto other = prefiltered.counts.find(label);
    // A label with no entry in the prefiltered run counts as 0, so it differs only if the plain
    // run found matches.
    const std::uint64_t with = other == prefiltered.counts.end() ? 0 : other->second;
    if (with != count) {
      ++differences;
      std::printf("DIFFERENT %s: %llu plain, %llu with prefilter\n", label.c_str(),
                  static_cast<unsigned long long>(count), static_cast<unsigned long long>(with));
    }
  }
  std::printf("%s\n", differences == 0 ? "counts identical" : "COUNTS DIFFER");
  return differences == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::main_of(argc, argv); }
