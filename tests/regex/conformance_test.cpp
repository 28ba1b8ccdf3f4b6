// Runs every case of the shared conformance file through Regex::compile and
// find_all. Core cases must all pass; extended ones are reported only.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/regex_engine.h"

namespace quorvel {
namespace {

struct ConformanceCase {
  std::string id;
  std::string pattern;
  std::string text;
  bool case_sensitive = false;
  bool core = true;
  bool expect_invalid = false;
  SpanList expected_spans;
};

std::vector<ConformanceCase> load_cases() {
  const std::string path = std::string(QUORVEL_SHARED_DIR) + "/conformance/regex-cases.jsonl";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::vector<ConformanceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const nlohmann::json json = nlohmann::json::parse(line);
    ConformanceCase c;
    c.id = json.at("id").get<std::string>();
    c.pattern = json.at("pattern").get<std::string>();
    c.text = json.at("text").get<std::string>();
    c.case_sensitive = json.at("case_sensitive").get<bool>();
    c.core = json.at("tier").get<std::string>() == "core";
    const nlohmann::json& expect = json.at("expect");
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
  SpanList spans;
  if (const std::optional<Failure> failure = regex.value().find_all(c.text, spans)) {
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
  int core_total = 0, core_passed = 0, extended_total = 0, extended_passed = 0;
  for (const ConformanceCase& c : cases) {
    const std::string problem = disagreement(c);
    if (c.core) {
      ++core_total;
      core_passed += problem.empty();
      EXPECT_TRUE(problem.empty()) << c.id << " pattern '" << c.pattern << "': " << problem;
    } else {
      ++extended_total;
      extended_passed += problem.empty();
      if (!problem.empty()) std::cout << "[extended] " << c.id << " pattern '" << c.pattern << "': " << problem << '\n';
    }
  }
  std::cout << "core: " << core_passed << "/" << core_total << " passed; extended: " << extended_passed
            << "/" << extended_total << " passed\n";
}

}  // namespace
}  // namespace quorvel
