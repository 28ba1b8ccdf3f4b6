// Where tokens begin and end, and what their types are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/tokens.h"

namespace quorvel {
namespace {

// Checks where the scanner cuts text into tokens and how a token becomes its type. The scanner is
// drained until it returns nothing, and each span is cut from the text by byte offsets, so a wrong
// boundary shows up as a wrong string. Spans themselves and the case mapping are then tested
// directly. Scanning and folding are separate steps: the scanner leaves case alone, and token_type
// works on a token already cut.
std::vector<std::string> tokens_of(std::string_view text) {
  std::vector<std::string> tokens;
  TokenScanner scanner(text);
  while (const auto token = scanner.next()) tokens.emplace_back(text.substr(token->begin, token->end - token->begin));
  return tokens;
}

using Tokens = std::vector<std::string>;

// A joiner counts only when it is single and has a word character right after it: "a'-b" splits,
// and so does "a'" followed by a combining mark. A mark extends a token but cannot start one.
// U+02BC stays inside its token because Unicode classes it as a letter, unlike the quote U+2018.
TEST(Tokens, AreRunsOfWordCharactersJoinedBySingleApostrophesAndHyphens) {
  const struct {
    const char* what;
    const char* text;
    Tokens tokens;
  } cases[] = {
      {"joined", "don't stop well-known mother-in-law rock'n'roll", {"don't", "stop", "well-known", "mother-in-law", "rock'n'roll"}},
      {"right single quotation mark", "l\u2019\u00E9t\u00E9 and l'\u00E9t\u00E9", {"l\u2019\u00E9t\u00E9", "and", "l'\u00E9t\u00E9"}},
      {"at a token's edges", "'tis -rock- 'n' ends'", {"tis", "rock", "n", "ends"}},
      {"doubled", "don''t well--known a'-b a-'b", {"don", "t", "well", "known", "a", "b", "a", "b"}},
      {"alone", "' - \u2019 '' --", {}},
      {"other quotes and dashes separate", "a\u2018b a\u2010b a\u2013b a\u02BCb", {"a", "b", "a", "b", "a", "b", "a\u02BCb"}},
      {"at the text's end", "rock'", {"rock"}},
      {"combining marks after a letter", "e\u0301te\u0301 x\u0301\u0302y", {"e\u0301te\u0301", "x\u0301\u0302y"}},
      {"combining marks alone", "\u0301abc \u0301 a'\u0301b", {"abc", "a", "b"}},
      {"a joiner after a mark", "cafe\u0301's", {"cafe\u0301's"}},
      {"digits", "3.14 1,000 2nd 42", {"3", "14", "1", "000", "2nd", "42"}},
      {"other numbers", "\u216B \u00BD x\u00B2", {"\u216B", "\u00BD", "x\u00B2"}},
      {"underscores", "__init__ snake_case _ a_-b", {"__init__", "snake_case", "_", "a_-b"}},
      {"CJK runs, CJK punctuation", "\u5317\u4EAC\u5927\u5B66\u3002\u4E1C\u4EAC", {"\u5317\u4EAC\u5927\u5B66", "\u4E1C\u4EAC"}},
      {"symbols and spaces separate", "a+b a\U0001F600b a\u00A0b a\tb\nc", {"a", "b", "a", "b", "a", "b", "a", "b", "c"}},
      {"supplementary letters", "\U00010400\U00010428 \U0001D400", {"\U00010400\U00010428", "\U0001D400"}},
      {"Unicode 16 letters and digits", "\u1C89\u1C8A \U00010D40\U00010D41", {"\u1C89\u1C8A", "\U00010D40\U00010D41"}},
      {"a Unicode 16 letter beyond the first plane", "a\U00010D50b", {"a\U00010D50b"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.what;
}

TEST(Tokens, SpansAreByteOffsetsIntoTheText) {
  const std::string text = "\u00E9t\u00E9, l\u2019an";
  TokenScanner scanner(text);
  EXPECT_EQ(scanner.next(), (TokenSpan{0, 5}));
  // The quotation mark takes three bytes: 7 + 1 + 3 + 2 = 13.
  EXPECT_EQ(scanner.next(), (TokenSpan{7, 13}));
  EXPECT_EQ(scanner.next(), std::nullopt);
  // A finished scanner stays finished when asked again.
  EXPECT_EQ(scanner.next(), std::nullopt);
}

// The mapping is one code point to one, whatever its neighbours, so a capital sigma at a word's
// end gets the ordinary small sigma. The byte length may still change: U+1E9E takes three bytes
// and its lowercase two, so a folded type cannot be assumed to fit the token's span.
TEST(Tokens, TypesAreTheSimpleLowercaseOrTheTokenAsWritten) {
  const struct {
    const char* token;
    const char* folded;
  } cases[] = {
      {"The", "the"},
      {"\u0130stanbul", "istanbul"},                    // U+0130 becomes "i", without a dot above
      {"\u03A3\u039F\u03A6\u039F\u03A3", "\u03C3\u03BF\u03C6\u03BF\u03C3"},  // no final sigma
      {"Stra\u00DFe", "stra\u00DFe"},
      {"\u1E9E", "\u00DF"},                             // capital sharp s
      {"\u01C5", "\u01C6"},                             // a titlecase digraph
      {"\u216B", "\u217B"},                             // a Roman numeral
      {"DON\u2019T", "don\u2019t"},
      {"E\u0301TE\u0301", "e\u0301te\u0301"},
      {"\U00010400", "\U00010428"},                     // Deseret
      {"\u1C89", "\u1C8A"},                             // Unicode 16
      {"\U00010D50", "\U00010D70"},                     // Unicode 16, beyond the first plane
      {"\u5317\u4EAC_42", "\u5317\u4EAC_42"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(token_type(c.token, TypeCase::folded), c.folded) << c.token;
    // As written, the type must equal the token byte for byte.
    EXPECT_EQ(token_type(c.token, TypeCase::as_written), c.token) << c.token;
  }
}

}  // namespace
}  // namespace quorvel
