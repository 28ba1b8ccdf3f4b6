// TypeCounts: how often each type occurs and in how many files, with the
// tokens and files counted; one file's counts, or many files' and shards'
// merged, in the same compact form: one record per type (its counts and
// text side by side in one buffer) and an open-addressing index over them.
//
// Thread safety: none inside; a search fills one per file on the thread that
// reads the file and merges them afterwards. A finished TypeCounts may be
// read from any number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/tokens.h"

namespace quorvel {

struct TypeCount {
  std::uint64_t frequency = 0;  // tokens of the type
  std::uint64_t files = 0;      // files with at least one (the range)
  bool operator==(const TypeCount&) const = default;
};

struct TypeEntry {
  std::string_view type;  // into the TypeCounts it came from
  TypeCount count;
};

class TypeCounts {
 public:
  // The tokens of one file (one file even when it has no token).
  static TypeCounts of_file(std::string_view utf8, TypeCase type_case);

  // One file's occurrences of types made elsewhere (a label's forms in the
  // file, each match one occurrence); tokens() then counts the occurrences.
  static TypeCounts of_file_types(std::span<const std::string> types);

  // One more occurrence of type in the one file counted (a TypeCounts made
  // by of_file or of_file_types): of_file_types without the list of types.
  void add_in_file(std::string_view type);

  // Adds other's types, tokens and files: the counts of the two sets of
  // files together (the sets must not share a file).
  void merge(const TypeCounts& other);

  std::uint64_t tokens() const { return tokens_; }
  std::uint64_t files() const { return files_; }
  std::size_t types() const { return types_; }

  // The memory its records and index take, for a budget's accounting.
  std::uint64_t memory_bytes() const {
    return records_.capacity() * sizeof(std::uint64_t) + slots_.capacity() * sizeof(Slot);
  }

  // {0, 0} for a type that never occurs.
  TypeCount count_of(std::string_view type) const;

  // Every type with its count, in no particular order; the views stay
  // valid while this TypeCounts lives unchanged.
  std::vector<TypeEntry> entries() const;

  // The same types with the same counts, and the same totals.
  bool operator==(const TypeCounts& other) const;

 private:
  // A record is kHeaderWords words (frequency, files, the text's length in
  // bytes) and then the text, padded to whole words: a token's lookup reads
  // one index slot and one record, both cache misses in a large table.
  static constexpr std::size_t kFrequencyWord = 0;
  static constexpr std::size_t kFilesWord = 1;
  static constexpr std::size_t kLengthWord = 2;
  static constexpr std::size_t kHeaderWords = 3;
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t record = 0;  // the record's offset in words + 1; 0 marks an empty slot
  };

  std::string_view text_at(std::size_t record) const {
    return {reinterpret_cast<const char*>(records_.data() + record + kHeaderWords), records_[record + kLengthWord]};
  }
  TypeCount count_at(std::size_t record) const {
    return {records_[record + kFrequencyWord], records_[record + kFilesWord]};
  }
  // The offset of type's record, or kNotFound.
  std::size_t find(std::string_view type, std::uint32_t hash) const;
  // The offset of type's record, made with zero counts when it is new.
  std::size_t find_or_add(std::string_view type);
  void grow_index();
  // Every record's offset, first seen first.
  template <typename Visit>
  void for_each_record(Visit visit) const;

  std::vector<std::uint64_t> records_;
  std::size_t types_ = 0;
  std::vector<Slot> slots_;  // a power of two long, at most half full
  std::uint64_t tokens_ = 0;
  std::uint64_t files_ = 0;
};

}  // namespace quorvel
