/*
 * Turns the word-table options into a gathering request for the search, and the words gathered
 * into saved report tables. A whole run's results pass through gathered_files_of; a merge rebuilds
 * the same list of named files with merge_part_words and checks it with missing_from_parts.
 * WordTables::save then folds either list into corpus-wide counts, table by table.
 * unknown_word_label has to pass before word_gathering_for, because labels are handed to the
 * search as positions in the pattern set.
 */
#include "tools/quorvel-batch/word_tables.h"

#include <unordered_map>
#include <unordered_set>

#include "core/model/collocates.h"
#include "core/model/forms_table.h"
#include "core/model/keywords.h"
#include "core/model/word_list.h"
#include "core/search/corpus_search.h"
#include "export/report_export.h"

namespace quorvel::batch {

namespace {

// Scans in pattern order and returns the size of the set when the label is absent, a position no
// label has. With the labels NEG and POS, POS gives 1 and an unknown label gives 2, so callers
// must have ruled out unknown labels first.
std::size_t label_index(const PatternSet& patterns, const std::string& label) {
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (patterns.at_position(i).first == label) return i;
  }
  return patterns.size();
}

// Writes a span or window the way the options take it, so 5 and 5 become 5,5 and the advice in a
// message can be typed back as it stands.
std::string pair_text(unsigned before, unsigned after) {
  return std::to_string(before) + "," + std::to_string(after);
}

// The reference corpus's search: no expression, only every file's types.
// Called from the search's threads one at a time.
class ReferenceEvents final : public SearchEvents {
 public:
  // Files are kept in the order they are posted. Notices of other kinds, such as progress, match
  // neither branch and are dropped.
  void post(SearchNotice notice) override {
    if (auto* file = std::get_if<FileFinishedNotice>(&notice)) {
      files_.push_back(std::move(file->file));
    } else if (auto* end = std::get_if<SearchEnd>(&notice)) {
      end_ = std::move(*end);
    }
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string& /*line*/) override {}

  std::vector<std::shared_ptr<const FileSearchResult>>& files() { return files_; }
  // A search that posted no end is told as out of memory. An end of another kind than completed
  // counts as a failure, a stopped search included, since the counts would then cover only some of
  // the files.
  std::optional<std::string> failure() const {
    if (!end_) return std::string(kSearchOutOfMemory);
    if (end_->kind == SearchEnd::Kind::completed) return std::nullopt;
    return std::string(end_->reason_text());
  }

 private:
  std::vector<std::shared_ptr<const FileSearchResult>> files_;
  std::optional<SearchEnd> end_;
};

// A null set takes every file, while an empty set takes none. A name in the set that no file bears
// adds nothing and raises no error.
TypeCounts merged_types(const std::vector<GatheredFile>& files, const std::unordered_set<std::string>* only = nullptr) {
  TypeCounts merged;
  for (const GatheredFile& file : files) {
    if (only == nullptr || only->contains(file.name)) merged.merge(*file.words->types);
  }
  return merged;
}

// Only target_without_tokens points at the target; another failure is put down to the reference.
// The names are the user's group names, or the words corpus and reference when there are no
// groups.
std::optional<std::string> keywords_failure_text(const KeywordList& list, const KeywordGroupNames& names) {
  if (!list.failure) return std::nullopt;
  const std::string& group =
      *list.failure == KeywordsFailure::target_without_tokens ? names.target : names.reference;
  return "The keywords were not saved: " + group + " has no tokens to compare";
}

}  // namespace

// A whole run or a merge derives its needs from the output paths asked for. A shard is judged by
// its gathering options instead, so that its part can serve tables asked for later, at the merge.
WordGathering word_gathering_for(const WordTableOptions& options, const PatternSet& patterns,
                                 WordTableCommand command) {
  WordGathering gathering;
  const bool shard = command == WordTableCommand::shard;
  // Collocates need types as well, because save hands collocates_table the whole corpus's counts
  // beside the collocates themselves. Keywords against a reference need them because the whole
  // corpus is then the target. Without either, --gather-words alone makes a shard keep types.
  gathering.types = shard ? options.gather_words || options.collocates_label || options.keywords_against_reference
                          : options.needs_types();
  gathering.forms = shard ? options.gather_words : options.forms_out.has_value();
  // Clusters and collocates are set alike for every command, since each is counted for one label
  // and one span or window that the search has to know beforehand.
  if (const std::optional<LabelClusters> clusters = options.clusters()) {
    gathering.clusters_of = label_index(patterns, clusters->label);
    gathering.cluster_span = clusters->span;
  }
  if (const std::optional<LabelCollocates> collocates = options.collocates()) {
    gathering.collocates_of = label_index(patterns, collocates->label);
    gathering.collocate_window = collocates->window;
  }
  return gathering;
}

// Tests the label options themselves, so a wrong label is caught even when no output path goes
// with it. If both labels are unknown, only the one for the clusters is told.
std::optional<Failure> unknown_word_label(const WordTableOptions& options, const PatternSet& patterns) {
  if (options.clusters_label && !patterns.contains(*options.clusters_label)) {
    return Failure{"--clusters: the pattern file has no label " + *options.clusters_label};
  }
  if (options.collocates_label && !patterns.contains(*options.collocates_label)) {
    return Failure{"--collocates: the pattern file has no label " + *options.collocates_label};
  }
  return std::nullopt;
}

// The reference files come from the parameter and not from options.reference_files, which is not
// read here. The lists count as inputs too, so an output that would overwrite a list can be seen
// as a clash.
void add_word_table_paths(const WordTableOptions& options, const std::vector<std::string>& reference_files,
                          std::vector<RolePath>& outputs, std::vector<RolePath>& inputs) {
  // The entries point into options rather than copying the paths, so this table must not outlive
  // the call.
  const std::vector<std::pair<const char*, const std::optional<std::string>*>> tables = {
      {"--wordlist-out", &options.wordlist_out},   {"--keywords-out", &options.keywords_out},
      {"--forms-out", &options.forms_out},         {"--clusters-out", &options.clusters_out},
      {"--collocates-out", &options.collocates_out}};
  for (const auto& [role, path] : tables) {
    if (*path) outputs.push_back({role, **path});
  }
  for (const std::string& list : options.reference_lists) inputs.push_back({"reference file list", list});
  for (const std::string& path : reference_files) inputs.push_back({"reference file", path});
}

Result<std::vector<NamedTypes>> count_reference_files(const std::vector<std::string>& paths, CorpusEncoding encoding,
                                                      bool case_sensitive) {
  SearchRequest request;
  // The path stands as the file's name too, so files of the same name in different folders stay
  // apart, and merge_part_words can match reference files by path.
  for (const std::string& path : paths) request.corpus.emplace_back(path, path);
  request.encoding = encoding;
  request.case_sensitive = case_sensitive;
  request.keeping = MatchKeeping::counts_only;
  request.words.types = true;
  ReferenceEvents events;
  search_corpus(request, events);
  // This comes before the files are read: those posted ahead of a failure would otherwise pass for
  // a complete reference corpus.
  if (const std::optional<std::string> failure = events.failure()) {
    return Failure{"the reference corpus could not be read: " + *failure};
  }
  std::vector<NamedTypes> counted;
  counted.reserve(events.files().size());
  // Following gathered and types here relies on request.words.types having been set above.
  for (const std::shared_ptr<const FileSearchResult>& file : events.files()) {
    counted.push_back({file->file_name, *file->gathered->types});
  }
  return counted;
}

// Keeps one entry for each result, in the same order. A result with nothing gathered gets an empty
// FileWords, so the words pointer itself is never null for those who follow it.
std::vector<GatheredFile> gathered_files_of(const std::vector<std::shared_ptr<const FileSearchResult>>& results) {
  std::vector<GatheredFile> files;
  files.reserve(results.size());
  for (const std::shared_ptr<const FileSearchResult>& result : results) {
    files.push_back({result->file_name, result->gathered ? result->gathered : std::make_shared<const FileWords>()});
  }
  return files;
}

// Needs at least one part, as the first is the measure for the others. It checks that the parts
// agree, then puts the files into corpus order, and last sums the reference counts.
Result<MergedWords> merge_part_words(const std::vector<NamedPart>& parts, const std::vector<std::string>& corpus) {
  MergedWords merged;
  const NamedPart& first = parts.front();
  merged.gathered = first.part.words.gathered;
  merged.has_reference = first.part.words.reference.has_value();
  for (const NamedPart& named : parts) {
    // The order of these tests matters: the reference is followed only once both parts are known
    // to agree on having one.
    if (!(named.part.words.gathered == merged.gathered) ||
        named.part.words.reference.has_value() != merged.has_reference ||
        (merged.has_reference && named.part.words.reference->corpus != first.part.words.reference->corpus)) {
      return Failure{named.path + ": the gathered words (or the reference corpus) differ from those of " + first.path};
    }
  }

  // Words are looked up by name because the parts hold their files in their own order, while the
  // result must follow corpus.
  std::unordered_map<std::string, std::shared_ptr<const FileWords>> words_by_name;
  for (const NamedPart& named : parts) {
    // Files and words are paired by position, and the loop ends with the shorter of the two lists.
    // If a name turns up again, emplace keeps the words found first.
    for (std::size_t i = 0; i < named.part.files.size() && i < named.part.words.files.size(); ++i) {
      words_by_name.emplace(named.part.files[i].name, named.part.words.files[i]);
    }
  }
  merged.inputs.files.reserve(corpus.size());
  // A name without words in the parts still gets an entry, with an empty FileWords, so the list
  // stays as long as corpus and in step with it.
  for (const std::string& name : corpus) {
    const auto words = words_by_name.find(name);
    merged.inputs.files.push_back(
        {name, words == words_by_name.end() ? std::make_shared<const FileWords>() : words->second});
  }

  if (merged.has_reference) {
    // The map points at the paths inside parts, which outlive it.
    std::unordered_map<std::string, const std::string*> counted_by;  // reference file -> the part that counted it
    TypeCounts reference;
    for (const NamedPart& named : parts) {
      for (const NamedTypes& file : named.part.words.reference->files) {
        // A refused emplace leaves the earlier entry alone, so at->second still names the part
        // that counted the file first. Merging the file again would double its frequencies and
        // distort the keywords.
        const auto [at, added] = counted_by.emplace(file.name, &named.path);
        if (!added) {
          return Failure{"reference file " + file.name + " is in both " + *at->second + " and " + named.path};
        }
        reference.merge(file.types);
      }
    }
    // With repeats ruled out above, this finds the gaps: each path of the reference corpus has
    // then been counted exactly once. A gap means, for example, that the part of one shard was not
    // given.
    for (const std::string& path : first.part.words.reference->corpus) {
      if (!counted_by.contains(path)) return Failure{"no partial result holds reference file " + path};
    }
    merged.inputs.reference = std::move(reference);
  }
  return merged;
}

// Tells the first lack it meets, in the order types, forms, reference, clusters, collocates; the
// rest may show up only on the next attempt. Each message ends with the options to run the shards
// with again.
std::optional<Failure> missing_from_parts(const WordTableOptions& options, const MergedWords& merged) {
  const GatheredKinds& gathered = merged.gathered;
  const std::string rerun = "; run the shards with ";
  if (options.needs_types() && !gathered.types) {
    return Failure{"the parts hold no types for the word list, keywords or collocates" + rerun + "--gather-words"};
  }
  if (options.forms_out && !gathered.forms) return Failure{"the parts hold no forms" + rerun + "--gather-words"};
  if (options.keywords_against_reference && !merged.has_reference) {
    return Failure{"the parts hold no reference corpus" + rerun + "--keywords-reference and --reference"};
  }
  if (const std::optional<LabelClusters> clusters = options.clusters()) {
    const std::string asked = clusters->label + " with --cluster-span " +
                              pair_text(clusters->span.before, clusters->span.after);
    // Label and both sides of the span must match exactly, because the parts hold finished counts,
    // not the tokens to count anew. Parts with NEG at 1,1 cannot answer a request for NEG at 2,0,
    // and the message then names NEG with 1,1 as what they hold.
    if (!gathered.clusters || gathered.clusters->label != clusters->label ||
        gathered.clusters->span.before != clusters->span.before ||
        gathered.clusters->span.after != clusters->span.after) {
      const std::string held = gathered.clusters ? "those of " + gathered.clusters->label + " with --cluster-span " +
                                                       pair_text(gathered.clusters->span.before,
                                                                 gathered.clusters->span.after)
                                                 : "none";
      return Failure{"the parts hold no clusters of " + asked + " (they hold " + held + ")" + rerun + "--clusters " +
                     clusters->label + " --cluster-span " + pair_text(clusters->span.before, clusters->span.after)};
    }
  }
  if (const std::optional<LabelCollocates> collocates = options.collocates()) {
    const std::string window = pair_text(collocates->window.before, collocates->window.after);
    // The same rule as for clusters: a narrower window cannot be cut out of counts made with a
    // wider one.
    if (!gathered.collocates || gathered.collocates->label != collocates->label ||
        gathered.collocates->window.before != collocates->window.before ||
        gathered.collocates->window.after != collocates->window.after) {
      const std::string held = gathered.collocates ? "those of " + gathered.collocates->label + " with --window " +
                                                         pair_text(gathered.collocates->window.before,
                                                                   gathered.collocates->window.after)
                                                   : "none";
      return Failure{"the parts hold no collocates of " + collocates->label + " with --window " + window +
                     " (they hold " + held + ")" + rerun + "--collocates " + collocates->label + " --window " +
                     window};
    }
  }
  return std::nullopt;
}

Result<WordTables> WordTables::prepare(const WordTableOptions& options, const FollowUpOptions& follow_up,
                                       const PatternSet& patterns, const OrderedMap<std::string, std::string>& files) {
  WordTables tables;
  tables.options_ = options;
  tables.patterns_ = patterns;
  // Without keyword groups the work ends here, before the metadata and the grouping column are
  // followed. With groups, both must be set.
  if (!options.keyword_groups) return tables;
  const ComparedGroupNames names{options.keyword_groups->target, options.keyword_groups->reference};
  Result<FoundGroups> found = find_compared_groups(*follow_up.metadata, *follow_up.group_by, names, files);
  if (!found) return Failure{"--keywords: " + found.failure()};
  tables.groups_ = std::move(found.value().groups);
  // The comparison reads the same metadata and column, and tells these.
  if (!follow_up.compare) tables.notices_ = std::move(found.value().notices);
  return tables;
}

// Stops at the first failure and returns that alone, without the lines for tables already saved.
// Nothing here removes the files written up to then.
Result<std::vector<std::string>> WordTables::save(const WordTableInputs& inputs, FormulaGuard guard) const {
  std::vector<std::string> saved;
  const auto save = [&](const ReportTable& table, const std::string& path,
                        const std::string& what) -> std::optional<Failure> {
    if (auto failure = save_report_table(table, path, guard)) {
      return Failure{"Failed to save the " + what + ": " + failure->description};
    }
    saved.push_back(what + " saved to " + path);
    return std::nullopt;
  };

  std::optional<TypeCounts> corpus;  // every file's types, for the word list and the collocates
  // Merged once and shared by up to three tables. Keywords without groups also read corpus, so
  // they depend on keywords_against_reference being set when neither a word list nor collocates
  // are asked for.
  if (options_.wordlist_out || options_.collocates_out || options_.keywords_against_reference) {
    corpus = merged_types(inputs.files);
  }
  if (options_.wordlist_out) {
    const ReportTable table = word_list_table(*corpus, options_.wordlist_min.value_or(1));
    if (auto failure = save(table, *options_.wordlist_out, "word list")) return *failure;
  }
  if (options_.keywords_out) {
    KeywordGroupNames names{"corpus", "reference"};
    TypeCounts target;
    TypeCounts reference;
    // Groups take precedence: when prepare found them, inputs.reference is not looked at. The sets
    // are matched against GatheredFile names, and files in neither group are left out of both
    // counts.
    if (groups_) {
      names = {groups_->name_a, groups_->name_b};
      const std::unordered_set<std::string> files_a(groups_->files_a.begin(), groups_->files_a.end());
      const std::unordered_set<std::string> files_b(groups_->files_b.begin(), groups_->files_b.end());
      target = merged_types(inputs.files, &files_a);
      reference = merged_types(inputs.files, &files_b);
    } else {
      target = *corpus;
      reference = inputs.reference.value_or(TypeCounts{});
    }
    const KeywordList list =
        keywords(target, reference, options_.keywords_min.value_or(kDefaultKeywordMinimumFrequency));
    // Has to come before the table is built, so that a comparison with an empty side ends in a
    // message and not in a file.
    if (const std::optional<std::string> failure = keywords_failure_text(list, names)) return Failure{*failure};
    if (auto failure = save(keywords_table(list, names), *options_.keywords_out, "keywords")) return *failure;
  }
  if (options_.forms_out) {
    std::vector<LabelForms> labels;
    // The position in patterns_ also indexes each file's forms, so the patterns given to prepare
    // must have the same labels in the same order as those the words were gathered with.
    for (std::size_t label = 0; label < patterns_.size(); ++label) {
      LabelForms forms{patterns_.at_position(label).first, {}};
      for (const GatheredFile& file : inputs.files) forms.forms.merge(file.words->forms.at(label));
      labels.push_back(std::move(forms));
    }
    if (auto failure = save(forms_table(labels), *options_.forms_out, "forms")) return *failure;
  }
  if (options_.clusters_out) {
    TypeCounts clusters;
    for (const GatheredFile& file : inputs.files) clusters.merge(*file.words->clusters);
    if (auto failure = save(clusters_table(clusters), *options_.clusters_out, "clusters of " + *options_.clusters_label)) {
      return *failure;
    }
  }
  if (options_.collocates_out) {
    CollocateCounts collocates;
    // Counts are summed over all files before the minimums apply. A collocate found once in each
    // of three files is judged as 3, which reaches the default minimum of 3, though no single file
    // would reach it.
    for (const GatheredFile& file : inputs.files) collocates.merge(*file.words->collocates);
    const ReportTable table = collocates_table(collocates, *corpus, options_.collocate_minimums());
    if (auto failure = save(table, *options_.collocates_out, "collocates of " + *options_.collocates_label)) {
      return *failure;
    }
  }
  return saved;
}

}  // namespace quorvel::batch
