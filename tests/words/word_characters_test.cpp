// The tokens' character classes and lowercase over every code point, against
// the PCRE2 the dialect matches with (its \w is letters, numbers and "_")
// and ICU's case mappings; the Unicode 16 case pairs that ICU 72 does not
// know, from the Unicode 16.0 character database.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <memory>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/base/text.h"
#include "core/base/word_characters.h"

namespace quorvel {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whether one code point alone matches an expression, by PCRE2 itself.
class Pcre2Class {
 public:
  explicit Pcre2Class(const std::string& expression) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED, &error, &offset, nullptr));
    if (code_) data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }
  bool compiled() const { return code_ != nullptr; }
  bool holds(char32_t c) const {
    std::string subject;
    append_utf8(subject, c);
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data_.get(),
                       nullptr) >= 0;
  }

 private:
  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct DataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, DataFree> data_;
};

int pcre2_unicode_major() {
  char version[32] = {};
  pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, version);
  return std::atoi(version);
}

// A PCRE2 of another Unicode version (the system's, without the JIT) can
// only be compared on the code points both versions know the same.
bool comparable(char32_t c, int pcre2_major, int table_major) {
  if (pcre2_major == table_major) return true;
  if (u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED) return false;
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  return age[0] <= std::min(pcre2_major, table_major);
}

TEST(WordCharacters, ClassesAreTheDialectsWordSetAndMarksOverEveryCodePoint) {
  const Pcre2Class word("[\\p{L}\\p{N}_]");
  const Pcre2Class mark("\\p{M}");
  ASSERT_TRUE(word.compiled() && mark.compiled());
  const int pcre2_major = pcre2_unicode_major();
  const int table_major = std::atoi(word_characters_unicode_version());
  int mismatches = 0;
  for (char32_t c = 0; c <= kLastCodePoint && mismatches < 10; ++c) {
    if (is_surrogate(c) || !comparable(c, pcre2_major, table_major)) continue;
    const CharacterClass expected = word.holds(c)   ? CharacterClass::word
                                    : mark.holds(c) ? CharacterClass::mark
                                                    : CharacterClass::other;
    if (character_class(c) != expected) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " is in class "
                    << static_cast<int>(character_class(c)) << ", PCRE2 says " << static_cast<int>(expected);
    }
  }
}

TEST(WordCharacters, TheTablesFollowUnicode16) { EXPECT_STREQ(word_characters_unicode_version(), "16.0.0"); }

// Case pairs that Unicode 16 added (UnicodeData.txt 16.0, field 13):
// U+1C89 CYRILLIC CAPITAL LETTER TJE, U+A7CB LATIN CAPITAL LETTER RAMS HORN
// (of U+0264), U+A7CC S WITH DIAGONAL STROKE, U+A7DA LAMBDA, U+A7DC LAMBDA
// WITH STROKE (of U+019B), and GARAY CAPITAL LETTERS U+10D50..U+10D65.
struct NewCasePair {
  char32_t first, last;
  char32_t first_lowercase;
};
constexpr NewCasePair kUnicode16CasePairs[] = {
    {0x1C89, 0x1C89, 0x1C8A}, {0xA7CB, 0xA7CB, 0x0264}, {0xA7CC, 0xA7CC, 0xA7CD},
    {0xA7DA, 0xA7DA, 0xA7DB}, {0xA7DC, 0xA7DC, 0x019B}, {0x10D50, 0x10D65, 0x10D70},
};

TEST(WordCharacters, LowercaseIsTheSimpleMappingOverEveryCodePoint) {
  int mismatches = 0;
  for (char32_t c = 0; c <= kLastCodePoint && mismatches < 10; ++c) {
    if (is_surrogate(c)) continue;
    char32_t expected = c;
    if (u_charType(static_cast<UChar32>(c)) != U_UNASSIGNED) {
      expected = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    } else {
      for (const NewCasePair& pair : kUnicode16CasePairs) {
        if (c >= pair.first && c <= pair.last) expected = pair.first_lowercase + (c - pair.first);
      }
    }
    if (simple_lowercase(c) != expected) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " lowercases to U+"
                    << static_cast<unsigned>(simple_lowercase(c)) << ", expected U+" << static_cast<unsigned>(expected);
    }
  }
}

}  // namespace
}  // namespace quorvel
