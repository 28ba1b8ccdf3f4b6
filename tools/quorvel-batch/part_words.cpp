/*
 * Turns the words a shard gathered into one JSON value and back, checking the value on the way in.
 * Writing passes the tables of the files and of the reference share through one StringTable, so
 * the list of strings can be taken from it once the last table is done. Reading takes the kinds
 * and the strings first, because they decide which members a file must have and what the indexes
 * mean. The small readers carry a field's path along with its value, so that a PartWordsFault can
 * name the exact place.
 */
#include "tools/quorvel-batch/part_words.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "core/base/text.h"
#include "core/regex/regex_engine.h"

namespace quorvel::batch {

namespace {

using json = nlohmann::ordered_json;

// No file holds more tokens, forms or window positions than code points.
constexpr std::uint64_t kMostOccurrences = Regex::kMaxTextCodePoints;

// The types of the part's tables are written once each, in "strings"; a
// table is then pairs of an index there and a frequency, one flat list.
class StringTable {
 public:
  // Returns the table as flat pairs and adds its new types to the shared list. With "the" already
  // at index 0, entries of "the" 5 times and "cat" 2 times give [0, 5, 1, 2], and "cat" becomes
  // string 1.
  json pairs_of(const TypeCounts& counts) {
    json pairs = json::array();
    for (const TypeEntry& entry : counts.entries()) {
      // The list's size is the index a new type will get; try_emplace leaves a known type's index
      // alone. strings_ has to grow in the same step, or later indexes would point at the wrong
      // text.
      const auto [at, added] = index_.try_emplace(std::string(entry.type), strings_.size());
      if (added) strings_.push_back(at->first);
      pairs.push_back(at->second);
      pairs.push_back(entry.count.frequency);
    }
    return pairs;
  }
  json strings() const { return json(strings_); }

 private:
  // For each i, index_ maps strings_[i] to i; pairs_of is what keeps the two in step.
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::string> strings_;
};

// A path as given, or its bytes in hex when they are not UTF-8 (JSON holds
// text only).
json path_to_json(const std::string& path) {
  if (!find_invalid_utf8(path)) return path;
  std::string hex;
  // The byte is read as unsigned because a negative char would be widened to something like
  // ffffffe9, of which the small buffer would keep just "ff".
  for (const unsigned char byte : path) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return json{{"bytes", hex}};
}

// The inverse of path_to_json. {"bytes": "61e9"} gives the two bytes 0x61 and 0xe9; an odd number
// of digits or an upper-case digit is refused.
std::string path_from_json(const json& value, const std::string& field) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_object() || !value.contains("bytes") || !value.at("bytes").is_string()) {
    throw PartWordsFault(field + ": not a path");
  }
  const std::string hex = value.at("bytes").get<std::string>();
  const bool hexadecimal = hex.size() % 2 == 0 && hex.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!hexadecimal) throw PartWordsFault(field + ": the bytes are not hexadecimal");
  std::string path;
  // The check above leaves pairs of valid digits, so stoi cannot throw here and its result is at
  // most 255.
  for (std::size_t i = 0; i < hex.size(); i += 2) path.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return path;
}

// A choice that was not made is written as null, not left out: kinds_from_json demands all four
// members.
json kinds_to_json(const GatheredKinds& kinds) {
  json clusters = nullptr;
  if (kinds.clusters) {
    clusters = {{"label", kinds.clusters->label},
                {"span", {kinds.clusters->span.before, kinds.clusters->span.after}}};
  }
  json collocates = nullptr;
  if (kinds.collocates) {
    collocates = {{"label", kinds.collocates->label},
                  {"window", {kinds.collocates->window.before, kinds.collocates->window.after}}};
  }
  return {{"types", kinds.types}, {"forms", kinds.forms}, {"clusters", clusters}, {"collocates", collocates}};
}

std::string indexed(const std::string& field, std::size_t index) {
  return field + "[" + std::to_string(index) + "]";
}

// The result is a reference into object, so the parsed document has to outlive it. A value that is
// no object at all gets the same message as a missing member.
const json& member(const json& object, const char* key, const std::string& field) {
  if (!object.is_object() || !object.contains(key)) throw PartWordsFault(field + ": the member " + key + " is missing");
  return object.at(key);
}

const json& list(const json& value, const std::string& field) {
  if (!value.is_array()) throw PartWordsFault(field + ": " + value.dump() + " is not a list");
  return value;
}

// Both bounds are included. The parser does not store a negative number or a fraction as unsigned,
// so the first test refuses those before get could wrap or cut them.
std::uint64_t number(const json& value, const std::string& field, std::uint64_t lowest, std::uint64_t highest) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < lowest || value.get<std::uint64_t>() > highest) {
    throw PartWordsFault(field + ": " + value.dump() + " is not a whole number from " + std::to_string(lowest) +
                         " to " + std::to_string(highest));
  }
  return value.get<std::uint64_t>();
}

// The label has to be in the pattern set, so the kinds read from a part name labels that exist
// there.
std::string label_of(const json& value, const std::string& field, const PatternSet& patterns) {
  if (!value.is_string()) throw PartWordsFault(field + ": " + value.dump() + " is not a text");
  const std::string label = value.get<std::string>();
  if (!patterns.contains(label)) throw PartWordsFault(field + ": the pattern set has no label " + label);
  return label;
}

// [before, after], each from lowest to highest.
std::pair<unsigned, unsigned> pair_of(const json& value, const std::string& field, unsigned lowest,
                                      unsigned highest) {
  // The unchecked value[0] and value[1] below need both facts settled here: that value is a list
  // and that it has two elements.
  if (list(value, field).size() != 2) throw PartWordsFault(field + ": not two numbers");
  // The casts lose nothing, since number has already held the value to highest, which is itself an
  // unsigned.
  return {static_cast<unsigned>(number(value[0], indexed(field, 0), lowest, highest)),
          static_cast<unsigned>(number(value[1], indexed(field, 1), lowest, highest))};
}

// Reads back what kinds_to_json wrote. A null choice stays unset, while a missing member is a
// fault.
GatheredKinds kinds_from_json(const json& value, const PatternSet& patterns) {
  const std::string field = "gathered.kinds";
  GatheredKinds kinds;
  const json& types = member(value, "types", field);
  const json& forms = member(value, "forms", field);
  if (!types.is_boolean() || !forms.is_boolean()) throw PartWordsFault(field + ": types and forms are true or false");
  kinds.types = types.get<bool>();
  kinds.forms = forms.get<bool>();
  if (const json& clusters = member(value, "clusters", field); !clusters.is_null()) {
    // Either side of a cluster's span may be 0, so [0, 4] passes and [0, 5] does not.
    const auto [before, after] = pair_of(member(clusters, "span", field + ".clusters"), field + ".clusters.span", 0, 4);
    kinds.clusters = LabelClusters{label_of(member(clusters, "label", field + ".clusters"), field + ".clusters.label",
                                            patterns),
                                   {before, after}};
  }
  if (const json& collocates = member(value, "collocates", field); !collocates.is_null()) {
    // A collocate window reaches at least 1 to both sides: [1, 20] passes and [0, 5] does not.
    const auto [before, after] =
        pair_of(member(collocates, "window", field + ".collocates"), field + ".collocates.window", 1, 20);
    kinds.collocates = LabelCollocates{
        label_of(member(collocates, "label", field + ".collocates"), field + ".collocates.label", patterns),
        {before, after}};
  }
  return kinds;
}

// One file's table from its pairs: each index into strings once, each
// frequency at least 1.
TypeCounts counts_from_pairs(const json& value, const std::string& field, const std::vector<std::string>& strings) {
  const json& pairs = list(value, field);
  if (pairs.size() % 2 != 0) throw PartWordsFault(field + ": not pairs of a type and its frequency");
  // The table is rebuilt by spelling out its occurrences. With the strings "the" and "cat", the
  // pairs [0, 2, 1, 1] become the, the, cat, and of_file_types is given that list.
  std::vector<std::string> occurrences;
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    // Without this test, strings.size() - 1 below would wrap round to the largest number and let
    // any index through.
    if (strings.empty()) throw PartWordsFault(indexed(field, i) + ": there are no strings to index");
    const std::uint64_t type = number(pairs[i], indexed(field, i), 0, strings.size() - 1);
    // Without this test, two pairs for one index would run together into a single, larger
    // frequency.
    if (!seen.insert(type).second) throw PartWordsFault(indexed(field, i) + ": the type " + strings[type] + " is there twice");
    const std::uint64_t frequency = number(pairs[i + 1], indexed(field, i + 1), 1, kMostOccurrences);
    total += frequency;
    // Tested before the insertion, so the list of occurrences stops at kMostOccurrences however
    // large the frequencies in the part are.
    if (total > kMostOccurrences) throw PartWordsFault(field + ": more occurrences than one file can hold");
    occurrences.insert(occurrences.end(), frequency, strings[type]);
  }
  return TypeCounts::of_file_types(occurrences);
}

}  // namespace

bool GatheredKinds::operator==(const GatheredKinds& other) const {
  const auto same_clusters = [](const std::optional<LabelClusters>& a, const std::optional<LabelClusters>& b) {
    // Once has_value agrees, an empty a means that b is empty too, so the members are read just
    // when both are there.
    return a.has_value() == b.has_value() &&
           (!a || (a->label == b->label && a->span.before == b->span.before && a->span.after == b->span.after));
  };
  const auto same_collocates = [](const std::optional<LabelCollocates>& a, const std::optional<LabelCollocates>& b) {
    return a.has_value() == b.has_value() && (!a || (a->label == b->label && a->window.before == b->window.before &&
                                                     a->window.after == b->window.after));
  };
  return types == other.types && forms == other.forms && same_clusters(clusters, other.clusters) &&
         same_collocates(collocates, other.collocates);
}

// The gathering names a label by its position, the part by its text. patterns must therefore be
// the set that the positions were taken from, or the kinds would name other labels.
GatheredKinds gathered_kinds(const WordGathering& gathering, const PatternSet& patterns) {
  GatheredKinds kinds{gathering.types, gathering.forms, std::nullopt, std::nullopt};
  if (gathering.clusters_of) {
    kinds.clusters = LabelClusters{patterns.at_position(*gathering.clusters_of).first, gathering.cluster_span};
  }
  if (gathering.collocates_of) {
    kinds.collocates = LabelCollocates{patterns.at_position(*gathering.collocates_of).first, gathering.collocate_window};
  }
  return kinds;
}

std::string part_words_text(const PartWords& words, const PatternSet& patterns) {
  // write_partial_result takes the empty text as the sign to leave the member out.
  if (!words.gathered.any() && !words.reference) return {};
  StringTable strings;
  json files = json::array();
  for (const std::shared_ptr<const FileWords>& file : words.files) {
    json entry = json::object();
    // The pointer is followed on the word of gathered.types alone, so a file's words must hold
    // every kind that gathered claims. The same goes for the clusters and collocates below.
    if (words.gathered.types) entry["types"] = strings.pairs_of(*file->types);
    if (words.gathered.forms) {
      json forms = json::array();
      // The lists of forms carry no label names: a list's place is its label's position in the
      // pattern set, and the reader relies on that.
      for (std::size_t label = 0; label < patterns.size(); ++label) forms.push_back(strings.pairs_of(file->forms[label]));
      entry["forms"] = std::move(forms);
    }
    if (words.gathered.clusters) entry["clusters"] = strings.pairs_of(*file->clusters);
    if (words.gathered.collocates) {
      entry["collocates"] = {{"nodes", file->collocates->nodes},
                             {"window", strings.pairs_of(file->collocates->window_types)}};
    }
    files.push_back(std::move(entry));
  }
  json gathered = {{"kinds", kinds_to_json(words.gathered)}, {"files", std::move(files)}};
  if (words.reference) {
    json corpus = json::array();
    for (const std::string& path : words.reference->corpus) corpus.push_back(path_to_json(path));
    json counted = json::array();
    for (const NamedTypes& file : words.reference->files) {
      counted.push_back({{"name", path_to_json(file.name)}, {"types", strings.pairs_of(file.types)}});
    }
    gathered["reference"] = {{"corpus", std::move(corpus)}, {"files", std::move(counted)}};
  }
  // Taken last, because any pairs_of call above may still add a string. The reader looks members
  // up by key, so it can read the strings before the files all the same.
  gathered["strings"] = strings.strings();
  return gathered.dump();
}

// file_count is the number of files in the part's own list. The entries here have no names, so
// words.files[i] belongs to the part's file i.
PartWords part_words_from(const json& document, const PatternSet& patterns, std::size_t file_count) {
  PartWords words;
  // A part without the member gives words with no kinds, no files and no reference, which is no
  // fault.
  if (!document.contains("gathered")) return words;
  const json& gathered = document.at("gathered");
  const std::string field = "gathered";
  words.gathered = kinds_from_json(member(gathered, "kinds", field), patterns);
  std::vector<std::string> strings;
  const json& listed = list(member(gathered, "strings", field), field + ".strings");
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!listed[i].is_string()) throw PartWordsFault(indexed(field + ".strings", i) + ": not a text");
    strings.push_back(listed[i].get<std::string>());
  }

  const json& files = list(member(gathered, "files", field), field + ".files");
  // Files are paired by position alone, so two lists of different lengths cannot be matched up.
  if (files.size() != file_count) {
    throw PartWordsFault(field + ".files: " + std::to_string(files.size()) + " files where the part has " +
                         std::to_string(file_count));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string file_field = indexed(field + ".files", i);
    const json& entry = files[i];
    auto file = std::make_shared<FileWords>();
    // The kinds decide what is read: a member they promise must be there, and one they do not
    // mention is ignored.
    if (words.gathered.types) {
      file->types = counts_from_pairs(member(entry, "types", file_field), file_field + ".types", strings);
    }
    if (words.gathered.forms) {
      const json& forms = list(member(entry, "forms", file_field), file_field + ".forms");
      // One table for each label, so that forms[label] can be read by position later.
      if (forms.size() != patterns.size()) {
        throw PartWordsFault(file_field + ".forms: " + std::to_string(forms.size()) +
                             " labels where the pattern set has " + std::to_string(patterns.size()));
      }
      for (std::size_t label = 0; label < forms.size(); ++label) {
        file->forms.push_back(counts_from_pairs(forms[label], indexed(file_field + ".forms", label), strings));
      }
    }
    if (words.gathered.clusters) {
      file->clusters = counts_from_pairs(member(entry, "clusters", file_field), file_field + ".clusters", strings);
    }
    if (words.gathered.collocates) {
      const json& collocates = member(entry, "collocates", file_field);
      const std::string collocates_field = file_field + ".collocates";
      // A file may have 0 nodes, whereas a frequency in a table starts at 1.
      file->collocates = CollocateCounts{
          counts_from_pairs(member(collocates, "window", collocates_field), collocates_field + ".window", strings),
          number(member(collocates, "nodes", collocates_field), collocates_field + ".nodes", 0, kMostOccurrences)};
    }
    words.files.push_back(std::move(file));
  }

  if (gathered.contains("reference")) {
    const json& reference = gathered.at("reference");
    const std::string reference_field = field + ".reference";
    ReferenceShare share;
    const json& corpus = list(member(reference, "corpus", reference_field), reference_field + ".corpus");
    // Used to look up the counted files' names below; the order as given is kept in share.corpus.
    std::unordered_set<std::string> listed_paths;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      share.corpus.push_back(path_from_json(corpus[i], indexed(reference_field + ".corpus", i)));
      listed_paths.insert(share.corpus.back());
    }
    const json& counted = list(member(reference, "files", reference_field), reference_field + ".files");
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < counted.size(); ++i) {
      const std::string file_field = indexed(reference_field + ".files", i);
      std::string name = path_from_json(member(counted[i], "name", file_field), file_field + ".name");
      // Names are compared after decoding, so it is the bytes of the path that count. Not every
      // listed path needs a counted file, as this part may have counted some of them only.
      if (!listed_paths.contains(name)) {
        throw PartWordsFault(file_field + ".name: " + name + " is not in the reference corpus's list");
      }
      if (!seen.insert(name).second) throw PartWordsFault(file_field + ".name: " + name + " is there twice");
      share.files.push_back(
          {std::move(name), counts_from_pairs(member(counted[i], "types", file_field), file_field + ".types", strings)});
    }
    words.reference = std::move(share);
  }
  return words;
}

}  // namespace quorvel::batch
