// Runs every case of the conformance file kept with the tests through
// Regex::compile and find_all. Core cases must all pass; the other tiers are
// reported with their reasons. A second test keeps that copy identical to
// the shared file beside the project, where there is one.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"

namespace quorvel {
namespace {

// Each non-empty JSON line becomes one of these structs, and disagreement turns it into a string:
// empty on success, otherwise what came out against what was expected. The first test tallies
// those strings by tier, and a disagreement fails it only in the tier "core". The second test
// parses nothing and compares raw bytes from two directories fixed at build time by macros.
struct ConformanceCase {
  std::string id;
  std::string pattern;
  std::string text;
  bool case_sensitive = false;
  std::string tier;
  bool expect_invalid = false;
  // Start and end in code points, end exclusive; stays empty when expect_invalid is set.
  SpanList expected_spans;
};

const std::string kCopyDir = QUORVEL_CONFORMANCE_DIR;
const std::string kSharedDir = std::string(QUORVEL_SHARED_DIR) + "/conformance";

std::vector<ConformanceCase> load_cases() {
  const std::string path = kCopyDir + "/regex-cases.jsonl";
  std::ifstream in(path);
  // ASSERT_TRUE would not compile in a function that returns a value, so an unopened file yields
  // an empty list, which the caller's own assertion catches.
  EXPECT_TRUE(in) << "cannot open " << path;
  std::vector<ConformanceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // Malformed JSON or a missing key throws and ends the test, so a broken line cannot drop out
    // of the tally unnoticed.
    const nlohmann::json json = nlohmann::json::parse(line);
    ConformanceCase c;
    c.id = json.at("id").get<std::string>();
    c.pattern = json.at("pattern").get<std::string>();
    c.text = json.at("text").get<std::string>();
    c.case_sensitive = json.at("case_sensitive").get<bool>();
    c.tier = json.at("tier").get<std::string>();
    const nlohmann::json& expect = json.at("expect");
    // Only the key's presence counts; without it, "spans" is required.
    c.expect_invalid = expect.contains("invalid");
    if (!c.expect_invalid) {
      for (const auto& span : expect.at("spans")) {
        c.expected_spans.push_back({span.at(0).get<std::uint32_t>(), span.at(1).get<std::uint32_t>()});
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// Spans {0, 2} and {3, 5} give "[[0, 2], [3, 5]]"; no spans give "[]".
std::string describe(const SpanList& spans) {
  std::ostringstream out;
  out << '[';
  for (std::size_t i = 0; i < spans.size(); ++i) {
    out << (i ? ", " : "") << '[' << spans[i].start << ", " << spans[i].end << ']';
  }
  out << ']';
  return out.str();
}

// What the engine made of a case, in the words of the expectation; empty
// when it agrees.
std::string disagreement(const ConformanceCase& c) {
  Result<Regex> regex = Regex::compile(c.pattern, c.case_sensitive);
  if (!regex) {
    if (c.expect_invalid) return "";
    return "got invalid (" + regex.failure() + "), expected " + describe(c.expected_spans);
  }
  if (c.expect_invalid) return "got valid, expected invalid";
  // Must start empty, because find_all appends.
  SpanList spans;
  if (const std::optional<Failure> failure = find_all(regex.value(), c.text, spans)) {
    return "got match failure (" + failure->description + ")";
  }
  if (spans != c.expected_spans) {
    return "got " + describe(spans) + ", expected " + describe(c.expected_spans);
  }
  return "";
}

TEST(RegexConformance, EveryCoreCasePassesAndExtendedCountIsReported) {
  const std::vector<ConformanceCase> cases = load_cases();
  ASSERT_FALSE(cases.empty());
  std::map<std::string, std::pair<int, int>> passed_and_total;  // by tier
  for (const ConformanceCase& c : cases) {
    const std::string problem = disagreement(c);
    // A tier's first case creates its pair as {0, 0}; the bindings refer into the map, so the
    // increments stay there.
    auto& [passed, total] = passed_and_total[c.tier];
    ++total;
    passed += problem.empty();
    if (c.tier == "core") {
      EXPECT_TRUE(problem.empty()) << c.id << " pattern '" << c.pattern << "': " << problem;
    } else if (!problem.empty()) {
      std::cout << "[" << c.tier << "] " << c.id << " pattern '" << c.pattern << "': " << problem << '\n';
    }
  }
  for (const auto& [tier, counts] : passed_and_total) {
    std::cout << tier << ": " << counts.first << "/" << counts.second << " passed\n";
  }
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that is missing and one that is empty both come back as an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(RegexConformance, CopyIsIdenticalToTheSharedFiles) {
  if (!std::filesystem::exists(kSharedDir)) {
    GTEST_SKIP() << "no shared conformance files at " << kSharedDir << " to compare the copy with";
  }
  const std::string name = "regex-cases.jsonl";
  const std::string copy = file_bytes(kCopyDir + "/" + name);
  // Without this, two unreadable files would compare equal and pass.
  ASSERT_FALSE(copy.empty()) << name;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files whole.
  EXPECT_TRUE(copy == file_bytes(kSharedDir + "/" + name))
      << kCopyDir << "/" << name << " differs from " << kSharedDir << "/" << name
      << "; copy the shared file over it";
}

}  // namespace
}  // namespace quorvel
