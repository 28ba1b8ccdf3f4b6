// Concordance lines picked by words rather than by a label's expressions:
// the tokens of one type in a text (whole tokens, as the word list counts
// them), and among a label's matches those whose window holds a collocate,
// or which give a form or a cluster. The same rules as the counts
// (tokens.h, file_words.h), so that a table's row and its lines agree.
//
// Thread safety: plain functions of immutable data; safe on any thread.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/io/corpus_text.h"
#include "core/io/tokens.h"
#include "core/model/concordance.h"
#include "core/model/corpus_words.h"
#include "core/regex/match_span.h"
#include "core/search/file_words.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// The tokens of text whose type is type, first to last, in code points.
SpanList type_spans(const CorpusText& text, std::string_view type, TypeCase type_case);

// The nodes (in the order given) whose window, as collocate_counts draws
// it, holds a token of type collocate; tokens are text's (token_spans).
SpanList nodes_with_collocate(const CorpusText& text, std::span<const TokenSpan> tokens,
                              std::span<const MatchSpan> nodes, std::string_view collocate, CollocateWindow window,
                              TypeCase type_case);

// The matches (in the order given) whose form (form_types) is form.
SpanList matches_with_form(const CorpusText& text, std::span<const MatchSpan> matches, std::string_view form,
                           TypeCase type_case);

// The matches (in the order given) whose cluster (cluster_types) is cluster.
SpanList matches_with_cluster(const CorpusText& text, std::span<const TokenSpan> tokens,
                              std::span<const MatchSpan> matches, std::string_view cluster, ClusterSpan span,
                              TypeCase type_case);

// Every token of type over the files, file by file, as one cell; nothing
// when no file has one, the data-missing warning when a file lost its text.
ConcordanceOutcome type_concordance(std::span<const SearchedFile> files, const std::string& type,
                                    TypeCase type_case, unsigned threads = 0);

// The bytes type_concordance over snapshot reads again: those of the files
// whose texts the search let go and which hold the type (every such file
// when the search kept no types of its own for it).
std::uint64_t bytes_to_read_for_type(std::span<const SearchedFile> files, const std::string& type);

// type_concordance over every file of snapshot, the let-go files that hold
// the type read again first, all of them at once (the caller has checked
// that they fit); a failure names the first changed file.
Result<ConcordanceOutcome> type_concordance(const SearchSnapshot& snapshot, const std::string& type, TypeCase type_case,
                                            const std::function<bool()>& stop = {});

// Which of a label's lines a row of the Collocates tab stands for.
struct LabelLinesChoice {
  enum class Kind { collocate, form, cluster };
  Kind kind = Kind::collocate;
  std::string text;  // the collocate, form or cluster
  CollocateWindow window;
  ClusterSpan cluster_span;
};

// The label's lines over the files that choice picks, file by file.
ConcordanceOutcome label_lines_with(std::span<const SearchedFile> files, const std::string& label,
                                    const LabelLinesChoice& choice, TypeCase type_case, unsigned threads = 0);

// The same over every file of snapshot, the label's let-go files found again
// first, all of them at once (the caller has checked that they fit:
// bytes_to_find_again); a failure names the first changed file.
Result<ConcordanceOutcome> label_lines_with(const SearchSnapshot& snapshot, const std::string& label,
                                            const LabelLinesChoice& choice, TypeCase type_case,
                                            const std::function<bool()>& stop = {});

}  // namespace quorvel
