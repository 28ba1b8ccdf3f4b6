/*
 * Turns a completed search into one merged set of types shared by its readers. set_search first
 * announces the new files with the types still null, then merges them in a background job and
 * emits ready when types_ is filled.
 */
#include "ui/word_corpus.h"

namespace quorvel {

WordCorpus::WordCorpus(QObject* parent) : QObject(parent) {}

void WordCorpus::set_search(std::shared_ptr<const SearchSnapshot> snapshot, TypeCase type_case,
                            std::uint64_t lines_budget) {
  searched_ = true;
  // A null argument becomes an empty snapshot, because files() dereferences snapshot_ unchecked.
  snapshot_ = snapshot ? std::move(snapshot) : std::make_shared<const SearchSnapshot>();
  type_case_ = type_case;
  lines_budget_ = lines_budget;
  // Cleared before changed goes out, so that no slot reads the old search's types.
  types_.reset();
  out_of_memory_ = false;
  emit changed();
  // The job holds its own share of the snapshot, which a later set_search may replace.
  merge_.run([snapshot = snapshot_] { return std::make_shared<const TypeCounts>(corpus_types(*snapshot)); },
             [this](std::shared_ptr<const TypeCounts> types) {
               types_ = std::move(types);
               emit ready();
             },
             [this] {
               // Empty rather than null: null means that merging still goes on.
               types_ = std::make_shared<const TypeCounts>();
               out_of_memory_ = true;
               emit ready();
             });
}

std::vector<std::string> WordCorpus::labels() const {
  std::vector<std::string> labels;
  if (files().empty()) return labels;
  // Reads the first file only, relying on every file listing the same labels.
  for (const auto& [label, count] : files().front()->counts) labels.push_back(label);
  return labels;
}

QString word_corpus_state_text(const WordCorpus& corpus) {
  if (!corpus.searched()) return QStringLiteral("No search yet: load corpus files and run a search (F5) to see their words.");
  if (!corpus.types()) return QStringLiteral("Counting the words...");
  // Must come before the token test, which the empty types would also meet.
  if (corpus.out_of_memory()) {
    return QStringLiteral("Not enough memory to count the words of this search: close other programs, or search "
                          "fewer files.");
  }
  if (corpus.types()->tokens() == 0) return QStringLiteral("The last search found no words in its files.");
  return {};
}

}  // namespace quorvel
