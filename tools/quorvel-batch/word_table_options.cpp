/*
 * Turns the word table options of a command line into a WordTableOptions and checks that they fit
 * together. take_word_table_option handles one option at a time, pulling its values through
 * next_value and checking only their form. check_word_table_options belongs after the last option,
 * because its rules compare options that may come in any order and depend on the command. The
 * accessors then pair up the stored fields for the code that builds the tables. Wrong input comes
 * back as a Failure worded for the person at the command line.
 */
#include "tools/quorvel-batch/word_table_options.h"

#include <charconv>
#include <string_view>

namespace quorvel::batch {

namespace {

// Digits only, and all of the text: from_chars skips no spaces and takes no sign for an unsigned
// type, so " 5", "+5" and "-1" give nullopt. The end check refuses "12x", where parsing stops
// early, and the error check refuses a number too large for 64 bits.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "L,R", each from lowest to highest.
Result<std::pair<unsigned, unsigned>> parse_pair(std::string_view option, std::string_view text, unsigned lowest,
                                                 unsigned highest) {
  const Failure wrong{std::string(option) + " wants L,R with L and R from " + std::to_string(lowest) + " to " +
                      std::to_string(highest) + ", not '" + std::string(text) + "'"};
  // Splits at the first comma, so in "1,2,3" the right side is "2,3", which whole_number refuses.
  // A missing side, as in "3,", fails there too.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return wrong;
  const std::optional<std::uint64_t> left = whole_number(text.substr(0, comma));
  const std::optional<std::uint64_t> right = whole_number(text.substr(comma + 1));
  // The range is checked on the 64-bit values, before the casts: where unsigned has 32 bits,
  // 4294967297 would otherwise be cut down to 1 and pass.
  if (!left || !right || *left < lowest || *left > highest || *right < lowest || *right > highest) return wrong;
  return std::pair{static_cast<unsigned>(*left), static_cast<unsigned>(*right)};
}

Result<std::uint64_t> parse_minimum(std::string_view option, std::string_view text) {
  const std::optional<std::uint64_t> value = whole_number(text);
  if (!value || *value == 0) {
    return Failure{std::string(option) + " wants a whole number of 1 or more, not '" + std::string(text) + "'"};
  }
  return *value;
}

}  // namespace

std::optional<LabelClusters> WordTableOptions::clusters() const {
  // Half a choice counts as none here; check_word_table_options is what reports a label without a
  // span, or a span without a label.
  if (!clusters_label || !cluster_span) return std::nullopt;
  return LabelClusters{*clusters_label, *cluster_span};
}

std::optional<LabelCollocates> WordTableOptions::collocates() const {
  if (!collocates_label) return std::nullopt;
  // The window is optional: without --window, CollocateWindow's own defaults apply.
  return LabelCollocates{*collocates_label, collocate_window.value_or(CollocateWindow{})};
}

CollocateMinimums WordTableOptions::collocate_minimums() const {
  // Starts from CollocateMinimums' defaults and replaces only what was given, so setting one
  // minimum leaves the other as it was.
  CollocateMinimums minimums;
  if (collocates_min) minimums.cooccurrence = *collocates_min;
  if (collocates_min_frequency) minimums.frequency = *collocates_min_frequency;
  return minimums;
}

// taken tells the caller whether the option belongs here, apart from whether it succeeded: it
// stays true when a value is missing or malformed, and is false only for an option not known here,
// for which next_value is never called.
std::optional<Failure> take_word_table_option(const std::string& option,
                                              const std::function<Result<std::string>()>& next_value,
                                              WordTableOptions& options, bool& taken) {
  taken = true;
  // The field is written only once a value has arrived, so a failure leaves it as it was. An
  // option given twice keeps its last value.
  const auto text_into = [&](std::optional<std::string>& field) -> std::optional<Failure> {
    Result<std::string> value = next_value();
    if (!value) return Failure{value.failure()};
    field = value.value();
    return std::nullopt;
  };
  const auto minimum_into = [&](std::optional<std::uint64_t>& field) -> std::optional<Failure> {
    Result<std::string> value = next_value();
    if (!value) return Failure{value.failure()};
    Result<std::uint64_t> minimum = parse_minimum(option, value.value());
    if (!minimum) return Failure{minimum.failure()};
    field = minimum.value();
    return std::nullopt;
  };
  // --cluster-span 0..4 each side, --window 1..20.
  const auto pair_value = [&](unsigned lowest, unsigned highest) -> Result<std::pair<unsigned, unsigned>> {
    Result<std::string> value = next_value();
    if (!value) return Failure{value.failure()};
    return parse_pair(option, value.value(), lowest, highest);
  };

  if (option == "--wordlist-out") return text_into(options.wordlist_out);
  if (option == "--wordlist-min") return minimum_into(options.wordlist_min);
  // Takes two values, in order. A missing second one gets its own message, since the general one
  // would not say that a pair is expected.
  if (option == "--keywords") {
    std::optional<std::string> target;
    std::optional<std::string> reference;
    if (auto failure = text_into(target)) return failure;
    if (auto failure = text_into(reference)) {
      return Failure{"option --keywords needs two values: A and B, or A and --rest"};
    }
    options.keyword_groups = KeywordGroupChoice{*target, std::nullopt};
    // An unset reference stands for --rest: "--keywords A --rest" stores target A alone, while
    // "--keywords A B" also stores B.
    if (*reference != "--rest") options.keyword_groups->reference = *reference;
    return std::nullopt;
  }
  if (option == "--keywords-reference") {
    options.keywords_against_reference = true;
    return std::nullopt;
  }
  // Both options may be repeated: each use adds a path to its own list instead of replacing the
  // last.
  if (option == "--reference" || option == "--reference-from") {
    std::optional<std::string> path;
    if (auto failure = text_into(path)) return failure;
    (option == "--reference" ? options.reference_files : options.reference_lists).push_back(*path);
    return std::nullopt;
  }
  if (option == "--keywords-out") return text_into(options.keywords_out);
  if (option == "--keywords-min") return minimum_into(options.keywords_min);
  if (option == "--forms-out") return text_into(options.forms_out);
  if (option == "--clusters") return text_into(options.clusters_label);
  if (option == "--cluster-span") {
    // 0 is allowed on either side, so "0,2" is a valid span; --window starts at 1 and refuses it.
    Result<std::pair<unsigned, unsigned>> span = pair_value(0, 4);
    if (!span) return Failure{span.failure()};
    options.cluster_span = ClusterSpan{span.value().first, span.value().second};
    return std::nullopt;
  }
  if (option == "--clusters-out") return text_into(options.clusters_out);
  if (option == "--collocates") return text_into(options.collocates_label);
  if (option == "--window") {
    Result<std::pair<unsigned, unsigned>> window = pair_value(1, 20);
    if (!window) return Failure{window.failure()};
    options.collocate_window = CollocateWindow{window.value().first, window.value().second};
    return std::nullopt;
  }
  if (option == "--collocates-min") return minimum_into(options.collocates_min);
  if (option == "--collocates-min-frequency") return minimum_into(options.collocates_min_frequency);
  if (option == "--collocates-out") return text_into(options.collocates_out);
  if (option == "--gather-words") {
    options.gather_words = true;
    return std::nullopt;
  }
  taken = false;
  return std::nullopt;
}

// Returns the first broken rule only, so the order decides which message a person sees. Some later
// rules lean on earlier ones having returned already.
std::optional<Failure> check_word_table_options(const WordTableOptions& options, WordTableCommand command,
                                                bool groups_given) {
  const bool reference_given = !options.reference_files.empty() || !options.reference_lists.empty();
  // A shard may choose what to count, but not how tables are cut or where they are saved. The
  // rules below therefore let a shard leave out the output options that other commands must give.
  if (command == WordTableCommand::shard) {
    if (options.any_table() || options.wordlist_min || options.keywords_min || options.collocates_min ||
        options.collocates_min_frequency || options.keyword_groups) {
      return Failure{"--shard saves counts only: give the word tables' outputs and minimums to merge; a shard "
                     "takes --gather-words, --clusters with --cluster-span, --collocates with --window, and "
                     "--keywords-reference with --reference or --reference-from"};
    }
  } else if (options.gather_words) {
    return Failure{"--gather-words goes with --shard: a whole run gathers what its tables need"};
  }
  if (command == WordTableCommand::merge && reference_given) {
    return Failure{"merge takes the reference corpus from the parts: give --reference and --reference-from to the "
                   "shards"};
  }

  if (options.wordlist_min && !options.wordlist_out) return Failure{"--wordlist-min goes with --wordlist-out"};

  if (options.keyword_groups && options.keywords_against_reference) {
    return Failure{"--keywords and --keywords-reference exclude each other: groups of the corpus, or the corpus "
                   "against a reference corpus"};
  }
  // With --rest the reference is unset, which never equals a target, so only a group named twice
  // is refused.
  if (options.keyword_groups && options.keyword_groups->reference == options.keyword_groups->target) {
    return Failure{"--keywords needs two different groups, not " + options.keyword_groups->target + " twice"};
  }
  if (options.keyword_groups && !groups_given) return Failure{"--keywords A B needs --metadata and --group-by"};
  if (reference_given && !options.keywords_against_reference) {
    return Failure{"--reference and --reference-from go with --keywords-reference"};
  }
  // merge is let off because it was refused reference paths above: it gives --keywords-reference
  // alone.
  if (options.keywords_against_reference && command != WordTableCommand::merge && !reference_given) {
    return Failure{"--keywords-reference needs the reference corpus: --reference FILE or --reference-from LIST"};
  }
  const bool keywords_chosen = options.keyword_groups || options.keywords_against_reference;
  // Refuses either one without the other: a choice with nowhere to save it, or an output with
  // nothing chosen. A shard is exempt, as it may give --keywords-reference with no output.
  if (command != WordTableCommand::shard && keywords_chosen != options.keywords_out.has_value()) {
    return Failure{"--keywords (or --keywords-reference) and --keywords-out go together"};
  }
  if (options.keywords_min && !options.keywords_out) return Failure{"--keywords-min goes with --keywords-out"};

  const bool clusters_out_needed = command != WordTableCommand::shard;
  // Label and span must be both given or both absent, for every command. Outside a shard the
  // output path joins them, so any one or two of the three fail.
  if (options.clusters_label.has_value() != options.cluster_span.has_value() ||
      (clusters_out_needed && options.clusters_label.has_value() != options.clusters_out.has_value())) {
    return Failure{clusters_out_needed ? "--clusters, --cluster-span and --clusters-out go together"
                                       : "--clusters and --cluster-span go together"};
  }
  // These options mean nothing without a label, whatever the command. The opposite case, a label
  // without an output, is left to the next check, which spares a shard.
  if ((options.collocate_window || options.collocates_min || options.collocates_min_frequency ||
       options.collocates_out) &&
      !options.collocates_label) {
    return Failure{"--window, --collocates-min, --collocates-min-frequency and --collocates-out go with "
                   "--collocates"};
  }
  if (clusters_out_needed && options.collocates_label && !options.collocates_out) {
    return Failure{"--collocates needs --collocates-out"};
  }
  return std::nullopt;
}

}  // namespace quorvel::batch
