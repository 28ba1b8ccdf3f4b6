// The spans of one expression over one text, through Regex as the search
// uses it; a compile or match failure fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"

namespace quorvel::testing {

inline SpanList spans_of(std::string_view expression, std::string_view text, bool case_sensitive = true) {
  Result<Regex> regex = Regex::compile(expression, case_sensitive);
  EXPECT_TRUE(regex) << expression << ": " << (regex ? "" : regex.failure());
  if (!regex) return {};
  SpanList spans;
  const std::optional<Failure> failure = find_all(regex.value(), text, spans);
  EXPECT_FALSE(failure) << expression << ": " << failure->description;
  return spans;
}

}  // namespace quorvel::testing
