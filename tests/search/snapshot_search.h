// A search run to its end into a snapshot, as the window installs one: for
// tests of what is read from a snapshot afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "core/search/corpus_search.h"

namespace quorvel::testing {

// Installs every file a search posts into a snapshot.
class SnapshotSink final : public SearchEvents {
 public:
  explicit SnapshotSink(const SearchRequest& request) : snapshot(std::make_shared<SearchSnapshot>(inputs_of(request))) {}
  void post(SearchNotice notice) override {
    if (auto* file = std::get_if<FileFinishedNotice>(&notice)) snapshot->add_file(std::move(file->file));
    if (auto* end = std::get_if<SearchEnd>(&notice)) completed = end->kind == SearchEnd::Kind::completed;
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string&) override {}

  std::shared_ptr<SearchSnapshot> snapshot;
  bool completed = false;
};

// The snapshot of request's search, which must complete.
inline std::shared_ptr<const SearchSnapshot> search_snapshot(const SearchRequest& request) {
  SnapshotSink sink(request);
  search_corpus(request, sink);
  EXPECT_TRUE(sink.completed);
  return sink.snapshot;
}

}  // namespace quorvel::testing
