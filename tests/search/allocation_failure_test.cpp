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
#include <new>

#include "core/search/search_controller.h"
#include "tests/foundation/temp_dir.h"
#include "tests/search/task_queue.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
std::atomic<long> allocations_before_failure{-1};
// The test's own thread allocates freely.
thread_local bool allocates_freely = false;

}  // namespace

void* operator new(std::size_t size) {
  if (!allocates_freely && allocations_before_failure.load(std::memory_order_relaxed) >= 0 &&
      allocations_before_failure.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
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

TEST(SearchOutOfMemory, AnyFailedAllocationOnItsThreadsEndsTheSearchWithAFailure) {
  allocates_freely = true;
  testing::TempDir dir;
  SearchRequest request;
  request.pattern_set = {{"X", {"x", "("}}, {"Y", {"y"}}};
  request.corpus = {{"a.txt", dir.write("a.txt", "x y")}, {"b.txt", dir.write("b.txt", "y")}};
  request.threads = 2;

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

}  // namespace
}  // namespace quorvel
