#include "core/io/type_counts.h"

#include <functional>

namespace quorvel {
namespace {

std::uint32_t hash_of(std::string_view type) {
  const std::size_t hash = std::hash<std::string_view>{}(type);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

constexpr std::size_t kFirstIndexSize = 64;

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
    Entry& entry = counts.find_or_add(type_case == TypeCase::folded ? std::string_view(type) : text);
    entry.count.files = 1;
    ++entry.count.frequency;
    ++counts.tokens_;
  }
  return counts;
}

void TypeCounts::merge(const TypeCounts& other) {
  for (const Entry& theirs : other.entries_) {
    Entry& ours = find_or_add(other.text_of(theirs));
    ours.count.frequency += theirs.count.frequency;
    ours.count.files += theirs.count.files;
  }
  tokens_ += other.tokens_;
  files_ += other.files_;
}

TypeCount TypeCounts::count_of(std::string_view type) const {
  const std::size_t index = find(type, hash_of(type));
  return index < entries_.size() ? entries_[index].count : TypeCount{};
}

std::vector<TypeEntry> TypeCounts::entries() const {
  std::vector<TypeEntry> entries;
  entries.reserve(entries_.size());
  for (const Entry& entry : entries_) entries.push_back({text_of(entry), entry.count});
  return entries;
}

bool TypeCounts::operator==(const TypeCounts& other) const {
  if (tokens_ != other.tokens_ || files_ != other.files_ || entries_.size() != other.entries_.size()) return false;
  for (const Entry& entry : entries_) {
    if (other.count_of(text_of(entry)) != entry.count) return false;
  }
  return true;
}

std::size_t TypeCounts::find(std::string_view type, std::uint32_t hash) const {
  if (slots_.empty()) return entries_.size();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == kEmptySlot) return entries_.size();
    const Entry& entry = entries_[held - 1];
    if (entry.hash == hash && text_of(entry) == type) return held - 1;
  }
}

TypeCounts::Entry& TypeCounts::find_or_add(std::string_view type) {
  const std::uint32_t hash = hash_of(type);
  if (const std::size_t index = find(type, hash); index < entries_.size()) return entries_[index];
  if ((entries_.size() + 1) * 2 > slots_.size()) grow_index();
  entries_.push_back({texts_.size(), static_cast<std::uint32_t>(type.size()), hash, {}});
  texts_.append(type);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot] != kEmptySlot) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  return entries_.back();
}

void TypeCounts::grow_index() {
  slots_.assign(slots_.empty() ? kFirstIndexSize : slots_.size() * 2, kEmptySlot);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & mask;
    while (slots_[slot] != kEmptySlot) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

}  // namespace quorvel
