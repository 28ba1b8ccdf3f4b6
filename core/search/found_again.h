// Finding a cell's lines again: a search that kept a file's counts only (its
// text and spans beyond the memory budget) reads and searches that one file
// again for that one label, through search_corpus with the snapshot's own
// inputs (expressions, encoding, case), so the lines are the ones the first
// search counted. A file whose bytes are no longer the ones searched (size,
// modification time, then the hash of its bytes) is named, never shown.
//
// Thread safety: find_again reads only the immutable snapshot and may run on
// any thread; LinesFinder is used on the GUI thread only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/failure.h"
#include "core/io/corpus_text.h"
#include "core/search/corpus_search.h"
#include "core/search/search_controller.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

struct FoundAgain {
  // The files asked for, in that order, each with label's spans (and its
  // text, when asked) as the search found them; a file that keeps its lines
  // comes back as it is.
  std::vector<std::shared_ptr<const FileSearchResult>> files;
  // The first file that has changed since the search, by name; files is
  // then empty.
  std::optional<std::string> changed_file;
  // Why the files could not be searched again (unreadable, out of memory);
  // files is then empty.
  std::optional<std::string> failure;
  bool stopped = false;

  bool found() const { return !changed_file && !failure && !stopped; }
};

// The bytes find_again reads for label's lines in files: those of the files
// whose texts the search let go.
std::uint64_t bytes_to_find_again(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                                  const std::string& label);

// "a.txt has changed since the search; search again": what the window shows
// instead of a changed file's lines.
std::string changed_file_message(const std::string& file_name);

// What the window says of a find that found nothing: the changed file, the
// failure, or that it was stopped.
std::string not_found_text(const FoundAgain& found);

// file's text (a file of snapshot) read and decoded again with the
// snapshot's encoding, or the changed-file message when its bytes are no
// longer the ones searched, or why it could not be read. Blocks; stop()
// ends it early (a failure then).
Result<std::shared_ptr<const CorpusText>> read_text_again(const SearchSnapshot& snapshot, const FileSearchResult& file,
                                                          const std::function<bool()>& stop = {});

// The lines of label in files (files of snapshot), found again where the
// search let them go. keep_texts false keeps the spans only (a dispersion
// plot needs no text). Blocks for as long as the reads and searches take;
// stop() ends it early, as stopped.
FoundAgain find_again(const SearchSnapshot& snapshot, const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                      const std::string& label, bool keep_texts, const std::function<bool()>& stop = {});

// Runs find_again on a thread of its own and hands its outcome to done on
// the GUI thread (through the poster). A newer find, cancel() or the
// destructor stops the one running; a stopped find's done is never called.
// When no thread can be started, done hears the failure at once.
class LinesFinder {
 public:
  explicit LinesFinder(std::shared_ptr<NoticePoster> poster);
  ~LinesFinder();  // stops a running find and joins its thread
  LinesFinder(const LinesFinder&) = delete;
  LinesFinder& operator=(const LinesFinder&) = delete;

  void find(std::shared_ptr<const SearchSnapshot> snapshot, std::vector<std::shared_ptr<const FileSearchResult>> files,
            std::string label, bool keep_texts, std::function<void(const FoundAgain&)> done);
  void cancel();
  bool running() const { return running_; }

 private:
  void join_finished();

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::shared_ptr<NoticePoster> poster_;
  std::shared_ptr<std::atomic<bool>> stop_current_;
  std::uint64_t generation_ = 0;  // the running find's; a posted outcome of another is dropped
  bool running_ = false;
  std::shared_ptr<LinesFinder*> self_;  // cleared on destruction; posted tasks check it
  std::vector<Worker> workers_;         // last: joined before the rest goes
};

}  // namespace quorvel
