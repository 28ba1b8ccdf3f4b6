#include "tools/quorvel-batch/partial_result.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "core/io/file_io.h"
#include "core/base/text.h"

namespace quorvel::batch {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kFormat = "quorvel-batch partial result";
constexpr int kVersion = 1;

// File names are bytes; most are UTF-8, but a corpus from an old system may
// have Latin-1 names. Those are kept exactly, as hex, so that the merged
// table shows the very bytes one run would.
json name_to_json(const std::string& name) {
  if (!find_invalid_utf8(name)) return name;
  std::string hex;
  for (const unsigned char byte : name) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return json{{"bytes", hex}};
}

std::string name_from_json(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  const std::string hex = value.at("bytes").get<std::string>();
  std::string name;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    name.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return name;
}

json to_json(const PartialResult& part) {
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
  return {{"format", kFormat},
          {"version", kVersion},
          {"patterns", std::move(patterns)},
          {"encoding", encoding_text(part.encoding)},
          {"case_sensitive", part.case_sensitive},
          {"shard", {{"index", part.shard.index}, {"count", part.shard.count}}},
          {"total", part.corpus.size()},
          {"corpus", std::move(corpus)},
          {"files", std::move(files)}};
}

// Throws json::exception or std::invalid_argument on anything malformed.
PartialResult from_json(const json& document) {
  if (document.at("format") != kFormat) throw std::invalid_argument("not a partial result");
  if (document.at("version") != kVersion) throw std::invalid_argument("written by another version");
  PartialResult part;
  for (const json& entry : document.at("patterns")) {
    part.patterns.assign(entry.at(0).get<std::string>(), entry.at(1).get<std::vector<std::string>>());
  }
  const std::string encoding = document.at("encoding").get<std::string>();
  if (encoding != "UTF-8" && encoding != "ANSI") throw std::invalid_argument("unknown encoding " + encoding);
  part.encoding = encoding == "ANSI" ? Encoding::ansi : Encoding::utf8;
  part.case_sensitive = document.at("case_sensitive").get<bool>();
  part.shard.index = document.at("shard").at("index").get<std::size_t>();
  part.shard.count = document.at("shard").at("count").get<std::size_t>();
  if (part.shard.count == 0 || part.shard.index >= part.shard.count) throw std::invalid_argument("bad shard");
  for (const json& name : document.at("corpus")) part.corpus.push_back(name_from_json(name));
  if (document.at("total").get<std::size_t>() != part.corpus.size()) {
    throw std::invalid_argument("the file list is not as long as its total says");
  }
  for (const json& entry : document.at("files")) {
    FileCounts file{name_from_json(entry.at("name")), entry.at("words").get<std::uint64_t>(), {}};
    for (const json& count : entry.at("counts")) {
      file.counts.emplace_back(count.at(0).get<std::string>(), count.at(1).get<std::uint64_t>());
    }
    part.files.push_back(std::move(file));
  }
  return part;
}

std::string shard_text(const ShardChoice& shard) {
  return "shard " + std::to_string(shard.index) + " of " + std::to_string(shard.count);
}

// The first reason why part cannot be merged with first, or nullopt.
std::optional<Failure> mismatch(const NamedPart& first, const NamedPart& other) {
  const auto differs = [&](const std::string& what) {
    return Failure{other.path + ": " + what + " differs from that of " + first.path};
  };
  if (!(other.part.patterns == first.part.patterns)) return differs("the pattern set");
  if (other.part.encoding != first.part.encoding) return differs("the encoding");
  if (other.part.case_sensitive != first.part.case_sensitive) return differs("the case choice");
  if (other.part.shard.count != first.part.shard.count) return differs("the number of shards");
  if (other.part.shard.index >= other.part.shard.count) return Failure{other.path + ": no such shard"};
  if (other.part.corpus != first.part.corpus) return differs("the corpus file list");
  return std::nullopt;
}

}  // namespace

PartialResult partial_result_of(const AnalysisState& state, Encoding encoding, bool case_sensitive,
                                ShardChoice shard, std::vector<std::string> corpus) {
  PartialResult part{state.patterns, encoding, case_sensitive, shard, std::move(corpus), {}};
  part.files.reserve(state.results.size());
  for (const auto& [name, counts] : state.results) {
    const auto words = state.word_counts.find(name);
    FileCounts file{name, words == state.word_counts.end() ? 0 : words->second, {}};
    file.counts.assign(counts.begin(), counts.end());
    part.files.push_back(std::move(file));
  }
  return part;
}

std::optional<Failure> write_partial_result(const PartialResult& part, const std::string& path) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return system_failure(errno, temporary);
    out << to_json(part).dump(1) << '\n';
    out.close();
    if (!out) {
      const int error = errno;
      std::remove(temporary.c_str());
      return system_failure(error, temporary);
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    return Failure{error.message() + ": " + path};
  }
  return std::nullopt;
}

Result<PartialResult> read_partial_result(const std::string& path) {
  Result<std::string> content = read_whole_file(path);
  if (!content) return Failure{content.failure()};
  try {
    return from_json(json::parse(content.value()));
  } catch (const std::exception& error) {
    return Failure{path + ": not a partial result of quorvel-batch (" + error.what() + ")"};
  }
}

Result<AnalysisState> merge_partial_results(const std::vector<NamedPart>& parts) {
  if (parts.empty()) return Failure{"no partial results to merge"};
  const NamedPart& first = parts.front();
  std::vector<const NamedPart*> part_of_shard(first.part.shard.count, nullptr);
  std::unordered_map<std::string, std::size_t> position;  // file name -> corpus position
  for (std::size_t i = 0; i < first.part.corpus.size(); ++i) position.emplace(first.part.corpus[i], i);
  std::vector<const FileCounts*> counts_of(first.part.corpus.size(), nullptr);
  std::vector<const NamedPart*> holder_of(first.part.corpus.size(), nullptr);

  for (const NamedPart& named : parts) {
    if (auto failure = mismatch(first, named)) return *failure;
    const NamedPart*& holder = part_of_shard[named.part.shard.index];
    if (holder != nullptr) {
      return Failure{named.path + " and " + holder->path + " are both " + shard_text(named.part.shard)};
    }
    holder = &named;
    for (const FileCounts& file : named.part.files) {
      const auto at = position.find(file.name);
      if (at == position.end()) {
        return Failure{named.path + ": file " + file.name + " is not in the corpus file list"};
      }
      if (holder_of[at->second] != nullptr) {
        return Failure{"file " + file.name + " is in both " + holder_of[at->second]->path + " and " + named.path};
      }
      holder_of[at->second] = &named;
      counts_of[at->second] = &file;
    }
  }
  for (std::size_t shard = 0; shard < part_of_shard.size(); ++shard) {
    if (part_of_shard[shard] == nullptr) {
      return Failure{"the partial result of " + shard_text({shard, part_of_shard.size()}) + " is missing"};
    }
  }

  AnalysisState state;
  state.patterns = first.part.patterns;
  state.results.reserve(counts_of.size());
  for (std::size_t i = 0; i < counts_of.size(); ++i) {
    if (counts_of[i] == nullptr) return Failure{"no partial result holds file " + first.part.corpus[i]};
    const FileCounts& file = *counts_of[i];
    OrderedMap<std::string, std::uint64_t> counts;
    counts.reserve(file.counts.size());
    for (const auto& [label, count] : file.counts) counts.assign(label, count);
    state.results.assign(file.name, std::move(counts));
    state.word_counts[file.name] = file.words;
  }
  return state;
}

}  // namespace quorvel::batch
