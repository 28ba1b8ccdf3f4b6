/*
 * Counts word types, label forms, collocates and clusters file by file from a finished search,
 * then merges the per-file counts into one result. Functions that take a span of files use only
 * what those files still hold, and a file lacking the data adds no words. Most overloads that take
 * a SearchSnapshot instead read or find again what a file has let go, so they can fail and accept
 * a stop callback. Label work over many files goes through for_each_index, which fills one slot
 * per file; merging then runs on the calling thread in file order, whatever order the threads
 * finished in.
 */
#include "core/model/corpus_words.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/search/found_again.h"

namespace quorvel {

// Calls work once for each index below count, from several threads at once, and returns when all
// calls are done. Threads draw the next index from a shared counter, so one slow file does not
// hold up the rest. work must be safe to run concurrently and must not throw, since an exception
// leaving a helper thread ends the program.
void for_each_index(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // The calling thread works too, so one fewer helper is started: 8 threads for 3 indices gives
  // min(8, 3) - 1 = 2 helpers. With count 0 nothing is subtracted, which keeps the unsigned value
  // from wrapping.
  const auto helpers = static_cast<std::size_t>(std::min<std::size_t>(threads, count)) - (count > 0 ? 1 : 0);
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // Declared after next and take, so it is destroyed first: the jthreads join on destruction while
  // the counter and lambda they refer to still exist.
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

// The names go into a set, so one listed twice does not count its file twice.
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

// Takes the cheapest source for each wanted file: the gathered types, then the kept text, and only
// then a fresh read. type_case applies to the counts made here, not to gathered ones. The first
// failed read gives up the whole result rather than returning a partial count.
Result<TypeCounts> merged_types_of(const SearchSnapshot& snapshot, std::span<const std::string> file_names,
                                   TypeCase type_case, const std::function<bool()>& stop) {
  const std::unordered_set<std::string> wanted(file_names.begin(), file_names.end());
  TypeCounts merged;
  for (const SearchedFile& file : snapshot.files()) {
    if (!wanted.contains(file->file_name)) continue;
    if (file->gathered && file->gathered->types) {
      merged.merge(*file->gathered->types);
    } else if (file->text) {
      merged.merge(TypeCounts::of_file(file->text->utf8(), type_case));
    } else {
      const Result<std::shared_ptr<const CorpusText>> text = read_text_again(snapshot, *file, stop);
      if (!text) return Failure{text.failure()};
      merged.merge(TypeCounts::of_file(text.value()->utf8(), type_case));
    }
  }
  return merged;
}

TypeCounts corpus_types(const SearchSnapshot& snapshot) {
  if (snapshot.corpus_types()) return *snapshot.corpus_types();
  return merged_types(snapshot.files());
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

// Folds a missing label and a null span list into one null result. The pointer is borrowed from
// file and must not outlive it.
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

namespace {

CollocateCounts collocates_of_file(const FileSearchResult& file, const std::string& label, CollocateWindow window,
                                   TypeCase type_case) {
  const SpanList* nodes = spans_of(file, label);
  if (file.text && nodes != nullptr && !nodes->empty()) return collocate_counts(*file.text, *nodes, window, type_case);
  CollocateCounts none;
  none.window_types = TypeCounts::of_file_types({});
  return none;
}

TypeCounts clusters_of_file(const FileSearchResult& file, const std::string& label, ClusterSpan span,
                            TypeCase type_case) {
  const SpanList* matches = spans_of(file, label);
  // Without text or matches the result is the same as for a file whose cluster list came out
  // empty.
  if (file.text && matches != nullptr && !matches->empty()) {
    return TypeCounts::of_file_types(cluster_types(*file.text, *matches, span, type_case));
  }
  return TypeCounts::of_file_types({});
}

// The forms the search gathered for label in file, or null.
const TypeCounts* gathered_forms(const FileSearchResult& file, const std::string& label) {
  const std::optional<std::size_t> index = label_index(file, label);
  if (!index || !file.gathered || *index >= file.gathered->forms.size()) return nullptr;
  return &file.gathered->forms[*index];
}

// Gathered forms come first because they need neither text nor spans.
TypeCounts forms_of_file(const FileSearchResult& file, const std::string& label, TypeCase type_case) {
  if (const TypeCounts* gathered = gathered_forms(file, label)) return *gathered;
  const SpanList* matches = spans_of(file, label);
  if (file.text && matches != nullptr) return TypeCounts::of_file_types(form_types(*file.text, *matches, type_case));
  return TypeCounts::of_file_types({});
}

// count(file) for every file, merged in file order: the files that need no
// finding again (needs_finding_again(file) false) shared among threads,
// then each of the others found again alone.
template <typename Counts, typename CountFile, typename NeedsFindingAgain>
Result<Counts> counted_found_again(const SearchSnapshot& snapshot, const std::string& label,
                                   const std::function<bool()>& stop, unsigned threads, const CountFile& count,
                                   const NeedsFindingAgain& needs_finding_again) {
  const auto& files = snapshot.files();
  // Sized before any thread starts, so each call writes its own element and no lock is needed.
  std::vector<Counts> per_file(files.size());
  for_each_index(files.size(), threads, [&](std::size_t i) {
    if (!needs_finding_again(*files[i])) per_file[i] = count(*files[i]);
  });
  // Fills the slots the threaded pass skipped. If only file 1 of 0, 1, 2 needs finding again, the
  // first pass fills 0 and 2 and this loop fills 1. Both passes ask the same predicate, so it must
  // answer alike each time, or a slot could stay empty.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!needs_finding_again(*files[i])) continue;
    // Local to the loop body, so this result is released before the next file is found. The count
    // below must use the found file, as files[i] still lacks its data.
    const FoundAgain found = find_again(snapshot, {files[i]}, label, true, stop);
    if (!found.found()) return Failure{not_found_text(found)};
    per_file[i] = count(*found.files.front());
  }
  Counts merged;
  for (const Counts& counts : per_file) merged.merge(counts);
  return merged;
}

template <typename Counts, typename CountFile>
Result<Counts> counted_found_again(const SearchSnapshot& snapshot, const std::string& label,
                                   const std::function<bool()>& stop, unsigned threads, const CountFile& count) {
  return counted_found_again<Counts>(snapshot, label, stop, threads, count, [&](const FileSearchResult& file) {
    return file.needs_finding_again(label);
  });
}

}  // namespace

// A file whose text or spans are gone counts as having no collocates here; the snapshot overload
// finds it again instead.
CollocateCounts label_collocates(std::span<const SearchedFile> files, const std::string& label,
                                 CollocateWindow window, TypeCase type_case, unsigned threads) {
  std::vector<CollocateCounts> per_file(files.size());
  for_each_index(files.size(), threads,
                 [&](std::size_t i) { per_file[i] = collocates_of_file(*files[i], label, window, type_case); });
  CollocateCounts merged;
  for (const CollocateCounts& counts : per_file) merged.merge(counts);
  return merged;
}

TypeCounts label_clusters(std::span<const SearchedFile> files, const std::string& label, ClusterSpan span,
                          TypeCase type_case, unsigned threads) {
  std::vector<TypeCounts> per_file(files.size());
  for_each_index(files.size(), threads,
                 [&](std::size_t i) { per_file[i] = clusters_of_file(*files[i], label, span, type_case); });
  TypeCounts merged;
  for (const TypeCounts& counts : per_file) merged.merge(counts);
  return merged;
}

Result<LabelForms> label_forms(const SearchSnapshot& snapshot, const std::string& label, TypeCase type_case,
                               const std::function<bool()>& stop, unsigned threads) {
  Result<TypeCounts> forms = counted_found_again<TypeCounts>(
      snapshot, label, stop, threads,
      [&](const FileSearchResult& file) { return forms_of_file(file, label, type_case); },
      [&](const FileSearchResult& file) {
        // Gathered forms are enough on their own, so a file that has them is not found again even
        // if its text is gone.
        return gathered_forms(file, label) == nullptr && file.needs_finding_again(label);
      });
  if (!forms) return Failure{forms.failure()};
  return LabelForms{label, std::move(forms.value())};
}

Result<CollocateCounts> label_collocates(const SearchSnapshot& snapshot, const std::string& label,
                                         CollocateWindow window, TypeCase type_case,
                                         const std::function<bool()>& stop, unsigned threads) {
  return counted_found_again<CollocateCounts>(snapshot, label, stop, threads, [&](const FileSearchResult& file) {
    return collocates_of_file(file, label, window, type_case);
  });
}

Result<TypeCounts> label_clusters(const SearchSnapshot& snapshot, const std::string& label, ClusterSpan span,
                                  TypeCase type_case, const std::function<bool()>& stop, unsigned threads) {
  return counted_found_again<TypeCounts>(snapshot, label, stop, threads, [&](const FileSearchResult& file) {
    return clusters_of_file(file, label, span, type_case);
  });
}

}  // namespace quorvel
