// The spans of one expression over one text, through Regex as the search
// uses it; a compile or match failure fails the calling test. And which code
// points the walks over every code point may compare with ICU.
#pragma once

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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

// The dialect's character properties are PCRE2's own tables (Unicode 16 in
// 10.46); the system's ICU, the walks' reference, may know an older Unicode
// (15 in ICU 72). A code point ICU does not assign may be a letter to PCRE2,
// and one assigned later than PCRE2's version unknown to it, so the walks
// compare only what both know; the Unicode 16 table test covers the rest.
inline bool comparable_with_icu(char32_t c) {
  static const int pcre2_unicode_major = [] {
    char version[32] = {};
    pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, version);
    return std::atoi(version);
  }();
  if (u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED) return false;
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  return age[0] <= pcre2_unicode_major;
}

}  // namespace quorvel::testing
