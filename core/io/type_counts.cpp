/*
 * Counts how often each type occurs and in how many files. Each type is a variable-length record
 * of header words and padded text, packed end to end in records_; slots_ is an open-addressing
 * hash index into them. The of_file functions build a table for one file through add_in_file, and
 * merge sums such tables. Records are appended and never removed, so their offsets stay valid
 * while records_ grows, but pointers and views into it may not.
 */
#include "core/io/type_counts.h"

#include <cstring>

namespace quorvel {
namespace {

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
// Must be a power of two, since slots are picked with size - 1 as a mask; doubling keeps it so.
constexpr std::size_t kFirstIndexSize = 64;

// A multiply-and-fold hash over eight bytes at a time: types are short, and
// this runs once per token.
std::uint32_t hash_of(std::string_view type) {
  // The length goes in because the tail is padded with zeros: without it, "a" and "a" followed by
  // a zero byte would hash alike.
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ type.size();
  std::size_t pos = 0;
  for (; pos + kWordBytes <= type.size(); pos += kWordBytes) {
    std::uint64_t block;
    // Copying avoids a misaligned read, as the text may start at any address.
    std::memcpy(&block, type.data() + pos, kWordBytes);
    hash = (hash ^ block) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  std::uint64_t rest = 0;
  if (pos < type.size()) std::memcpy(&rest, type.data() + pos, type.size() - pos);
  hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ULL;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

TypeCounts TypeCounts::of_file(std::string_view utf8, TypeCase type_case) {
  TypeCounts counts;
  counts.files_ = 1;
  TokenScanner scanner(utf8);
  std::string type;
  while (const std::optional<TokenSpan> token = scanner.next()) {
    const std::string_view text = utf8.substr(token->begin, token->end - token->begin);
    // A token as written is its own type: no copy.
    if (type_case == TypeCase::folded) make_type(text, type_case, type);
    counts.add_in_file(type_case == TypeCase::folded ? std::string_view(type) : text);
  }
  return counts;
}

TypeCounts TypeCounts::of_file_types(std::span<const std::string> types) {
  TypeCounts counts;
  counts.files_ = 1;
  for (const std::string& type : types) counts.add_in_file(type);
  return counts;
}

void TypeCounts::add_in_file(std::string_view type) {
  const std::size_t record = find_or_add(type);
  // Indexed only after find_or_add returns, since adding a record can reallocate records_.
  ++records_[record + kFrequencyWord];
  // Set, not incremented: however often the type occurs, this table covers one file. Calling this
  // on a merged table would lose its file counts.
  records_[record + kFilesWord] = 1;
  ++tokens_;
}

template <typename Visit>
void TypeCounts::for_each_record(Visit visit) const {
  for (std::size_t record = 0; record < records_.size();) {
    visit(record);
    // Text is rounded up to whole words: 10 bytes take (10 + 7) / 8 = 2. This must match the size
    // find_or_add allocates, or the walk lands inside a record.
    record += kHeaderWords + (records_[record + kLengthWord] + kWordBytes - 1) / kWordBytes;
  }
}

void TypeCounts::merge(const TypeCounts& other) {
  if (&other == this) {  // its records would move under the views read from them
    const TypeCounts copy = other;
    merge(copy);
    return;
  }
  other.for_each_record([&](std::size_t theirs) {
    const std::size_t ours = find_or_add(other.text_at(theirs));
    records_[ours + kFrequencyWord] += other.records_[theirs + kFrequencyWord];
    records_[ours + kFilesWord] += other.records_[theirs + kFilesWord];
  });
  tokens_ += other.tokens_;
  files_ += other.files_;
}

TypeCount TypeCounts::count_of(std::string_view type) const {
  const std::size_t record = find(type, hash_of(type));
  return record != kNotFound ? count_at(record) : TypeCount{};
}

std::vector<TypeEntry> TypeCounts::entries() const {
  std::vector<TypeEntry> entries;
  entries.reserve(types_);
  // Entries follow the order in which types were first added, not the alphabet or frequency.
  for_each_record([&](std::size_t record) { entries.push_back({text_at(record), count_at(record)}); });
  return entries;
}

bool TypeCounts::operator==(const TypeCounts& other) const {
  if (tokens_ != other.tokens_ || files_ != other.files_ || types_ != other.types_) return false;
  bool same = true;
  // Looked up by text, so insertion order does not matter. With equal type counts, checking one
  // direction is enough.
  for_each_record([&](std::size_t record) { same = same && other.count_of(text_at(record)) == count_at(record); });
  return same;
}

std::size_t TypeCounts::find(std::string_view type, std::uint32_t hash) const {
  if (slots_.empty()) return kNotFound;
  const std::size_t mask = slots_.size() - 1;
  // The probe ends because find_or_add keeps at least half the slots empty.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& held = slots_[slot];
    if (held.record == 0) return kNotFound;
    if (held.hash == hash && text_at(held.record - 1) == type) return held.record - 1;
  }
}

std::size_t TypeCounts::find_or_add(std::string_view type) {
  const std::uint32_t hash = hash_of(type);
  if (const std::size_t record = find(type, hash); record != kNotFound) return record;
  // Grows before a slot is chosen, as the mask changes with the size. With 64 slots the 33rd type
  // triggers it (66 > 64), and the first type does on an empty index.
  if ((types_ + 1) * 2 > slots_.size()) grow_index();

  const std::size_t record = records_.size();
  // The new words are zero, so both counts start at 0 and the padding is defined.
  records_.resize(record + kHeaderWords + (type.size() + kWordBytes - 1) / kWordBytes);
  records_[record + kLengthWord] = type.size();
  if (!type.empty()) std::memcpy(records_.data() + record + kHeaderWords, type.data(), type.size());
  ++types_;

  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].record != 0) slot = (slot + 1) & mask;
  slots_[slot] = {hash, static_cast<std::uint32_t>(record + 1)};
  return record;
}

void TypeCounts::grow_index() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstIndexSize : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& held : old) {
    if (held.record == 0) continue;
    std::size_t slot = held.hash & mask;
    while (slots_[slot].record != 0) slot = (slot + 1) & mask;
    // The stored hash places the slot again without reading any text, and records stay where they
    // are.
    slots_[slot] = held;
  }
}

}  // namespace quorvel
