#include "core/model/corpus_words.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace quorvel {

void for_each_index(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const auto helpers = static_cast<std::size_t>(std::min<std::size_t>(threads, count)) - (count > 0 ? 1 : 0);
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::jthread> pool;
  try {
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(take);
  } catch (const std::system_error&) {
    // Fewer helpers than hoped: this thread takes the rest.
  }
  take();
}

TypeCounts merged_types(std::span<const SearchedFile> files) {
  TypeCounts merged;
  for (const SearchedFile& file : files) {
    if (file->gathered && file->gathered->types) merged.merge(*file->gathered->types);
  }
  return merged;
}

TypeCounts merged_types_of(std::span<const SearchedFile> files, std::span<const std::string> file_names) {
  const std::unordered_set<std::string> wanted(file_names.begin(), file_names.end());
  TypeCounts merged;
  for (const SearchedFile& file : files) {
    if (wanted.contains(file->file_name) && file->gathered && file->gathered->types) {
      merged.merge(*file->gathered->types);
    }
  }
  return merged;
}

namespace {

// The label's place among the file's labels, which is its index in what the
// search gathered.
std::optional<std::size_t> label_index(const FileSearchResult& file, const std::string& label) {
  std::size_t index = 0;
  for (const auto& [name, count] : file.counts) {
    if (name == label) return index;
    ++index;
  }
  return std::nullopt;
}

const SpanList* spans_of(const FileSearchResult& file, const std::string& label) {
  const auto* spans = file.spans.find(label);
  return spans != nullptr && *spans ? spans->get() : nullptr;
}

}  // namespace

LabelForms label_forms(std::span<const SearchedFile> files, const std::string& label) {
  LabelForms forms{label, {}};
  for (const SearchedFile& file : files) {
    const std::optional<std::size_t> index = label_index(*file, label);
    if (index && file->gathered && *index < file->gathered->forms.size()) forms.forms.merge(file->gathered->forms[*index]);
  }
  return forms;
}

CollocateCounts label_collocates(std::span<const SearchedFile> files, const std::string& label,
                                 CollocateWindow window, TypeCase type_case, unsigned threads) {
  std::vector<CollocateCounts> per_file(files.size());
  for_each_index(files.size(), threads, [&](std::size_t i) {
    const FileSearchResult& file = *files[i];
    const SpanList* nodes = spans_of(file, label);
    if (file.text && nodes != nullptr && !nodes->empty()) {
      per_file[i] = collocate_counts(*file.text, *nodes, window, type_case);
    } else {
      per_file[i].window_types = TypeCounts::of_file_types({});
    }
  });
  CollocateCounts merged;
  for (const CollocateCounts& counts : per_file) merged.merge(counts);
  return merged;
}

TypeCounts label_clusters(std::span<const SearchedFile> files, const std::string& label, ClusterSpan span,
                          TypeCase type_case, unsigned threads) {
  std::vector<TypeCounts> per_file(files.size());
  for_each_index(files.size(), threads, [&](std::size_t i) {
    const FileSearchResult& file = *files[i];
    const SpanList* matches = spans_of(file, label);
    if (file.text && matches != nullptr && !matches->empty()) {
      per_file[i] = TypeCounts::of_file_types(cluster_types(*file.text, *matches, span, type_case));
    } else {
      per_file[i] = TypeCounts::of_file_types({});
    }
  });
  TypeCounts merged;
  for (const TypeCounts& counts : per_file) merged.merge(counts);
  return merged;
}

}  // namespace quorvel
