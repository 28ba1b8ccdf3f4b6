// WordCorpus: the last completed search's files as the Words, Keywords and
// Collocates tabs read them, with every file's types merged once, off the
// GUI thread, for all three. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "core/io/type_counts.h"
#include "core/model/corpus_words.h"
#include "ui/latest_job.h"

namespace quorvel {

// The word tabs' minimum frequencies go up to this: above what a corpus
// reaches in practice, and the spin boxes stay as wide as its digits.
inline constexpr int kLargestMinimum = 999'999;

class WordCorpus final : public QObject {
  Q_OBJECT

 public:
  explicit WordCorpus(QObject* parent = nullptr);

  // A completed search, its types made in type_case; lines_budget is what
  // the texts read again for one table's row may take at once.
  void set_search(std::shared_ptr<const SearchSnapshot> snapshot, TypeCase type_case, std::uint64_t lines_budget);

  bool searched() const { return searched_; }  // a search has completed
  const std::vector<SearchedFile>& files() const { return snapshot_->files(); }
  // Never null: the snapshot of no search before one has completed.
  const std::shared_ptr<const SearchSnapshot>& snapshot() const { return snapshot_; }
  std::uint64_t lines_budget() const { return lines_budget_; }
  TypeCase type_case() const { return type_case_; }
  // The files' types merged; null while they are merged.
  const std::shared_ptr<const TypeCounts>& types() const { return types_; }
  // Merging the files' types ran out of memory: types() is then empty, and
  // the tabs must not call the search wordless.
  bool out_of_memory() const { return out_of_memory_; }
  bool merging() const { return merge_.pending(); }
  // The labels of the search, in pattern-file order.
  std::vector<std::string> labels() const;

 signals:
  void changed();  // new files: types() is null until ready()
  void ready();

 private:
  bool searched_ = false;
  std::shared_ptr<const SearchSnapshot> snapshot_ = std::make_shared<const SearchSnapshot>();
  std::uint64_t lines_budget_ = 0;
  TypeCase type_case_ = TypeCase::folded;
  std::shared_ptr<const TypeCounts> types_;
  bool out_of_memory_ = false;
  LatestJob merge_{this};
};

// What a word tab says instead of a table: before any search, while the
// types are merged, after a search whose files hold no token; empty once
// there are words to show.
QString word_corpus_state_text(const WordCorpus& corpus);

}  // namespace quorvel
