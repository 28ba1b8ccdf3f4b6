/*
 * Runs a counting search on a worker thread and brings its outcome back to the GUI thread.
 * CountingEvents gathers the types on the worker; at the end a task sent through poster_ stores
 * them in types_ and emits the signals. The worker does not touch the object's members itself, it
 * holds copies and shared pointers. Every load gets its own stop flag, by which an overtaken
 * result is recognised.
 */
#include "ui/reference_corpus.h"

#include <QFileInfo>
#include <system_error>
#include <utility>

#include "core/search/corpus_search.h"
#include "ui/qt_notice_poster.h"

namespace quorvel {

namespace {

// Merges every file's types as the search hands them over, one file at a
// time, and keeps how the search ended.
class CountingEvents final : public SearchEvents {
 public:
  explicit CountingEvents(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}

  void post(SearchNotice notice) override {
    if (auto* finished = std::get_if<FileFinishedNotice>(&notice)) {
      const FileSearchResult& file = *finished->file;
      // A file that brought no gathered data, or no types in it, adds nothing to the total.
      if (file.gathered && file.gathered->types) types.merge(*file.gathered->types);
    } else if (auto* ended = std::get_if<SearchEnd>(&notice)) {
      end = std::move(*ended);
    }
  }
  bool stop_requested() const override { return stop_->load(); }
  void write_output_line(const std::string&) override {}

  TypeCounts types;
  SearchEnd end;

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace

ReferenceCorpus::ReferenceCorpus(QObject* parent)
    : QObject(parent), poster_(std::make_shared<QtNoticePoster>(this)) {}

ReferenceCorpus::~ReferenceCorpus() {
  // Detaching drops a result that is still queued, so finish cannot run on an object being
  // destroyed. The join must follow before thread_ goes, because destroying a joinable std::thread
  // terminates the program.
  poster_->detach();
  stop_running();
}

void ReferenceCorpus::stop_running() {
  if (stop_) stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

void ReferenceCorpus::ensure(CorpusEncoding encoding, bool case_sensitive) {
  if (paths_.isEmpty() || (encoding == encoding_ && case_sensitive == case_sensitive_)) return;
  load(paths_, encoding, case_sensitive);
}

void ReferenceCorpus::load(const QStringList& paths, CorpusEncoding encoding, bool case_sensitive) {
  // The join is needed for the assignment to thread_ below too: assigning over a joinable
  // std::thread terminates the program.
  stop_running();  // it stops within a millisecond of being told
  paths_ = paths;
  encoding_ = encoding;
  case_sensitive_ = case_sensitive;
  types_.reset();
  loading_ = true;
  SearchRequest request;
  for (const QString& path : paths) {
    request.corpus.emplace_back(QFileInfo(path).fileName().toStdString(), path.toStdString());
  }
  request.encoding = encoding;
  request.case_sensitive = case_sensitive;
  request.keeping = MatchKeeping::counts_only;
  request.words.types = true;
  // A new flag rather than the old one set back to false: a finish task of the previous load may
  // still be queued and must go on seeing true.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  auto finish = [this, stop = stop_](std::shared_ptr<const TypeCounts> types, const QString& failure) {
    if (stop->load()) return;  // a later load or the window's end took over
    loading_ = false;
    types_ = std::move(types);
    emit changed();
    if (!failure.isEmpty()) emit failed(failure);
  };
  try {
    thread_ = std::thread([request = std::move(request), stop = stop_, poster = poster_, finish] {
      CountingEvents events(stop);
      search_corpus(request, events);
      // Nothing is posted for a stopped search, since whoever set the flag has already moved on.
      if (events.end.kind == SearchEnd::Kind::stopped) return;
      if (events.end.kind == SearchEnd::Kind::failed) {
        poster->post([finish, reason = QString::fromStdString(std::string(events.end.reason_text()))] {
          finish(nullptr, reason);
        });
        return;
      }
      auto types = std::make_shared<const TypeCounts>(std::move(events.types));
      poster->post([finish, types] { finish(types, {}); });
    });
  } catch (const std::system_error&) {
    loading_ = false;
    emit changed();
    emit failed(QStringLiteral("Could not start counting the reference corpus."));
    return;
  }
  emit changed();
}

}  // namespace quorvel
