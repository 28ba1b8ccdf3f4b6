// What a shard's part holds of its files' words, for the word-based tables
// of the merge: what the shard gathered (types, every label's forms, one
// label's clusters, one label's collocates), each file's share, and the
// shard's share of a reference corpus's types. Kept in the part's JSON as
// one member, "gathered", which a part without word tables (and every part
// older than the member) lacks. Plain data and functions; thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/io/type_counts.h"
#include "core/search/analysis_state.h"
#include "core/search/file_words.h"
#include "tools/quorvel-batch/word_table_options.h"

namespace quorvel::batch {

// What a search gathered of each file's words, labels by name.
struct GatheredKinds {
  bool types = false;
  bool forms = false;
  std::optional<LabelClusters> clusters;
  std::optional<LabelCollocates> collocates;

  bool any() const { return types || forms || clusters || collocates; }
  bool operator==(const GatheredKinds& other) const;
};

// One file's types, named.
struct NamedTypes {
  std::string name;
  TypeCounts types;
};

// A reference corpus's files (their paths as given, the whole run's list)
// and the types of those this part counted.
struct ReferenceShare {
  std::vector<std::string> corpus;
  std::vector<NamedTypes> files;
};

struct PartWords {
  GatheredKinds gathered;
  // Each of the part's files' words, in the part's file order; empty when
  // nothing was gathered.
  std::vector<std::shared_ptr<const FileWords>> files;
  std::optional<ReferenceShare> reference;
};

// A field of the member that no search can have written ("gathered.files[2].types[5]: ...").
class PartWordsFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The gathering of a search as a part records it.
GatheredKinds gathered_kinds(const WordGathering& gathering, const PatternSet& patterns);

// The "gathered" member's value as compact JSON text; empty when nothing
// was gathered.
std::string part_words_text(const PartWords& words, const PatternSet& patterns);

// The "gathered" member of a part with file_count files, checked against
// the pattern set: the labels named, each file's counts whole numbers, each
// type once per file. Nothing gathered when the member is absent. Throws
// PartWordsFault naming the field.
PartWords part_words_from(const nlohmann::ordered_json& document, const PatternSet& patterns,
                          std::size_t file_count);

}  // namespace quorvel::batch
