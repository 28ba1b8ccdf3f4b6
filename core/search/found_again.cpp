/*
 * Brings back lines that a search let go, by searching the files again for one label and putting
 * the spans into copies of the first results. find_again does this on the calling thread: it
 * builds a small request from the snapshot, collects the notices of search_corpus and accepts a
 * file only if its bytes and count agree with the first search. read_text_again fetches one file's
 * text under the same check of bytes. LinesFinder runs find_again on a worker thread and uses a
 * stop flag per find, a generation number and a clearable pointer to itself to drop outcomes
 * nobody awaits.
 */
#include "core/search/found_again.h"

#include <filesystem>
#include <string_view>
#include <new>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/io/file_io.h"

namespace quorvel {

namespace {

// Collects what the search finds again, file by file, and lets each text go
// at once when no text is wanted. Called from the search's threads one at a
// time.
class FindAgainEvents final : public SearchEvents {
 public:
  // stop is held by reference, so the caller's function must outlive this object.
  FindAgainEvents(bool keep_texts, const std::function<bool()>& stop) : keep_texts_(keep_texts), stop_(stop) {}

  // Files are stored in the order they arrive, which is corpus order; find_again relies on it to
  // pair found files with its own indices. Progress and the other notices are ignored.
  void post(SearchNotice notice) override {
    if (auto* file = std::get_if<FileFinishedNotice>(&notice)) {
      if (keep_texts_) {
        found_.push_back(std::move(file->file));
      } else {
        // The result is const and shared, so the text is dropped from a copy. Releasing the
        // notice's pointer as well lets the text go before the next file comes in.
        auto spans_only = std::make_shared<FileSearchResult>(*file->file);
        spans_only->text.reset();
        file->file.reset();
        found_.push_back(std::move(spans_only));
      }
    } else if (auto* end = std::get_if<SearchEnd>(&notice)) {
      // Moved into a place already set aside, so that taking the end needs no memory even after
      // memory has run out.
      end_ = std::move(*end);
    }
  }
  bool stop_requested() const override { return stop_ && stop_(); }
  // The first search has written the expressions' errors already.
  void write_output_line(const std::string&) override {}

  std::vector<std::shared_ptr<const FileSearchResult>>& found() { return found_; }
  const std::optional<SearchEnd>& end() const { return end_; }

 private:
  bool keep_texts_;
  const std::function<bool()>& stop_;
  std::vector<std::shared_ptr<const FileSearchResult>> found_;
  std::optional<SearchEnd> end_;
};

const std::vector<std::string>* expressions_of(const SearchSnapshot& snapshot, const std::string& label) {
  // The result points into the snapshot and is valid only as long as that is; null means the label
  // is not in its pattern set.
  for (const auto& [name, expressions] : snapshot.inputs().pattern_set) {
    if (name == label) return &expressions;
  }
  return nullptr;
}

// The file at path no longer has the size it had when it was searched (or
// is gone): changed, without reading a byte.
bool size_changed(const FileSearchResult& file) {
  // The error_code form does not throw; a file that is gone or cannot be asked for its size counts
  // as changed.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file.path, error);
  return error || size != file.fingerprint.size;
}

// Bytes read again are the ones the search counted: the same size and hash.
bool same_bytes(const FileFingerprint& again, const FileFingerprint& original) {
  return again.size == original.size && again.hash == original.hash;
}

constexpr std::string_view kStopped = "Stopped";

}  // namespace

std::string not_found_text(const FoundAgain& found) {
  // Meant for an outcome whose found() is false: anything without a changed file or a failure is
  // worded as stopped.
  if (found.changed_file) return changed_file_message(*found.changed_file);
  if (found.failure) return *found.failure;
  return std::string(kStopped);
}

Result<std::shared_ptr<const CorpusText>> read_text_again(const SearchSnapshot& snapshot, const FileSearchResult& file,
                                                          const std::function<bool()>& stop) {
  try {
    // The checks go from cheap to dear: the size alone first, then the hash after reading, and
    // decoding only for bytes that match.
    if (size_changed(file)) return Failure{changed_file_message(file.file_name)};
    const ReadLimits limits{file.fingerprint.size, stop, nullptr};
    Result<std::string> bytes = read_whole_file(file.path, limits);
    // A read cut short by stop also comes back as a failure, so stop is asked again to tell the
    // two apart.
    if (!bytes) return Failure{stop && stop() ? std::string(kStopped) : bytes.failure()};
    // Hashed before the bytes are moved into the decoder. The size alone would miss an edit such
    // as "cat" to "car", three bytes both times.
    const FileFingerprint again{bytes.value().size(), 0, content_hash(bytes.value())};
    if (!same_bytes(again, file.fingerprint)) return Failure{changed_file_message(file.file_name)};
    DecodedCorpus decoded = decode_corpus_bytes(std::move(bytes.value()), snapshot.inputs().encoding, stop);
    if (decoded.stopped) return Failure{std::string(kStopped)};
    return std::make_shared<const CorpusText>(std::move(decoded.utf8));
  } catch (const std::bad_alloc&) {
    return Failure{std::string(kSearchOutOfMemory)};
  }
}

std::uint64_t bytes_to_find_again(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                                  const std::string& label) {
  std::uint64_t bytes = 0;
  for (const auto& file : files) {
    if (file->needs_finding_again(label)) bytes += file->fingerprint.size;
  }
  return bytes;
}

std::string changed_file_message(const std::string& file_name) {
  return file_name + " has changed since the search; search again";
}

FoundAgain find_again(const SearchSnapshot& snapshot, const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                      const std::string& label, bool keep_texts, const std::function<bool()>& stop) {
  FoundAgain outcome;
  try {
    // kept_lines_budget stays unbounded, so this search keeps every line it finds, and words stays
    // at its default, so no word tables are gathered again.
    SearchRequest request;
    if (const auto* expressions = expressions_of(snapshot, label)) request.pattern_set = {{label, *expressions}};
    request.encoding = snapshot.inputs().encoding;
    request.case_sensitive = snapshot.inputs().case_sensitive;
    request.keeping = MatchKeeping::spans;
    std::vector<std::size_t> searched;  // indices into files
    for (std::size_t i = 0; i < files.size(); ++i) {
      const FileSearchResult& file = *files[i];
      // Files that still have their lines, or have no match for label, are not read; they come
      // back as they are.
      if (file.keeps_lines_of(label) || file.count(label) == 0) continue;
      if (size_changed(file)) {
        outcome.changed_file = file.file_name;
        return outcome;
      }
      request.corpus.emplace_back(file.file_name, file.path);
      // searched maps the new search's file order to files. If only files 1 and 3 of four need
      // searching, searched is {1, 3}, and found[0] belongs to files[1], found[1] to files[3].
      searched.push_back(i);
    }

    std::vector<std::shared_ptr<const FileSearchResult>> found;
    if (!searched.empty()) {
      FindAgainEvents events(keep_texts, stop);
      search_corpus(request, events);
      // A missing end is treated as a search that ran out of memory.
      if (!events.end() || events.end()->kind == SearchEnd::Kind::failed) {
        outcome.failure = std::string(events.end() ? events.end()->reason_text() : kSearchOutOfMemory);
        return outcome;
      }
      if (events.end()->kind == SearchEnd::Kind::stopped) {
        outcome.stopped = true;
        return outcome;
      }
      found = std::move(events.found());
    }

    // Starts as a copy of the pointers, so files that were not searched keep their place and only
    // the searched ones are replaced.
    outcome.files = files;
    for (std::size_t n = 0; n < searched.size(); ++n) {
      const FileSearchResult& original = *files[searched[n]];
      const FileSearchResult& again = *found[n];
      // The same bytes decode and match the same way; any other bytes may
      // give other lines, whatever their count.
      if (!same_bytes(again.fingerprint, original.fingerprint) || again.count(label) != original.count(label)) {
        // Earlier files may already have been replaced; clearing keeps the rule that files is
        // empty when a changed file is named.
        outcome.files.clear();
        outcome.changed_file = original.file_name;
        return outcome;
      }
      // Copied from the original, because the new search knows only this one label while the
      // original holds the counts of the others. The text is null when keep_texts is false.
      auto with_lines = std::make_shared<FileSearchResult>(original);
      with_lines->text = again.text;
      with_lines->spans.clear();
      if (const auto* spans = again.spans.find(label)) with_lines->spans.assign(label, *spans);
      outcome.files[searched[n]] = std::move(with_lines);
    }
  } catch (const std::bad_alloc&) {
    // Drops whatever was half built, so that the failure comes with no files.
    outcome = {};
    outcome.failure = std::string(kSearchOutOfMemory);
  }
  return outcome;
}

// ---------------------------------------------------------------------------

LinesFinder::LinesFinder(std::shared_ptr<NoticePoster> poster)
    : poster_(std::move(poster)), self_(std::make_shared<LinesFinder*>(this)) {}

LinesFinder::~LinesFinder() {
  *self_ = nullptr;
  // The flag is set before joining, so that the wait lasts only until the running search notices
  // it. Outcomes already posted find the cleared pointer and do nothing.
  if (stop_current_) stop_current_->store(true);
  for (Worker& worker : workers_) worker.thread.join();
}

void LinesFinder::join_finished() {
  // Only workers that have set done are joined, so this hardly waits. The join must come before
  // the erase, since destroying a joinable thread ends the program.
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
}

void LinesFinder::cancel() {
  // The flag reaches a search still running; the new generation catches an outcome already posted.
  // A task posted under generation 7 finds 8 when it runs and is dropped.
  if (stop_current_) stop_current_->store(true);
  ++generation_;
  running_ = false;
}

void LinesFinder::find(std::shared_ptr<const SearchSnapshot> snapshot,
                       std::vector<std::shared_ptr<const FileSearchResult>> files, std::string label, bool keep_texts,
                       std::function<void(const FoundAgain&)> done) {
  cancel();
  join_finished();
  const std::uint64_t generation = generation_;
  try {
    // Each find has its own flag. Resetting a shared one would set a cancelled worker going again.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.reserve(workers_.size() + 1);  // so that a started thread is always kept, and joined
    stop_current_ = stop;
    running_ = true;
    workers_.push_back(
      {std::thread([poster = poster_, self = self_, generation, stop, finished, snapshot = std::move(snapshot),
                    files = std::move(files), label = std::move(label), keep_texts, done = std::move(done)] {
         auto outcome = std::make_shared<FoundAgain>(
             find_again(*snapshot, files, label, keep_texts, [&stop] { return stop->load(); }));
         if (!outcome->stopped) {
           try {
             // The task may run after the finder is gone, so it holds self, not this, and tests
             // the pointer before it reads generation_.
             poster->post([self, generation, outcome, done] {
               LinesFinder* finder = *self;
               if (finder == nullptr || finder->generation_ != generation) return;
               // Cleared before done is called, because done may start another find, whose
               // running_ must stay true.
               finder->running_ = false;
               done(*outcome);
             });
           } catch (const std::bad_alloc&) {
             // The window never hears of it, as of a find it cancelled.
           }
         }
         // The worker's last step, so a thread that join_finished sees as done has nothing left to
         // wait for.
         finished->store(true);
       }),
       finished});
  } catch (const std::system_error& error) {
    running_ = false;
    FoundAgain failed;
    failed.failure = std::string("Could not find the lines again: ") + error.what();
    done(failed);
  } catch (const std::bad_alloc&) {
    running_ = false;
    FoundAgain failed;
    failed.failure = std::string(kSearchOutOfMemory);
    done(failed);
  }
}

}  // namespace quorvel
