// The GUI-thread side: installing results, ignoring a replaced search's late
// notices, and surviving its own destruction while a worker runs.
#include <gtest/gtest.h>

#include "core/search/search_controller.h"
#include "tests/search/task_queue.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

struct RecordingObserver : SearchObserver {
  void on_progress(double value) override { progress.push_back(value); }
  void on_complete() override { ++completions; }
  void on_failure(const std::string& description) override { failures.push_back(description); }
  bool finished() const { return completions + failures.size() > 0; }

  std::vector<double> progress;
  int completions = 0;
  std::vector<std::string> failures;
};

SearchRequest one_file_request(const std::string& name, const std::string& path,
                               std::vector<std::string> expressions = {"x"}) {
  SearchRequest request;
  request.pattern_set = {{"X", std::move(expressions)}};
  request.corpus = {{name, path}};
  return request;
}

// A single-file search queues exactly these: progress 0, the file, progress
// 100, completion.
constexpr std::size_t kTasksOfOneFile = 4;

// What the window holds: the state, the observer and the event loop (here a
// queue the test runs when it chooses).
class SearchControllerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::shared_ptr<TaskQueue> poster = std::make_shared<TaskQueue>();
  AnalysisState state;
  RecordingObserver observer;
};

// The files of the state's last completed search, by name.
std::vector<std::string> searched_files(const AnalysisState& state) {
  std::vector<std::string> names;
  for (const auto& file : state.last_search().files()) names.push_back(file->file_name);
  return names;
}

// The text the last completed search kept of file_name, or "(none)".
std::string kept_text(const AnalysisState& state, const std::string& file_name) {
  const FileSearchResult* file = state.last_search().find_file(file_name);
  return file != nullptr && file->text ? file->text->utf8() : "(none)";
}

TEST_F(SearchControllerTest, InstallsResultsOnTheCallingThread) {
  std::vector<std::string> output;
  SearchController controller(state, observer, poster,
                              std::make_shared<OutputLineWriter>([&](const std::string& line) { output.push_back(line); }));

  controller.start(one_file_request("a.txt", dir.write("a.txt", "x x"), {"x", "("}));
  EXPECT_TRUE(controller.running());
  poster->wait_for_queued(kTasksOfOneFile);
  EXPECT_EQ(state.snapshot, nullptr) << "nothing is installed before the GUI thread runs the notices";

  poster->run_until([&] { return observer.finished(); });
  EXPECT_FALSE(controller.running());
  EXPECT_EQ(observer.progress, (std::vector<double>{0.0, 100.0}));
  EXPECT_EQ(observer.completions, 1);
  EXPECT_EQ(state.snapshot->count("a.txt", "X"), 2u);
  EXPECT_EQ(state.snapshot->find_file("a.txt")->words, 2u);
  EXPECT_EQ(kept_text(state, "a.txt"), "x x");
  ASSERT_EQ(output.size(), 1u);
  EXPECT_TRUE(output[0].starts_with("Regex error for pattern '(': "));
}

TEST_F(SearchControllerTest, ANewSearchReplacesTheOldOneWholly) {
  SearchController controller(state, observer, poster);

  controller.start(one_file_request("old.txt", dir.write("old.txt", "x")));
  poster->wait_for_queued(kTasksOfOneFile);  // the old search is over, its notices unread
  controller.start(one_file_request("new.txt", dir.write("new.txt", "xx")));
  poster->run_until([&] { return observer.finished(); });

  EXPECT_EQ(observer.progress, (std::vector<double>{0.0, 100.0}));
  EXPECT_EQ(observer.completions, 1);
  EXPECT_EQ(searched_files(state), std::vector<std::string>{"new.txt"});
  EXPECT_EQ(state.last_search().find_file("old.txt"), nullptr);
}

// The state's outputs are the last completed search's: a new search's files
// gather apart and replace them only when it completes, not when it starts,
// fails or is stopped.
TEST_F(SearchControllerTest, TheLastCompletedSearchStaysUntilANewOneCompletes) {
  SearchController controller(state, observer, poster);
  controller.start(one_file_request("a.txt", dir.write("a.txt", "x")));
  poster->run_until([&] { return observer.finished(); });
  ASSERT_EQ(searched_files(state), std::vector<std::string>{"a.txt"});

  SearchRequest failing = one_file_request("b.txt", dir.write("b.txt", "xx"));
  failing.corpus.emplace_back("missing.txt", (dir.path() / "missing.txt").string());
  controller.start(failing);
  EXPECT_EQ(searched_files(state), std::vector<std::string>{"a.txt"}) << "a start changes nothing";
  poster->run_until([&] { return observer.failures.size() == 1; });
  EXPECT_EQ(controller.files_searched(), 1u);  // b.txt, before the failure
  EXPECT_EQ(searched_files(state), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(kept_text(state, "a.txt"), "x");
  EXPECT_EQ(state.last_search().find_file("b.txt"), nullptr);

  controller.start(one_file_request("c.txt", dir.write("c.txt", "x")));
  poster->wait_for_queued(kTasksOfOneFile);
  poster->run_next();  // progress 0
  poster->run_next();  // c.txt
  controller.stop();
  EXPECT_EQ(controller.files_searched(), 1u);
  poster->run_queued();
  EXPECT_EQ(searched_files(state), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(observer.completions, 1);

  controller.start(one_file_request("d.txt", dir.write("d.txt", "x")));
  poster->run_until([&] { return observer.completions == 2; });
  EXPECT_EQ(searched_files(state), std::vector<std::string>{"d.txt"});
  EXPECT_EQ(state.last_search().find_file("a.txt"), nullptr);
}

TEST_F(SearchControllerTest, NoticesAfterDestructionAreDropped) {
  {
    SearchController controller(state, observer, poster);
    controller.start(one_file_request("a.txt", dir.write("a.txt", "x")));
    poster->wait_for_queued(kTasksOfOneFile);
  }
  poster->run_queued();
  EXPECT_TRUE(observer.progress.empty());
  EXPECT_EQ(observer.completions, 0);
  EXPECT_EQ(state.snapshot, nullptr);
}

}  // namespace
}  // namespace quorvel
