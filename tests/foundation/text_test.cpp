/*
 * Pins down the text helpers and the ordered map that other code builds on: which code points are
 * whitespace, how trimming treats them, where invalid UTF-8 is reported, and how the map keeps
 * order. The last test makes copies throw during an insertion and then uses the same map again, to
 * show that nothing of the failed key remains.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/ordered_map.h"
#include "core/base/text.h"

namespace quorvel {
namespace {

TEST(Whitespace, IsExactlyTheProgramsSet) {
  const char32_t members[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0, 0x1680,
                              0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The cast is needed because C++20 deletes stream output of char32_t to a narrow stream.
  for (char32_t c : members) EXPECT_TRUE(is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
  // Near misses that other definitions of whitespace disagree on.
  const char32_t others[] = {0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x180E, 0x200B, 0x2027, 0x202A, 0xFEFF, 0x3001};
  for (char32_t c : others) EXPECT_FALSE(is_whitespace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Whitespace, TrimRemovesMultiByteWhitespaceButNotOtherInvisibles) {
  EXPECT_EQ(trim_whitespace("\u3000\u00A0 a b\t\u2028"), "a b");
  EXPECT_EQ(trim_whitespace("\uFEFFa\u200B"), "\uFEFFa\u200B");
  EXPECT_EQ(trim_whitespace(" \u2003 "), "");
  EXPECT_EQ(trim_whitespace(""), "");
}

TEST(Utf8, FindsTheFirstInvalidByte) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> offset;
  };
  // The offset is that of the first byte of the broken sequence, not of the byte where decoding
  // fails: "abc\xE2\x82" gives 3. The last literal is split because "a" is a hex digit and would
  // otherwise extend the escape.
  const Case cases[] = {
      {"plain", std::nullopt},
      {"\xC3\xA9\xF0\x9F\x98\x80", std::nullopt},  // é 😀
      {"ab\xFF", 2},
      {"a\xC0\xAF", 1},          // overlong "/"
      {"a\xED\xA0\x80", 1},      // surrogate
      {"\xF4\x90\x80\x80", 0},   // above U+10FFFF
      {"abc\xE2\x82", 3},        // truncated at the end
      {"\xE2\x82" "a", 0},       // truncated before ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(find_invalid_utf8(c.bytes), c.offset) << c.bytes;
}

TEST(OrderedMapTest, ReassignmentKeepsFirstPosition) {
  OrderedMap<std::string, int> map;
  map.assign("b", 1);
  map.assign("a", 2);
  map.assign("b", 3);
  ASSERT_EQ(map.keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(*map.find("b"), 3);
  EXPECT_EQ(map.position("a"), 1u);
  EXPECT_EQ(map.find("c"), nullptr);
}

// A value whose copy fails on demand, as an allocation can while a map grows.
struct FragileValue {
  bool fails_to_copy = false;
  FragileValue() = default;
  explicit FragileValue(bool fails) : fails_to_copy(fails) {}
  // Declaring a copy constructor suppresses the implicit move constructor, so a growing container
  // has to copy its elements and can hit this throw.
  FragileValue(const FragileValue& other) : fails_to_copy(other.fails_to_copy) {
    if (fails_to_copy) throw std::runtime_error("copy failed");
  }
  FragileValue& operator=(const FragileValue&) = default;
};

TEST(OrderedMapTest, AFailedInsertionLeavesTheMapAsItWas) {
  struct Case {
    const char* name;
    void (*insert)(OrderedMap<std::string, FragileValue>&);
  };
  const Case cases[] = {
      {"assign", [](OrderedMap<std::string, FragileValue>& map) { map.assign("b", FragileValue(true)); }},
      {"operator[]",
       [](OrderedMap<std::string, FragileValue>& map) {
         // Growing the entries copies the one already there, which now fails.
         map.find("a")->fails_to_copy = true;
         map["b"];
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedMap<std::string, FragileValue> map;
    map.assign("a", FragileValue(false));
    EXPECT_THROW(c.insert(map), std::runtime_error);
    EXPECT_FALSE(map.contains("b"));
    EXPECT_EQ(map.find("b"), nullptr);
    EXPECT_EQ(map.size(), 1u);
    // An absent key's position equals the size, here 1.
    EXPECT_EQ(map.position("b"), 1u);
    // Without this reset, growing the map would copy "a" and throw again. The retry then shows
    // that "b" can still be inserted normally, in second place.
    map.find("a")->fails_to_copy = false;
    map.assign("b", FragileValue(false));
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"a", "b"}));
  }
}

}  // namespace
}  // namespace quorvel
