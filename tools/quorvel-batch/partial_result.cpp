/*
 * Writes a shard's search as a JSON part, reads such parts back, and merges the parts of one run
 * into a single search snapshot. A part is checked against itself as it is read: duplicate keys
 * during parsing, then in from_json the pattern set before the counts that depend on it, and the
 * corpus list before the files that must be in it. Merging relies on those checks and adds the
 * ones between parts: the same search, each shard once, and a holder for each file. Judged matches
 * are merged apart from the counts, by merge_part_judgements. Faults become Failure values that
 * name the part's path.
 */
#include "tools/quorvel-batch/partial_result.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "core/base/text.h"
#include "core/io/file_io.h"
#include "core/io/save_file.h"
#include "core/regex/regex_engine.h"

namespace quorvel::batch {

namespace {

using json = nlohmann::ordered_json;

// from_json compares this text exactly and before any other member, so a changed text would make
// existing parts unreadable.
constexpr const char* kFormat = "quorvel-batch partial result";
// Version 2 added the gathered words and the judged matches; a version 1
// part still merges for the tables of counts. A part with neither is still
// written as version 1, byte for byte as before, for the scripts that read
// parts.
constexpr int kVersion = 2;
constexpr int kVersionWithoutWords = 1;
// from_json accepts the versions from this one to kVersion, both included.
constexpr int kOldestReadVersion = 1;

// File names are bytes; most are UTF-8, but a corpus from an old system may
// have Latin-1 names. Those are kept exactly, as hex, so that the merged
// table shows the very bytes one run would.
json name_to_json(const std::string& name) {
  if (!find_invalid_utf8(name)) return name;
  std::string hex;
  for (const unsigned char byte : name) {
    // Room for two digits and the closing zero that snprintf writes.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return json{{"bytes", hex}};
}

// Knows the lower-case digits that name_to_json writes, and gives -1 for any other character. 'e'
// gives 4 + 10 = 14.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The inverse of name_to_json: "e9" gives 14 * 16 + 9 = 233, the byte 0xe9. A value that is
// neither a string nor an object with "bytes" makes the JSON library throw, which
// read_partial_result catches.
std::string name_from_json(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  const std::string hex = value.at("bytes").get<std::string>();
  if (hex.size() % 2 != 0) throw std::invalid_argument("a file name's bytes are cut short");
  std::string name;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("a file name's bytes are not hexadecimal");
    name.push_back(static_cast<char>(high * 16 + low));
  }
  return name;
}

// Builds the document without the gathered words, which write_partial_result adds to the finished
// text. The version comes from the caller because it depends on those words too.
json to_json(const PartialResult& part, int version) {
  json patterns = json::array();
  for (const auto& [label, expressions] : part.patterns) patterns.push_back(json::array({label, expressions}));
  json corpus = json::array();
  for (const std::string& name : part.corpus) corpus.push_back(name_to_json(name));
  json files = json::array();
  for (const FileCounts& file : part.files) {
    json counts = json::array();
    for (const auto& [label, count] : file.counts) counts.push_back(json::array({label, count}));
    files.push_back({{"name", name_to_json(file.name)}, {"words", file.words}, {"counts", std::move(counts)}});
  }
  // An ordered_json keeps its members in the order given here, so the same part gives the same
  // text.
  json document = {{"format", kFormat},
          {"version", version},
          {"patterns", std::move(patterns)},
          {"encoding", encoding_name(part.encoding)},
          {"case_sensitive", part.case_sensitive},
          {"shard", {{"index", part.shard.index}, {"count", part.shard.count}}},
          {"total", part.corpus.size()},
          {"corpus", std::move(corpus)},
          {"files", std::move(files)}};
  // An optional member of version 2.
  if (part.judgements) {
    // A key is [file, label, start, end]. A found match gets its judgement as a fifth element,
    // which is why the reader asks for 5 elements in "found" and 4 in "gone".
    const auto key_json = [](const MatchKey& key) {
      return json::array({name_to_json(key.file), key.label, key.start, key.end});
    };
    json found = json::array();
    for (const JudgedMatch& judged : part.judgements->found) {
      json entry = key_json(judged.match);
      // Of what was judged, the judgement's word alone is kept in the part.
      entry.push_back(judgement_word(judged.judged.judgement));
      found.push_back(std::move(entry));
    }
    json gone = json::array();
    for (const MatchKey& key : part.judgements->gone) gone.push_back(key_json(key));
    document["judged"] = {{"digest", part.judgements->digest}, {"found", std::move(found)}, {"gone", std::move(gone)}};
  }
  return document;
}

// What is wrong with a part and in which field ("files[2].words: ..."):
// thrown while reading, and told with the part's path.
class PartFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An array of at most max_size elements, before anything is built from it.
const json& array_field(const json& value, const std::string& field, std::uint64_t max_size) {
  if (!value.is_array()) throw PartFault(field + ": " + value.dump() + " is not a list");
  // Exactly max_size elements still pass. Callers that need an exact length test for a shorter
  // list themselves.
  if (value.size() > max_size) {
    throw PartFault(field + ": " + std::to_string(value.size()) + " entries, more than the " +
                    std::to_string(max_size) + " possible");
  }
  return value;
}

// A whole number from 0 to at_most. JSON holds -5 and 2.5 as numbers too,
// and a plain conversion would wrap the one and cut the other; -0 is 0.
std::uint64_t whole_number(const json& value, const std::string& field, std::uint64_t at_most) {
  // is_number_integer is true of unsigned numbers as well, so the second test singles out the
  // signed ones. The parser stores -0 as a signed 0, while -5 goes on to be refused below.
  const bool minus_zero = value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() == 0;
  if (minus_zero) return 0;
  if (!value.is_number_unsigned()) throw PartFault(field + ": " + value.dump() + " is not a whole number of 0 or more");
  const auto number = value.get<std::uint64_t>();
  if (number > at_most) {
    throw PartFault(field + ": " + std::to_string(number) + " is more than the " + std::to_string(at_most) +
                    " possible");
  }
  return number;
}

std::string text_field(const json& value, const std::string& field) {
  if (!value.is_string()) throw PartFault(field + ": " + value.dump() + " is not a text");
  return value.get<std::string>();
}

// indexed("files", 2) is "files[2]"; with an empty field it is just "[2]", which path() appends to
// what it has.
std::string indexed(const std::string& field, std::size_t index) {
  return field + "[" + std::to_string(index) + "]";
}

// Every expression can match at most once per code point and once at the
// end; a count beyond that cannot come from a search.
std::uint64_t most_matches(std::size_t expressions) {
  constexpr std::uint64_t kPerExpression = Regex::kMaxTextCodePoints + 1;
  // Dividing first shows whether the product would overflow; if so, the limit is the largest
  // number there is. A label with no expressions gets a limit of 0, so its count has to be 0.
  return expressions > std::numeric_limits<std::uint64_t>::max() / kPerExpression
             ? std::numeric_limits<std::uint64_t>::max()
             : expressions * kPerExpression;
}

// Rebuilds the pattern set in the order of the list, which is the order the counts of every file
// are then held to. The expressions are taken as texts and not compiled here.
PatternSet patterns_from_json(const json& value) {
  PatternSet patterns;
  const json& entries = array_field(value, "patterns", std::numeric_limits<std::uint32_t>::max());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string field = indexed("patterns", i);
    const json& entry = array_field(entries[i], field, 2);
    // array_field has refused a longer list and this refuses a shorter one. entry[0] and entry[1]
    // need that, as the JSON library does not check an index into a const list.
    if (entry.size() != 2) throw PartFault(field + ": not a label with its expressions");
    std::string label = text_field(entry[0], field + "[0]");
    // Tested before assign, so that a second entry cannot touch the expressions of the first.
    if (patterns.contains(label)) throw PartFault(field + ": the label " + label + " is there twice");
    const json& sources = array_field(entry[1], field + "[1]", std::numeric_limits<std::uint32_t>::max());
    std::vector<std::string> expressions;
    for (std::size_t e = 0; e < sources.size(); ++e) {
      expressions.push_back(text_field(sources[e], indexed(field + "[1]", e)));
    }
    patterns.assign(label, std::move(expressions));
  }
  return patterns;
}

// One file's counts: exactly the pattern set's labels, in its order.
FileCounts file_from_json(const json& entry, const std::string& field, const PatternSet& patterns) {
  if (!entry.is_object()) throw PartFault(field + ": not a file's counts");
  FileCounts file{name_from_json(entry.at("name")),
                  whole_number(entry.at("words"), field + ".words", Regex::kMaxTextCodePoints), {}};
  const json& counts = array_field(entry.at("counts"), field + ".counts", patterns.size());
  // With equal lengths, counts[i] and patterns.at_position(i) are both in range for each i below.
  if (counts.size() != patterns.size()) {
    throw PartFault(field + ".counts: " + std::to_string(counts.size()) + " labels where the pattern set has " +
                    std::to_string(patterns.size()));
  }
  file.counts.reserve(counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::string count_field = indexed(field + ".counts", i);
    const json& count = array_field(counts[i], count_field, 2);
    if (count.size() != 2) throw PartFault(count_field + ": not a label with its count");
    const auto& [label, expressions] = patterns.at_position(i);
    std::string counted_label = text_field(count[0], count_field + "[0]");
    // Labels must agree position by position: the same labels in another order are refused too.
    if (counted_label != label) {
      throw PartFault(count_field + "[0]: the label " + counted_label + " where the pattern set has " + label);
    }
    // The limit grows with the label's expressions: a label with 3 of them may have three times
    // the count of a label with 1.
    file.counts.emplace_back(std::move(counted_label),
                             whole_number(count[1], count_field + "[1]", most_matches(expressions.size())));
  }
  return file;
}

// size is the exact number of elements: 4 for a bare key, 5 when a judgement follows. The caller
// reads the fifth itself, after this has shown that it is there.
MatchKey match_key_from_json(const json& value, const std::string& field, std::size_t size) {
  const json& entry = array_field(value, field, size);
  if (entry.size() != size) throw PartFault(field + ": not a judged match");
  MatchKey key{name_from_json(entry[0]), text_field(entry[1], field + "[1]"),
               whole_number(entry[2], field + "[2]", Regex::kMaxTextCodePoints),
               whole_number(entry[3], field + "[3]", Regex::kMaxTextCodePoints)};
  // A start equal to the end is accepted, as an empty match has no length.
  if (key.start > key.end) throw PartFault(field + ": the match starts after its end");
  return key;
}

PartJudgements judgements_from_json(const json& value) {
  if (!value.is_object()) throw PartFault("judged: not the judged matches");
  PartJudgements judgements;
  // Any 64-bit value will do here; merge_part_judgements compares the digests of the parts with
  // each other.
  judgements.digest = whole_number(value.at("digest"), "judged.digest", std::numeric_limits<std::uint64_t>::max());
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
  const json& found = array_field(value.at("found"), "judged.found", kMost);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::string field = indexed("judged.found", i);
    MatchKey key = match_key_from_json(found[i], field, 5);
    const std::optional<Judgement> judgement = judgement_named(text_field(found[i][4], field + "[4]"));
    if (!judgement) throw PartFault(field + "[4]: not a judgement");
    // The part holds just the judgement's word, so what else belongs to a judgement is left empty.
    judgements.found.push_back({std::move(key), {*judgement, {}}});
  }
  const json& gone = array_field(value.at("gone"), "judged.gone", kMost);
  for (std::size_t i = 0; i < gone.size(); ++i) {
    judgements.gone.push_back(match_key_from_json(gone[i], indexed("judged.gone", i), 4));
  }
  return judgements;
}

// Reads a part and checks it against itself: its pattern set, its file list,
// its shard. Throws json::exception on a missing or mistyped member, and
// PartFault on a value that no search can have written.
PartialResult from_json(const json& document) {
  // An invalid_argument here is told as "not a partial result of quorvel-batch (...)", whereas a
  // PartFault names a field of a part that is otherwise recognised.
  if (document.at("format") != kFormat) throw std::invalid_argument("not a partial result");
  const json& version = document.at("version");
  // The type is tested first, so that a fraction such as 1.5 is not cut to 1 and accepted.
  if (!version.is_number_integer() || version.get<std::int64_t>() < kOldestReadVersion ||
      version.get<std::int64_t>() > kVersion) {
    throw std::invalid_argument("written by another version");
  }
  PartialResult part;
  // Read before the files, since the number, order and limits of their counts come from the
  // pattern set.
  part.patterns = patterns_from_json(document.at("patterns"));
  const std::string encoding = text_field(document.at("encoding"), "encoding");
  const std::optional<CorpusEncoding> named = encoding_named(encoding);
  if (!named) throw PartFault("encoding: unknown encoding " + encoding);
  part.encoding = *named;
  part.case_sensitive = document.at("case_sensitive").get<bool>();
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
  part.shard.count = whole_number(document.at("shard").at("count"), "shard.count", kMost);
  part.shard.index = whole_number(document.at("shard").at("index"), "shard.index", kMost);
  // Has a message of its own; otherwise a count of 0 would be told as an index that is not below
  // 0.
  if (part.shard.count == 0) throw PartFault("shard.count: a run has at least one shard");
  if (part.shard.index >= part.shard.count) {
    throw PartFault("shard.index: " + std::to_string(part.shard.index) + " is not below the shard count " +
                    std::to_string(part.shard.count));
  }

  const json& corpus = array_field(document.at("corpus"), "corpus", kMost);
  std::unordered_map<std::string, std::size_t> listed;  // name -> position in the corpus
  part.corpus.reserve(corpus.size());
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    part.corpus.push_back(name_from_json(corpus[i]));
    // Names must be unique because the files below, and the merge after them, find a file's
    // position by its name.
    if (!listed.emplace(part.corpus.back(), i).second) {
      throw PartFault(indexed("corpus", i) + ": the file " + part.corpus.back() + " is listed twice");
    }
  }
  if (whole_number(document.at("total"), "total", kMost) != part.corpus.size()) {
    throw PartFault("total: the file list is not as long as its total says");
  }

  // A part may list fewer files than the corpus, as it holds the files of one shard, but not more.
  const json& files = array_field(document.at("files"), "files", part.corpus.size());
  // Indexed by position in the corpus list, to catch a file whose counts are given twice.
  std::vector<bool> seen(part.corpus.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string field = indexed("files", i);
    FileCounts file = file_from_json(files[i], field, part.patterns);
    const auto at = listed.find(file.name);
    if (at == listed.end()) throw PartFault(field + ".name: the file " + file.name + " is not in the corpus file list");
    if (seen[at->second]) throw PartFault(field + ".name: the file " + file.name + " is there twice");
    seen[at->second] = true;
    part.files.push_back(std::move(file));
  }
  // Comes after the files, because the gathered words are matched to them by number and position.
  part.words = part_words_from(document, part.patterns, part.files.size());
  // Looked for whatever version the part states. Without the member, judgements stays unset, which
  // merge_part_judgements tells apart from an empty list.
  if (const auto judged = document.find("judged"); judged != document.end()) part.judgements = judgements_from_json(*judged);
  return part;
}

// Watches a part being parsed for a key given twice in one object, which
// JSON readers settle differently (here the last would win): a part with one
// is refused, naming where ("files[2]: the key words is there twice").
class DuplicateKeyCheck {
 public:
  // The parser calls this at each step, and true tells it to keep the value. A PartFault thrown
  // here ends the parsing and reaches read_partial_result.
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // The new list or object is an element of the one around it, so it is counted there before
        // its own frame goes on top.
        enter_element();
        frames_.push_back({event == json::parse_event_t::object_start, {}, {}, 0});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames_.pop_back();
        break;
      case json::parse_event_t::key: {
        Frame& object = frames_.back();
        // Kept after the test as well: while the member's value is being read, path() uses it to
        // name the way down to a deeper object.
        object.key = parsed.get<std::string>();
        if (!object.keys.insert(object.key).second) {
          const std::string where = path();
          throw PartFault((where.empty() ? "" : where + ": ") + "the key " + object.key + " is there twice");
        }
        break;
      }
      case json::parse_event_t::value:
        enter_element();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    bool object;
    std::set<std::string> keys;  // so far, for an object
    std::string key;             // of the member being read, for an object
    std::size_t elements;        // begun so far, for an array
  };

  // Counts in lists alone, since a value in an object is named by its key. At the outermost value
  // there is no frame yet.
  void enter_element() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().elements;
  }

  // Where the innermost object is, as the part's other faults name fields.
  std::string path() const {
    std::string where;
    // Leaves out the innermost frame, whose key the message names itself. For a key given twice in
    // the third file, the frames are the part with key "files", the list with 3 elements begun,
    // and the file: "files" and then "[2]". An outer list has begun at least one element, so
    // elements - 1 cannot wrap.
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      where += frame.object ? (where.empty() ? "" : ".") + frame.key : indexed("", frame.elements - 1);
    }
    return where;
  }

  std::vector<Frame> frames_;
};

std::string shard_text(const ShardChoice& shard) {
  return "shard " + std::to_string(shard.index) + " of " + std::to_string(shard.count);
}

// The first reason why part cannot be merged with first, or nullopt.
std::optional<Failure> mismatch(const NamedPart& first, const NamedPart& other) {
  // The message names both paths, as either part may be the one that does not belong.
  const auto differs = [&](const std::string& what) {
    return Failure{other.path + ": " + what + " differs from that of " + first.path};
  };
  if (!(other.part.patterns == first.part.patterns)) return differs("the pattern set");
  if (other.part.encoding != first.part.encoding) return differs("the encoding");
  if (other.part.case_sensitive != first.part.case_sensitive) return differs("the case choice");
  if (other.part.shard.count != first.part.shard.count) return differs("the number of shards");
  // Compared with its order: merging needs one position for each file in all parts, and the merged
  // files follow this list.
  if (other.part.corpus != first.part.corpus) return differs("the corpus file list");
  return std::nullopt;
}

}  // namespace

// corpus is the list of the whole run, the same for all shards, while the snapshot has just the
// files searched for this one. The merge needs the whole list to tell which files no part holds.
PartialResult partial_result_of(const SearchSnapshot& snapshot, ShardChoice shard, std::vector<std::string> corpus) {
  const SearchInputs& inputs = snapshot.inputs();
  PatternSet patterns;
  for (const auto& [label, expressions] : inputs.pattern_set) patterns.assign(label, expressions);
  // The gathered words and the judgements start out empty; the counts are filled in below.
  PartialResult part{std::move(patterns), inputs.encoding, inputs.case_sensitive, shard, std::move(corpus), {}, {}, std::nullopt};
  part.files.reserve(snapshot.files().size());
  for (const auto& searched : snapshot.files()) {
    FileCounts file{searched->file_name, searched->words, {}};
    file.counts.assign(searched->counts.begin(), searched->counts.end());
    part.files.push_back(std::move(file));
  }
  return part;
}

std::optional<Failure> write_partial_result(const PartialResult& part, const std::string& path) {
  // Created before the text is built, so that a path that cannot be written fails without that
  // work.
  Result<SaveFile> file = SaveFile::create(path);
  if (!file) return Failure{file.failure()};
  // The gathered words, last and on one line: indented, their numbers
  // would take a line each.
  const std::string words = part_words_text(part.words, part.patterns);
  // Version 1 is chosen when there are neither gathered words nor judgements; either one alone
  // makes it version 2.
  const bool as_before = words.empty() && !part.judgements;
  std::string text = to_json(part, as_before ? kVersionWithoutWords : kVersion).dump(1);
  // dump(1) ends in a newline and the closing brace, so two characters from the end is just behind
  // the last member. A comma, a new line and one space of indentation then make "gathered" the
  // next member. With another way of ending the text, this position would be wrong.
  if (!words.empty()) text.insert(text.size() - 2, ",\n \"gathered\": " + words);
  // A failed write returns before commit, so commit is reached with the whole text written.
  if (auto failure = file.value().write(text + "\n")) return failure;
  return file.value().commit();
}

Result<PartialResult> read_partial_result(const std::string& path) {
  Result<std::string> content = read_whole_file(path);
  if (!content) return Failure{content.failure()};
  // Both fault types derive from std::exception, so their handlers have to come first; otherwise
  // their field messages would be worded as a file of another kind. The last handler takes the
  // JSON library's exceptions and the plain invalid_argument ones.
  try {
    DuplicateKeyCheck duplicates;
    // std::ref lets the parser work on this one checker, whose frames would otherwise be copied
    // along with the callback.
    return from_json(json::parse(content.value(), std::ref(duplicates)));
  } catch (const PartFault& fault) {
    return Failure{path + ": " + fault.what()};
  } catch (const PartWordsFault& fault) {
    return Failure{path + ": " + fault.what()};
  } catch (const std::exception& error) {
    return Failure{path + ": not a partial result of quorvel-batch (" + error.what() + ")"};
  }
}

// Merges the counts; the parts' gathered words are not used here. The result does not depend on
// the order in which the parts are given, though the wording of a failure may.
Result<std::shared_ptr<const SearchSnapshot>> merge_partial_results(const std::vector<NamedPart>& parts) {
  if (parts.empty()) return Failure{"no partial results to merge"};
  const NamedPart& first = parts.front();
  for (const NamedPart& named : parts) {
    // Comparing with the first part is enough, since parts equal to it are equal to each other.
    // The first is compared with itself too, which finds nothing.
    if (auto failure = mismatch(first, named)) return *failure;
  }

  // Every shard once, found among the parts given: the shard count a part
  // claims sizes nothing here.
  std::vector<const NamedPart*> by_shard;
  by_shard.reserve(parts.size());
  for (const NamedPart& named : parts) by_shard.push_back(&named);
  std::sort(by_shard.begin(), by_shard.end(),
            [](const NamedPart* a, const NamedPart* b) { return a->part.shard.index < b->part.shard.index; });
  const std::size_t shard_count = first.part.shard.count;
  // When a turn begins, the part at this place has an index of shard or more, because the earlier
  // turns found each lower one exactly once. Sorted indexes 0, 2, 2 of 3 stop at shard 1 as
  // missing; 0, 1, 1 stop there as given twice.
  for (std::size_t shard = 0; shard < shard_count; ++shard) {
    // Reaching the end of the parts also means a missing shard, so two parts that claim 1000
    // shards stop the loop at shard 2 at the latest.
    if (shard == by_shard.size() || by_shard[shard]->part.shard.index > shard) {
      return Failure{"the partial result of " + shard_text({shard, shard_count}) + " is missing"};
    }
    if (shard + 1 < by_shard.size() && by_shard[shard + 1]->part.shard.index == shard) {
      return Failure{by_shard[shard + 1]->path + " and " + by_shard[shard]->path + " are both " +
                     shard_text(by_shard[shard]->part.shard)};
    }
  }

  std::unordered_map<std::string, std::size_t> position;  // file name -> corpus position
  for (std::size_t i = 0; i < first.part.corpus.size(); ++i) position.emplace(first.part.corpus[i], i);
  // Both lists are indexed by corpus position and point into parts, which outlives them; nullptr
  // means that no part has held the file so far.
  std::vector<const FileCounts*> counts_of(first.part.corpus.size(), nullptr);
  std::vector<const NamedPart*> holder_of(first.part.corpus.size(), nullptr);
  for (const NamedPart& named : parts) {
    for (const FileCounts& file : named.part.files) {
      // Each part's files are in its own list, and every list is the first's.
      const std::size_t at = position.at(file.name);
      // Separate shards may still claim the same file, and its counts must enter the result once.
      if (holder_of[at] != nullptr) {
        return Failure{"file " + file.name + " is in both " + holder_of[at]->path + " and " + named.path};
      }
      holder_of[at] = &named;
      counts_of[at] = &file;
    }
  }

  SearchInputs inputs;
  inputs.pattern_set.assign(first.part.patterns.begin(), first.part.patterns.end());
  inputs.encoding = first.part.encoding;
  inputs.case_sensitive = first.part.case_sensitive;
  auto snapshot = std::make_shared<SearchSnapshot>(std::move(inputs));
  // Going by corpus position gives the merged files the order of the corpus list, whichever part
  // held them.
  for (std::size_t i = 0; i < counts_of.size(); ++i) {
    // All shards being there does not prove that all files are, so a gap is told by the file's
    // name.
    if (counts_of[i] == nullptr) return Failure{"no partial result holds file " + first.part.corpus[i]};
    const FileCounts& file = *counts_of[i];
    auto merged = std::make_shared<FileSearchResult>();
    merged->file_name = file.name;
    merged->words = file.words;
    merged->counts.reserve(file.counts.size());
    for (const auto& [label, count] : file.counts) merged->counts.assign(label, count);
    snapshot->add_file(std::move(merged));
  }
  return std::shared_ptr<const SearchSnapshot>(std::move(snapshot));
}

// Gives an empty optional when no part was judged, and a failure when some were and others were
// not, as the merged judgements would then be incomplete.
Result<std::optional<JudgementMatching>> merge_part_judgements(const std::vector<NamedPart>& parts) {
  const auto judged = [](const NamedPart& named) { return named.part.judgements.has_value(); };
  // Also true when there are no parts at all, so parts.front() below is reached with at least one
  // part.
  if (std::none_of(parts.begin(), parts.end(), judged)) return std::optional<JudgementMatching>{};
  JudgementMatching matching;
  std::set<MatchKey> gone;  // every shard names the judgements of files outside the corpus
  for (const NamedPart& named : parts) {
    if (!judged(named)) return Failure{named.path + " holds no judged matches (give every shard --judgements)"};
    // The digests stand for the judgements each shard was given; shards run with different ones
    // cannot be put together.
    if (named.part.judgements->digest != parts.front().part.judgements->digest) {
      return Failure{named.path + ": the judgements differ from those of " + parts.front().path};
    }
    const auto& found = named.part.judgements->found;
    matching.found.insert(matching.found.end(), found.begin(), found.end());
    gone.insert(named.part.judgements->gone.begin(), named.part.judgements->gone.end());
  }
  // The set has already dropped the repeats between shards. A part keeps just the key of such a
  // match, so its judgement stays empty.
  for (const MatchKey& key : gone) matching.gone.push_back({key, {}});
  // Uses the first part's list for all of them, which holds once merge_partial_results has found
  // the lists to be equal.
  const FileOrderLess less(parts.front().part.corpus);
  for (auto* list : {&matching.found, &matching.gone}) {
    // The found matches were strung together part by part, and the set had an order of its own, so
    // both lists are sorted again by the same rule.
    std::sort(list->begin(), list->end(),
              [&](const JudgedMatch& a, const JudgedMatch& b) { return less(a.match, b.match); });
  }
  return std::optional<JudgementMatching>{std::move(matching)};
}

}  // namespace quorvel::batch
