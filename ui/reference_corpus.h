// ReferenceCorpus: the Keywords tab's second file selection (File →
// Reference Corpus…), its types counted by the same search code as the
// corpus's (a search with no labels that keeps counts only), on a thread of
// its own; a newer load replaces a running one, which is told to stop.
// Closing joins the thread.
//
// Thread safety: made, used and destroyed on the GUI thread; only the
// thread it starts runs the search.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

#include "core/io/corpus_encoding.h"
#include "core/io/type_counts.h"

namespace quorvel {

class QtNoticePoster;

class ReferenceCorpus final : public QObject {
  Q_OBJECT

 public:
  explicit ReferenceCorpus(QObject* parent = nullptr);
  ~ReferenceCorpus() override;

  // Counts the types of the files at paths, read in encoding, in the case
  // mode of case_sensitive.
  void load(const QStringList& paths, CorpusEncoding encoding, bool case_sensitive);
  // Counts them again when they were counted otherwise.
  void ensure(CorpusEncoding encoding, bool case_sensitive);

  const QStringList& paths() const { return paths_; }
  bool loading() const { return loading_; }
  // The counted types; null before a load has finished, or after one failed.
  const std::shared_ptr<const TypeCounts>& types() const { return types_; }

 signals:
  void changed();                          // a load started or ended
  void failed(const QString& description);  // a load ended without counts

 private:
  void stop_running();

  QStringList paths_;
  CorpusEncoding encoding_ = CorpusEncoding::utf8;
  bool case_sensitive_ = false;
  bool loading_ = false;
  std::shared_ptr<const TypeCounts> types_;
  std::shared_ptr<QtNoticePoster> poster_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace quorvel
