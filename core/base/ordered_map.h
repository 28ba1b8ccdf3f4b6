// OrderedMap: a map that iterates in the order keys were first inserted.
//
// Every table and export of the program follows the order in which labels and
// files first appeared, so the containers that feed them must remember it.
// Assigning to a present key replaces the value in place; nothing is ever
// removed one by one (maps are only rebuilt or cleared), which keeps the
// representation a plain vector plus a hash index.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

template <typename Key, typename Value>
class OrderedMap {
 public:
  using Entry = std::pair<Key, Value>;

  // Stores value under key. A new key goes to the end; a present key keeps
  // its position and gets the new value.
  void assign(const Key& key, Value value) {
    if (Value* present = find(key)) {
      *present = std::move(value);
    } else {
      append(key, std::move(value));
    }
  }

  // The value under key, inserted default-constructed at the end if absent.
  Value& operator[](const Key& key) {
    if (Value* present = find(key)) return *present;
    return append(key, Value{});
  }

  const Value* find(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  Value* find(const Key& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const Key& key) const { return index_.contains(key); }

  // Position of key in insertion order, or size() when absent.
  std::size_t position(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.size() : it->second;
  }

  const Entry& at_position(std::size_t i) const { return entries_[i]; }

  std::vector<Key> keys() const {
    std::vector<Key> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.first);
    return result;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

 private:
  // The entry goes in before its index, and leaves again if indexing throws:
  // a copy or an allocation that fails on the way must leave the map as it
  // was, never an index that points past the end.
  Value& append(const Key& key, Value value) {
    entries_.emplace_back(key, std::move(value));
    try {
      index_.emplace(key, entries_.size() - 1);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    return entries_.back().second;
  }

  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t> index_;
};

}  // namespace quorvel
