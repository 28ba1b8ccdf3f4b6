/*
 * Turns the batch tool's arguments into a help request, merge options or search options, or into a
 * Failure that holds the message for the user. The first argument picks the command, and its
 * parser walks the list once, offering an option to a chain of take functions that say through
 * their taken flag whether it was theirs. Rules between options are checked after the walk, so
 * they hold in whatever order the options were given. The first problem found ends the parse.
 */
#include "tools/quorvel-batch/batch_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quorvel::batch {

namespace {

std::string lowercase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values, which a plain char can hold for bytes above
  // 127; hence the unsigned char parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The window's spellings ("Counts", "tf-idf") and lowercase ones both work.
Result<DisplayMode> parse_mode(std::string_view text) {
  const std::string lower = lowercase(text);
  if (lower == "counts") return DisplayMode::counts;
  if (lower == "ratio") return DisplayMode::ratio;
  if (lower == "tf-idf") return DisplayMode::tf_idf;
  return Failure{"unknown mode '" + std::string(text) + "' (counts, ratio or tf-idf)"};
}

// The window's names in any case; ANSI is Windows-1252.
Result<CorpusEncoding> parse_encoding(std::string_view text) {
  if (const std::optional<CorpusEncoding> encoding = encoding_named(text)) return *encoding;
  // The message is built from the list of choices itself, so a new encoding shows up in it without
  // a change here.
  std::string names;
  for (const CorpusEncoding encoding : encoding_choices()) {
    names += (names.empty() ? "" : ", ") + std::string(encoding_name(encoding));
  }
  return Failure{"unknown encoding '" + std::string(text) + "' (" + names + ")"};
}

// Takes plain decimal digits and nothing else: from_chars skips no spaces and accepts no sign for
// an unsigned type, and a number too large for size_t comes back as an error. The check on end
// refuses a valid start with something after it, such as "12x".
std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Walks the arguments, handing out option values.
class Arguments {
 public:
  // Keeps a reference to the list, which must outlive this object. A first of 1 steps over the
  // command's own name.
  explicit Arguments(const std::vector<std::string>& args, std::size_t first = 0) : args_(args), next_(first) {}

  bool done() const { return next_ >= args_.size(); }
  // Has no bounds check, so done() must be false before the call. The reference points into the
  // caller's list and stays valid while later arguments are taken.
  const std::string& take() { return args_[next_++]; }

  // Hands out the next argument whatever it looks like. A leading dash is no obstacle, which lets
  // "-" stand for standard input and "--rest" follow --compare.
  Result<std::string> value_of(std::string_view option) {
    if (done()) return Failure{"option " + std::string(option) + " needs a value"};
    return take();
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_;
};

bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// The follow-up tables' options; taken is false when option is none of them.
std::optional<Failure> take_follow_up_option(const std::string& option, Arguments& args, FollowUpOptions& options,
                                             bool& taken) {
  taken = true;
  // Options that store one string only choose their field here and share the code at the end that
  // reads the value. The others return from their own branch. An option given twice keeps its last
  // value.
  std::optional<std::string>* field = nullptr;
  if (option == "--dispersion-out") {
    field = &options.dispersion_out;
  } else if (option == "--metadata") {
    field = &options.metadata;
  } else if (option == "--group-by") {
    field = &options.group_by;
  } else if (option == "--compare-out") {
    field = &options.compare_out;
  } else if (option == "--compare-marks") {
    options.compare_columns.marks_per_test = true;
    return std::nullopt;
  } else if (option == "--compare-per-million") {
    options.compare_columns.scale = RateScale::per_million_words;
    return std::nullopt;
  } else if (option == "--compare") {
    Result<std::string> group_a = args.value_of(option);
    if (!group_a) return Failure{group_a.failure()};
    Result<std::string> group_b = args.value_of(option);
    if (!group_b) return Failure{"option --compare needs two values: A and B, or A and --rest"};
    // "--compare A B" stores both names, while "--compare A --rest" leaves group_b empty, and that
    // emptiness is what stands for the rest.
    options.compare = ComparedGroupNames{group_a.value(), std::nullopt};
    if (group_b.value() != "--rest") options.compare->group_b = group_b.value();
    return std::nullopt;
  } else {
    taken = false;
    return std::nullopt;
  }
  Result<std::string> value = args.value_of(option);
  if (!value) return Failure{value.failure()};
  *field = value.value();
  return std::nullopt;
}

// The precision options; taken is false when option is none of them.
std::optional<Failure> take_precision_option(const std::string& option, Arguments& args, PrecisionOptions& options,
                                             bool& taken) {
  // Set before the value is read, so an option of this group that lacks its value counts as taken
  // and its failure is the one reported.
  taken = option == "--judgements" || option == "--precision-out" || option == "--precision-by";
  if (!taken) return std::nullopt;
  Result<std::string> value = args.value_of(option);
  if (!value) return Failure{value.failure()};
  // Past the first two branches the option can only be --precision-by, so the remaining ones test
  // its value.
  if (option == "--judgements") {
    options.judgements = value.value();
  } else if (option == "--precision-out") {
    options.precision_out = value.value();
  } else if (value.value() == "label") {
    options.breakdown = PrecisionBreakdown::label;
  } else if (value.value() == "group") {
    options.breakdown = PrecisionBreakdown::label_by_group;
  } else if (value.value() == "file") {
    options.breakdown = PrecisionBreakdown::label_by_file;
  } else {
    return Failure{"--precision-by takes label, group or file, not '" + value.value() + "'"};
  }
  return std::nullopt;
}

// Asking for the breakdown by group without an output file doesn't count, so it demands no
// metadata.
bool precision_by_group(const PrecisionOptions& options) {
  return options.precision_out && options.breakdown == PrecisionBreakdown::label_by_group;
}

// What is missing or contradictory among the follow-up options. The
// keywords of two groups and the precision by group read the metadata and
// column too.
std::optional<Failure> check_follow_up(const FollowUpOptions& options, const WordTableOptions& words,
                                       const PrecisionOptions& precision) {
  if (precision_by_group(precision) && (!options.metadata || !options.group_by)) {
    return Failure{"--precision-by group needs --metadata and --group-by"};
  }
  // A default object supplies the usual scale; one that differs from it means that
  // --compare-per-million was given.
  const ComparisonColumns plain;
  if (!options.compare && (options.compare_columns.marks_per_test || options.compare_columns.scale != plain.scale)) {
    return Failure{"--compare-marks and --compare-per-million go with --compare"};
  }
  if (!options.compare) {
    // Without --compare, the metadata and the column are accepted only if the keyword groups or
    // the precision by group use them. --compare-out has no such second use and falls through to
    // the failure below.
    if ((words.keyword_groups || precision_by_group(precision)) && !options.compare_out) return std::nullopt;
    if (options.metadata || options.group_by || options.compare_out) {
      return Failure{"--metadata, --group-by and --compare-out go with --compare"};
    }
    return std::nullopt;
  }
  if (!options.metadata || !options.group_by || !options.compare_out) {
    return Failure{"--compare needs --metadata, --group-by and --compare-out"};
  }
  // An empty group_b equals no string, so a comparison with the rest passes here whatever group_a
  // is called.
  if (options.compare->group_b == options.compare->group_a) {
    return Failure{"--compare needs two different groups, not " + options.compare->group_a + " twice"};
  }
  return std::nullopt;
}

// The options of the table, which both commands take; taken is false when
// option is none of them.
template <typename Options>
std::optional<Failure> take_table_option(const std::string& option, Arguments& args, Options& options,
                                         bool& taken) {
  taken = true;
  if (option == "--mode") {
    Result<std::string> value = args.value_of(option);
    if (!value) return Failure{value.failure()};
    Result<DisplayMode> mode = parse_mode(value.value());
    if (!mode) return Failure{mode.failure()};
    options.mode = mode.value();
  } else if (option == "--transpose") {
    options.transpose = true;
  } else if (option == "--guard-formulas") {
    options.formula_guard = FormulaGuard::apostrophe;
  } else if (option == "--out") {
    Result<std::string> value = args.value_of(option);
    if (!value) return Failure{value.failure()};
    options.out = value.value();
  } else {
    // Each function sets taken afresh, so the chain stops at the first one that knows the option
    // or fails. Otherwise the next is asked.
    if (auto failure = take_follow_up_option(option, args, options.follow_up, taken); failure || taken) return failure;
    if (auto failure = take_precision_option(option, args, options.precision, taken); failure || taken) return failure;
    // The word table's options are handled outside this file, where Arguments isn't visible, so
    // they get a callback that draws the value only when one is wanted.
    return take_word_table_option(option, [&] { return args.value_of(option); }, options.words, taken);
  }
  return std::nullopt;
}

Result<BatchCommand> parse_merge(const std::vector<std::string>& all_args) {
  MergeOptions options;
  Arguments args(all_args, 1);
  while (!args.done()) {
    const std::string& arg = args.take();
    if (is_help(arg)) return BatchCommand{HelpRequest{}};
    bool taken = false;
    if (auto failure = take_table_option(arg, args, options, taken)) return *failure;
    if (taken) continue;
    // Whatever is left with a leading dash is refused, a lone "-" included. parse_search differs:
    // there "-" is a file and "--" ends the options.
    if (arg.starts_with("-")) return Failure{"unknown merge option " + arg};
    options.parts.push_back(arg);
  }
  if (options.parts.empty()) return Failure{"merge needs the partial results (PART.json...)"};
  if (options.out.empty()) return Failure{"option --out is required"};
  // The table options are shared with search, so --judgements gets through the walk and has to be
  // refused afterwards.
  if (options.precision.judgements) {
    return Failure{"merge takes the judgements from the parts: give --judgements to each shard"};
  }
  if (auto failure = check_follow_up(options.follow_up, options.words, options.precision)) return *failure;
  const bool groups_given = options.follow_up.metadata && options.follow_up.group_by;
  if (auto failure = check_word_table_options(options.words, WordTableCommand::merge, groups_given)) return *failure;
  return BatchCommand{std::move(options)};
}

Result<BatchCommand> parse_search(const std::vector<std::string>& all_args) {
  SearchOptions options;
  bool table_choice = false;  // --mode, --transpose or --guard-formulas given
  bool options_ended = false;
  // Labels and output files are gathered in two lists and paired by position after the walk: the
  // second --concordance goes with the second --concordance-out, however the two options are
  // interleaved.
  std::vector<std::string> concordance_labels;
  std::vector<std::string> concordance_outs;
  Arguments args(all_args);
  while (!args.done()) {
    const std::string& arg = args.take();
    // After "--" every argument is a file, so a name such as "-notes.txt" can be given.
    if (options_ended || !arg.starts_with("-") || arg == "-") {
      options.files.push_back(arg);
      continue;
    }
    // Help wins only when the walk reaches it: an unknown option before it is reported instead.
    if (is_help(arg)) return BatchCommand{HelpRequest{}};
    // Each option with a value stores it through this.
    const auto store = [&](auto& field) -> std::optional<Failure> {
      Result<std::string> value = args.value_of(arg);
      if (!value) return Failure{value.failure()};
      field = value.value();
      return std::nullopt;
    };
    std::optional<Failure> failure;
    bool taken = false;
    failure = take_table_option(arg, args, options, taken);
    if (taken) {
      // Records that the option was given, not what it chose. With --shard, even a --mode that
      // names the default is refused.
      table_choice = table_choice || arg == "--mode" || arg == "--transpose" || arg == "--guard-formulas";
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--patterns") {
      failure = store(options.patterns);
    } else if (arg == "--files-from" || arg == "--files-from0") {
      FileList list{{}, arg == "--files-from" ? ListSeparator::line : ListSeparator::nul};
      failure = store(list.path);
      // On a missing value the list is stored with an empty path, but the check at the end of the
      // loop body returns the failure before anyone reads it.
      options.file_lists.push_back(std::move(list));
    } else if (arg == "--skip-invalid") {
      options.skip_invalid = true;
    } else if (arg == "--encoding") {
      std::string text;
      failure = store(text);
      if (!failure) {
        Result<CorpusEncoding> encoding = parse_encoding(text);
        if (!encoding) return Failure{encoding.failure()};
        options.encoding = encoding.value();
      }
    } else if (arg == "--case") {
      options.case_sensitive = true;
    } else if (arg == "--shard") {
      std::string text;
      failure = store(text);
      if (!failure) {
        Result<ShardChoice> shard = parse_shard(text);
        if (!shard) return Failure{shard.failure()};
        options.shard = shard.value();
      }
    } else if (arg == "--concordance") {
      // emplace_back adds an empty string and returns a reference to it, which store then fills.
      failure = store(concordance_labels.emplace_back());
    } else if (arg == "--concordance-out") {
      failure = store(concordance_outs.emplace_back());
    } else {
      return Failure{"unknown option " + arg};
    }
    if (failure) return *failure;
  }
  if (options.patterns.empty()) return Failure{"option --patterns is required"};
  if (options.out.empty()) return Failure{"option --out is required"};
  if (options.files.empty() && options.file_lists.empty()) return Failure{"no corpus files given"};
  // Equal counts are what make the pairing by index below valid.
  if (concordance_labels.size() != concordance_outs.size()) {
    return Failure{"--concordance and --concordance-out go together, one --concordance-out for each --concordance"};
  }
  for (std::size_t i = 0; i < concordance_labels.size(); ++i) {
    options.concordances.push_back({std::move(concordance_labels[i]), std::move(concordance_outs[i])});
  }
  if (options.shard && (table_choice || !options.concordances.empty())) {
    return Failure{"--shard saves counts only: give --mode, --transpose and --guard-formulas to merge, and run "
                   "--concordance without --shard"};
  }
  if (options.shard && options.follow_up.any()) {
    return Failure{"--shard saves counts only: give --dispersion-out and --compare to merge"};
  }
  // A shard may take --judgements by itself, since the judged matches travel in its part. Outside
  // a shard the next check wants both options or neither.
  if (options.shard && options.precision.precision_out) {
    return Failure{"--shard keeps its judged matches in its part: give --precision-out to merge"};
  }
  if (!options.shard && options.precision.judgements.has_value() != options.precision.precision_out.has_value()) {
    return Failure{"--judgements and --precision-out go together"};
  }
  // Standard input can be read once: a second list from it would be empty,
  // and its files silently missing from the search.
  const auto from_standard_input = [](const std::string& path) { return path == "-"; };
  // Both kinds of list draw on the same stream, so they are counted together: "--files-from -" and
  // a reference list "-" make 2 and are refused.
  const auto lists_from_standard_input =
      std::ranges::count_if(options.file_lists, from_standard_input, &FileList::path) +
      std::ranges::count_if(options.words.reference_lists, from_standard_input);
  if (lists_from_standard_input > 1) {
    return Failure{"only one list can come from standard input (-): give the others as files"};
  }
  if (auto failure = check_follow_up(options.follow_up, options.words, options.precision)) return *failure;
  const bool groups_given = options.follow_up.metadata && options.follow_up.group_by;
  const WordTableCommand command = options.shard ? WordTableCommand::shard : WordTableCommand::search;
  if (auto failure = check_word_table_options(options.words, command, groups_given)) return *failure;
  return BatchCommand{std::move(options)};
}

}  // namespace

// Only the first slash splits the text, so "1/2/4" fails because "2/4" is no number. A count of 0
// is refused before the remainder below would divide by it.
Result<ShardChoice> parse_shard(std::string_view text) {
  const Failure wrong{"--shard wants I/N with 0 <= I <= N and 1 <= N <= " + std::to_string(kMaxShards) + ", not '" +
                      std::string(text) + "'"};
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return wrong;
  const std::optional<std::size_t> index = parse_count(text.substr(0, slash));
  const std::optional<std::size_t> count = parse_count(text.substr(slash + 1));
  if (!index || !count || *count == 0 || *count > kMaxShards || *index > *count) return wrong;
  return ShardChoice{*index % *count, *count};
}

Result<BatchCommand> parse_batch_command(const std::vector<std::string>& args) {
  // Only the first argument can name the command; a later "merge" is treated as a corpus file. An
  // empty list goes on to parse_search, which asks for --patterns.
  if (!args.empty() && args.front() == "merge") return parse_merge(args);
  if (args.size() == 1 && is_help(args.front())) return BatchCommand{HelpRequest{}};
  return parse_search(args);
}

}  // namespace quorvel::batch
