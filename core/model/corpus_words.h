// The word-based tables' inputs made from a search's files: the merged
// types (the word list, keywords, the collocates' F and N), and a label's
// forms, collocate windows and clusters,
// which are made on demand from the texts and spans the search kept (the
// files shared among a few threads) and from the files found again where
// it let them go.
//
// Thread safety: plain functions; the files are immutable and may be read
// by any number of these at once.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/io/type_counts.h"
#include "core/model/forms_table.h"
#include "core/search/analysis_state.h"
#include "core/search/file_words.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

using SearchedFile = std::shared_ptr<const FileSearchResult>;

// Every file's gathered types merged; a file the search gathered no types
// for adds nothing.
TypeCounts merged_types(std::span<const SearchedFile> files);

// The same for the files whose names are listed (a group of files).
TypeCounts merged_types_of(std::span<const SearchedFile> files, std::span<const std::string> file_names);

// The same over snapshot's files, exact whatever the memory budget: a
// file's own types where the search kept them, else counted again from its
// kept text, else from its text read again (read_text_again), one file at a
// time. A failure names the first changed file; stop() ends it early.
Result<TypeCounts> merged_types_of(const SearchSnapshot& snapshot, std::span<const std::string> file_names,
                                   TypeCase type_case, const std::function<bool()>& stop = {});

// Every file's types: the snapshot's corpus types when the search let some
// files' own go, else theirs merged.
TypeCounts corpus_types(const SearchSnapshot& snapshot);

// label's forms over the files, as the search gathered them (its index in
// the files' labels); no forms when the search gathered none.
LabelForms label_forms(std::span<const SearchedFile> files, const std::string& label);

// label's forms over every file of snapshot, exact whatever the budget: as
// the search gathered them where it did, else made from the kept text and
// spans, else from the file found again on its own (as label_clusters
// below).
Result<LabelForms> label_forms(const SearchSnapshot& snapshot, const std::string& label, TypeCase type_case,
                               const std::function<bool()>& stop = {}, unsigned threads = 0);

// label's collocate windows and clusters from each file's kept text and
// spans, up to threads files at a time (0: one per processor). A file
// without its text or the label's spans adds only itself.
CollocateCounts label_collocates(std::span<const SearchedFile> files, const std::string& label,
                                 CollocateWindow window, TypeCase type_case, unsigned threads = 0);
TypeCounts label_clusters(std::span<const SearchedFile> files, const std::string& label, ClusterSpan span,
                          TypeCase type_case, unsigned threads = 0);

// The same over every file of snapshot, exact whatever the memory budget:
// a file whose text the search let go is found again (found_again.h) on its
// own, counted and let go before the next, so that one text read again is
// held at a time. A failure names the first changed file (or why the files
// could not be read); stop() ends it early, as a failure.
Result<CollocateCounts> label_collocates(const SearchSnapshot& snapshot, const std::string& label,
                                         CollocateWindow window, TypeCase type_case,
                                         const std::function<bool()>& stop = {}, unsigned threads = 0);
Result<TypeCounts> label_clusters(const SearchSnapshot& snapshot, const std::string& label, ClusterSpan span,
                                  TypeCase type_case, const std::function<bool()>& stop = {}, unsigned threads = 0);

// Runs work(i) for every i below count on up to threads threads (0: one per
// processor), each i once; returns when all have run. Runs them here when no
// thread can be started.
void for_each_index(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace quorvel
