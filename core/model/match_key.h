// MatchKey: one match named by what it is, not by where a view shows it:
// its file, its label and its code-point offsets in the file's text (end
// exclusive), as the concordance gives them. Samples and judgements both
// hold matches this way, so that a judgement outlives the view it was made
// in. Plain data; safe to share between threads.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

struct MatchKey {
  std::string file;  // the file name, as the statistics table's headings write it
  std::string label;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  auto operator<=>(const MatchKey&) const = default;
};

// Sorts keys in file order (the files' positions in file_order; files not
// in it after those that are, by name), then by start, end and label: the
// order in which a sample is shown and a judgements file is written.
void sort_in_file_order(std::vector<MatchKey>& keys, const std::vector<std::string>& file_order);

// The comparison behind sort_in_file_order, for sorting other records by
// their keys. Cheap to copy (the sorting algorithms copy it).
class FileOrderLess {
 public:
  explicit FileOrderLess(const std::vector<std::string>& file_order);
  bool operator()(const MatchKey& a, const MatchKey& b) const;

 private:
  std::size_t rank(const std::string& file) const;
  std::shared_ptr<const std::unordered_map<std::string, std::size_t>> ranks_;
};

}  // namespace quorvel
