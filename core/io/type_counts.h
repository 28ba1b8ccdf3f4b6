// TypeCounts: how often each type occurs and in how many files, with the
// tokens and files counted; one file's counts, or many files' and shards'
// merged, in the same compact form (type texts side by side in one buffer,
// an open-addressing index over them).
//
// Thread safety: none inside; a search fills one per file on the thread that
// reads the file and merges them afterwards. A finished TypeCounts may be
// read from any number of threads.
#pragma once

#include <cstdint>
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

  // Adds other's types, tokens and files: the counts of the two sets of
  // files together (the sets must not share a file).
  void merge(const TypeCounts& other);

  std::uint64_t tokens() const { return tokens_; }
  std::uint64_t files() const { return files_; }
  std::size_t types() const { return entries_.size(); }

  // {0, 0} for a type that never occurs.
  TypeCount count_of(std::string_view type) const;

  // Every type with its count, in no particular order; the views stay
  // valid while this TypeCounts lives unchanged.
  std::vector<TypeEntry> entries() const;

  // The same types with the same counts, and the same totals.
  bool operator==(const TypeCounts& other) const;

 private:
  struct Entry {
    std::uint64_t text_offset;
    std::uint32_t text_length;
    std::uint32_t hash;
    TypeCount count;
  };
  static constexpr std::uint32_t kEmptySlot = 0;  // slots hold entry index + 1

  std::string_view text_of(const Entry& entry) const {
    return std::string_view(texts_).substr(entry.text_offset, entry.text_length);
  }
  // The entry for type, made with a zero count when it is new.
  Entry& find_or_add(std::string_view type);
  // The index of type's entry, or entries_.size() when it has none.
  std::size_t find(std::string_view type, std::uint32_t hash) const;
  void grow_index();

  std::string texts_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // a power of two long, at most half full
  std::uint64_t tokens_ = 0;
  std::uint64_t files_ = 0;
};

}  // namespace quorvel
