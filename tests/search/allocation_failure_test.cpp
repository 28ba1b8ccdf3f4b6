// Memory running out on a search's threads ends the search with a failure,
// wherever it happens: while the expressions compile, while a file is
// searched, or while a notice is built or posted. Before, a bad_alloc that
// escaped a thread ended the process.
//
// This executable replaces the global operator new so that one allocation,
// the nth made on any thread but the test's own, fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <new>
#include <thread>

#include "core/search/search_controller.h"
#include "tests/foundation/temp_dir.h"
#include "tests/search/task_queue.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
std::atomic<long> allocations_before_failure{-1};
// Whether every allocation after that one fails too, as when a process has
// truly run out: then even wording the failure fails.
std::atomic<bool> failures_persist{false};
// The test's own thread allocates freely.
thread_local bool allocates_freely = false;

}  // namespace

void* operator new(std::size_t size) {
  if (!allocates_freely && allocations_before_failure.load(std::memory_order_relaxed) >= 0) {
    const long left = allocations_before_failure.fetch_sub(1);
    if (left == 0 || (left < 0 && failures_persist.load())) throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// Vectorscan's compiler allocates with the nothrow forms: they fail the same
// way and come from the same malloc, so that every delete here frees what
// its new took (AddressSanitizer's own nothrow new would otherwise meet this
// file's free).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace quorvel {
namespace {

struct Outcome : SearchObserver {
  void on_progress(double) override {}
  void on_complete() override { ++completions; }
  void on_failure(const std::string& description) override { failures.push_back(description); }
  bool finished() const { return completions + failures.size() > 0; }

  int completions = 0;
  std::vector<std::string> failures;
};

// Two labels, one with an invalid expression, over two files on two threads:
// every kind of notice is posted, from both threads.
SearchRequest two_files_two_threads(testing::TempDir& dir) {
  SearchRequest request;
  request.pattern_set = {{"X", {"x", "("}}, {"Y", {"y"}}};
  request.corpus = {{"a.txt", dir.write("a.txt", "x y")}, {"b.txt", dir.write("b.txt", "y")}};
  request.threads = 2;
  return request;
}

TEST(SearchOutOfMemory, AnyFailedAllocationOnItsThreadsEndsTheSearchWithAFailure) {
  allocates_freely = true;
  testing::TempDir dir;
  const SearchRequest request = two_files_two_threads(dir);

  bool thread_level_failure_seen = false;
  // Every one of the first hundred allocations (compiling, the first
  // notices), then every eleventh: a run takes milliseconds, and the search
  // makes thousands.
  long failing = 0;
  for (;; failing += failing < 100 ? 1 : 11) {
    ASSERT_LT(failing, 20000) << "the search never ran without a failed allocation";
    auto queue = std::make_shared<TaskQueue>();
    AnalysisState state;
    Outcome outcome;
    {
      SearchController controller(state, outcome, queue,
                                  std::make_shared<OutputLineWriter>([](const std::string&) {}));
      allocations_before_failure = failing;
      controller.start(request);
      queue->run_until([&] { return outcome.finished(); });
    }  // joins the search's thread
    const bool injected = allocations_before_failure.exchange(-1) < 0;
    ASSERT_EQ(outcome.completions + outcome.failures.size(), 1u) << "allocation " << failing;
    if (!injected) {
      EXPECT_EQ(outcome.completions, 1);
      break;
    }
    for (const std::string& failure : outcome.failures) {
      EXPECT_TRUE(failure.starts_with("Not enough memory")) << "allocation " << failing << ": " << failure;
      thread_level_failure_seen = thread_level_failure_seen || failure == "Not enough memory to go on with the search";
    }
  }
  EXPECT_GT(failing, 20) << "the search allocates; the injection must have hit it";
  EXPECT_TRUE(thread_level_failure_seen);
}

// Keeps the end without allocating, as batch and the probe do.
class EndKeeper final : public SearchEvents {
 public:
  void post(SearchNotice notice) override {
    if (auto* end = std::get_if<SearchEnd>(&notice)) {
      ++ends;
      last_end = std::move(*end);
    }
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string&) override {}

  int ends = 0;
  SearchEnd last_end;
};

// Once memory has run out for good, every later allocation fails too,
// wording the failure included: the search still ends, once, as a failure
// for want of memory. Before, the failure's text failed and the search
// ended with no last notice, so that batch saved a table of labels only.
TEST(SearchOutOfMemory, ASearchThatRunsOutForGoodStillEndsOnceAsAFailure) {
  allocates_freely = true;
  testing::TempDir dir;
  const SearchRequest request = two_files_two_threads(dir);
  for (long failing = 0;; failing += failing < 100 ? 1 : 11) {
    ASSERT_LT(failing, 20000) << "the search never ran without a failed allocation";
    EndKeeper events;
    failures_persist = true;
    allocations_before_failure = failing;
    std::thread([&] { search_corpus(request, events); }).join();  // on a thread whose allocations fail
    const bool injected = allocations_before_failure.exchange(-1) < 0;
    failures_persist = false;
    ASSERT_EQ(events.ends, 1) << "allocation " << failing;
    if (!injected) {
      EXPECT_EQ(events.last_end.kind, SearchEnd::Kind::completed);
      break;
    }
    // Where the failed allocation was one the search can do without (a
    // helper thread not started) and nothing after it needed memory on
    // those threads, the search may still complete.
    ASSERT_NE(events.last_end.kind, SearchEnd::Kind::stopped) << "allocation " << failing;
    if (events.last_end.kind == SearchEnd::Kind::failed) {
      EXPECT_TRUE(events.last_end.reason_text().starts_with("Not enough memory"))
          << "allocation " << failing << ": " << events.last_end.reason_text();
    }
  }
}

// The window's side: the end waits until it can be posted, so the window
// never stays "running" once memory has run out on the search's threads.
TEST(SearchOutOfMemory, TheWindowHearsTheEndOnceMemoryIsBack) {
  allocates_freely = true;
  testing::TempDir dir;
  SearchRequest request;
  request.pattern_set = {{"X", {"x"}}};
  request.corpus = {{"a.txt", dir.write("a.txt", "x y")}};
  auto queue = std::make_shared<TaskQueue>();
  AnalysisState state;
  Outcome outcome;
  {
    SearchController controller(state, outcome, queue, std::make_shared<OutputLineWriter>([](const std::string&) {}));
    failures_persist = true;
    allocations_before_failure = 0;
    controller.start(request);
    // Memory comes back a while after the search has ended.
    std::thread release([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      allocations_before_failure = -1;
      failures_persist = false;
    });
    queue->run_until([&] { return outcome.finished(); });
    release.join();
    EXPECT_FALSE(controller.running());
  }
  EXPECT_EQ(outcome.completions, 0);
  EXPECT_EQ(outcome.failures, std::vector<std::string>{"Not enough memory to go on with the search"});
}

}  // namespace
}  // namespace quorvel
