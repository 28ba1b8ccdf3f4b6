// The one-pass prefilter: Vectorscan's superset promise checked over every
// code point where this program relies on it, and the searcher's spans with
// the prefilter's candidates against the plain search's on hand-made cases.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/regex/match_search.h"
#include "core/regex/prefilter.h"
#include "core/regex/regex_engine.h"
#include "core/search/corpus_search.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

struct Both {
  SpanList plain;
  SpanList prefiltered;
  bool served = false;
  std::optional<MatchEndCandidates> candidates;
};

// The spans of expression over text with the prefilter and without.
Both search_both_ways(const std::string& expression, bool case_sensitive, const std::string& text) {
  Both both;
  const Result<Regex> regex = Regex::compile(expression, case_sensitive);
  EXPECT_TRUE(regex) << expression;
  if (!regex) return both;
  EXPECT_FALSE(find_all(regex.value(), text, both.plain)) << expression;
  const Prefilter prefilter = Prefilter::build({expression}, case_sensitive);
  both.served = prefilter.serves(0);
  both.candidates = prefilter.scan(text).front();
  SpanCollector collector(both.prefiltered);
  TextSearchOptions options;
  if (both.candidates) options.candidates = &*both.candidates;
  EXPECT_FALSE(search_text(regex.value(), text, collector, options).failure) << expression;
  return both;
}

// Byte offsets where the plain search's matches end.
std::set<std::uint32_t> match_ends(const Regex& regex, const std::string& text) {
  SpanList spans;
  EXPECT_FALSE(find_all(regex, text, spans));
  std::vector<std::uint32_t> byte_at;  // by code point
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      byte_at.push_back(static_cast<std::uint32_t>(at));
    }
  }
  std::set<std::uint32_t> ends;
  for (const MatchSpan& span : spans) ends.insert(byte_at[span.end]);
  return ends;
}

// Every expression the prefilter serves must have a candidate wherever one
// of its matches ends: the promise the exactness rests on.
void expect_candidates_cover_matches(const std::vector<std::string>& expressions, bool case_sensitive,
                                     const std::string& text, std::size_t least_served) {
  const std::vector<std::string_view> views(expressions.begin(), expressions.end());
  const Prefilter prefilter = Prefilter::build(views, case_sensitive);
  EXPECT_GE(prefilter.served_count(), least_served);
  const std::vector<std::optional<MatchEndCandidates>> found = prefilter.scan(text, Prefilter::Crowding::keep);
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    if (!prefilter.serves(i)) continue;
    ASSERT_TRUE(found[i]) << expressions[i];
    const std::set<std::uint32_t> candidates(found[i]->ends.begin(), found[i]->ends.end());
    const Result<Regex> regex = Regex::compile(expressions[i], case_sensitive);
    ASSERT_TRUE(regex);
    for (const std::uint32_t end : match_ends(regex.value(), text)) {
      EXPECT_TRUE(candidates.count(end)) << expressions[i] << " ends at byte " << end << " without a candidate";
    }
  }
}

bool is_cased(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  return u_tolower(code_point) != code_point || u_toupper(code_point) != code_point ||
         u_foldCase(code_point, U_FOLD_CASE_DEFAULT) != code_point;
}

// Vectorscan's case pairs are Unicode 7.0's, the dialect's Unicode 16's:
// every cased character the prefilter knows, as a caseless literal, must
// find each of its equals in a text of every such character. (Cyrillic в
// has equalled the rounded ᲀ only since Unicode 9: the prefilter keeps out
// an expression naming ᲀ and a text holding it.)
TEST(PrefilterPromise, CaselessLiteralsFindEveryEqualTheDialectKnows) {
  std::vector<std::string> literals;
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || !is_cased(c) || !Prefilter::knows(c)) continue;
    std::string literal;
    append_utf8(literal, c);
    literals.push_back(literal);
    text += literal + "\n";
  }
  ASSERT_GT(literals.size(), 2000u);
  // A set is served up to a thousand expressions.
  for (std::size_t first = 0; first < literals.size(); first += 1000) {
    const std::vector<std::string> part(literals.begin() + static_cast<std::ptrdiff_t>(first),
                                        literals.begin() + static_cast<std::ptrdiff_t>(std::min(first + 1000, literals.size())));
    expect_candidates_cover_matches(part, false, text, part.size() - 10);
  }
}

// Letters, numbers and the word boundary: Vectorscan's tables are older,
// so the text is every code point the prefilter knows, one per line.
TEST(PrefilterPromise, WordAndDigitSetsAgreeOverEveryKnownCodePoint) {
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == '\n' || !Prefilter::knows(c)) continue;
    append_utf8(text, c);
    text += '\n';
  }
  const std::vector<std::string> expressions = {"\\w", "\\W", "\\d", "\\D", "[^\\W\\d]", "\\b\\w", "\\w\\b\\n",
                                                "\\B.", "[\\w-]", "\\s\\S"};
  for (const bool case_sensitive : {false, true}) {
    // Case folded, the negated sets (\W, \D) go the plain way.
    expect_candidates_cover_matches(expressions, case_sensitive, text,
                                    case_sensitive ? expressions.size() : expressions.size() - 2);
  }
}

// What the prefilter serves, and that a served expression gives the plain
// search's spans: case folding beyond ASCII, matches side by side,
// candidates close together, look-behinds and word boundaries that look
// before a candidate's window, look-aheads beyond a match.
TEST(PrefilterSearch, GivesThePlainSearchsSpans) {
  struct Case {
    const char* expression;
    bool case_sensitive;
    std::string text;
    bool served;
  };
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += std::string(static_cast<std::size_t>(i % 13) * 7, 'a') + "? b! ";
  // Vectorscan gets the text in pieces of 254 bytes; a round here is 10
  // (é takes two), so matches, and é itself, straddle the boundaries.
  std::string straddling;
  for (int i = 0; i < 300; ++i) straddling += "abc xyzé ";
  const Case cases[] = {
      {"\\bstraße\\b", false, "STRASSE Straße STRAẞE straßen straße", true},
      {"σοφία", false, "ΣΟΦΊΑ σοφία ΣΟΦΙΑ σοφίας", true},
      {"ς\\b", false, "Σ σ ς ΟΔΟΣ", true},
      {"\\bk\\w{0,3}", false, "K k \u212A \u212Aing king", true},
      {"s\\b", false, "ſ S s iſ is", true},
      {"\\bist\\b", false, "İST ıst Ist ist İst", true},
      {"ϑ", false, "θ Θ ϑ ϴ", true},
      {"ab", true, "ababab", true},
      {"aa", true, "aaaaa", true},
      {"[^.!?\\n]{1,20}\\?", true, long_text, true},
      {"\\w{2,5}!", false, long_text, true},
      {"(?<=not )\\w{1,10}", false, "I do not know; NOT now, knot this", true},
      {"(?<![\\w-])no\\b", false, "no nothing piano no. NO non-no", true},
      {"\\bthe(?= end)", false, "the end, the other, THE end", true},
      {"(?m)end$", true, "the end\nend end", true},
      {"end\\Z", true, "end\nend", false},  // anchored to the end: PCRE2 goes there at once
      {"\\bzebra\\b", false, "no such animal", true},
      {"x*", true, "axxb", false},              // matches the empty string
      {"(\\w)\\1", false, "aa bb cd", false},   // a back-reference
      {"\\w+ing", false, "sing a song", true},       // no bound on the width, but no space in a match
      {"\\b\\w+(?:tion|ness)s?\\b", false, "nation\nthe national kindness, notions", true},
      {"[a-z ]+x", true, "ab x\ncd x\nx", true},       // no line feed in a match
      {".+?x", true, "a x b x\nyx", true},
      {"(?<=a )\\w+", true, "a b\na c", true},         // a look-behind is read as if matched
      {"\\b(?:is|was)\\s+\\w+ing\\b", false, "It is raining, was it? Is\nsinging. is, going", true},  // no . , ?
      {"\\b\\w+[^.!?\\n]*\\?", true, "Why not? It is so. Who knows\nwhy? Nobody!", true},
      {"\\S+\\s\\w+ing", false, "a sing a song", false},  // no bound, and any separator in a match
      {"[^x]+ing", false, "sing", false},               // a negated class without a separator
      {"(?s).+x", true, "a\nx", false},
      {"c xyzé", true, straddling, true},
      {"\\w+z", true, straddling, true},
      {"[a-z ]{3,9}é", false, straddling, true},
      // Vectorscan's two-byte skip loop aborted the program when handed
      // more than 254 bytes at once.
      {"t\\W{0,8}ss", true, std::string(2000, 'a') + "t, ss at ss", true},
      {"\u1C80", false, "\u0412 \u0432 \u1C80", false},  // a letter Vectorscan's case tables do not know
      // Atomic groups and negated classes under case folding once lost
      // ends, by where the text lay (see below).
      {"(?>s)|.a", false, "the prison, and so", true},
      {"a[^w\\sλ]b", false, "xca-b", true},
      {"a([^\\w\\sλ])b", true, "a-b a b aλb a.b", true},
      {"\\b\\w++s\\b", false, "cats and dogs's", true},
      // A group's s among other options lets its dot take a line end: the
      // line feed bounds no start.
      {"(?>(?si:.)\\w)", false, "\na", true},
      {"(?is:.)x", true, "\nx", true},
  };
  for (const Case& c : cases) {
    const Both both = search_both_ways(c.expression, c.case_sensitive, c.text);
    EXPECT_EQ(both.served, c.served) << c.expression;
    EXPECT_EQ(both.candidates.has_value(), c.served) << c.expression;
    EXPECT_EQ(both.prefiltered, both.plain) << c.expression << " in " << c.text;
  }
}

// Vectorscan's wider scanners lost ends near a text's end, depending on
// where the text lay against a 64-byte boundary and how far the match was
// from its end: each expression here lost one. The text, cut short by up to
// 47 bytes, is searched at every offset of a buffer.
TEST(PrefilterSearch, GivesThePlainSearchsSpansWhereverTheTextLies) {
  struct Case {
    const char* expression;
    bool case_sensitive;
  };
  const Case cases[] = {{"b..", true},  {".e?g", true},    {"ds{,2}", true},
                        {"g.", false},  {".Y", false},     {"Is?", true},
                        {"d\\s", true}, {"d\\w|a", false}, {"[^.!?\\n]{1,40}\\?", true}};
  // A long stretch without the expressions' letters, where Vectorscan's
  // scanners skip ahead fastest, then the matches.
  const std::string text = std::string(100, '-') + "\n  2 Then came the kings: Is a big dog by the gate? Yes, indeed ";
  constexpr std::size_t kBoundary = 64;
  std::vector<char> buffer(text.size() + 2 * kBoundary);
  const auto aligned = reinterpret_cast<std::uintptr_t>(buffer.data()) % kBoundary;
  for (const Case& c : cases) {
    const Result<Regex> regex = Regex::compile(c.expression, c.case_sensitive);
    ASSERT_TRUE(regex) << c.expression;
    const Prefilter prefilter = Prefilter::build({c.expression}, c.case_sensitive);
    ASSERT_TRUE(prefilter.serves(0)) << c.expression;
    int differing = 0;
    for (std::size_t cut = 0; cut < 48; ++cut) {
      const std::string_view tail = std::string_view(text).substr(0, text.size() - cut);
      SpanList plain;
      ASSERT_FALSE(find_all(regex.value(), tail, plain));
      for (std::size_t offset = 0; offset < kBoundary; ++offset) {
        char* at = buffer.data() + (kBoundary - aligned) + offset;
        std::copy(tail.begin(), tail.end(), at);
        const std::string_view placed(at, tail.size());
        const std::optional<MatchEndCandidates> candidates = prefilter.scan(placed, Prefilter::Crowding::keep).front();
        ASSERT_TRUE(candidates) << c.expression;
        SpanList prefiltered;
        SpanCollector collector(prefiltered);
        TextSearchOptions options;
        options.candidates = &*candidates;
        EXPECT_FALSE(search_text(regex.value(), placed, collector, options).failure);
        if (prefiltered != plain && ++differing <= 3) {
          ADD_FAILURE() << c.expression << " differs in the text cut at " << cut << ", placed at offset " << offset;
        }
      }
    }
    EXPECT_EQ(differing, 0) << c.expression;
  }
}

// A text with a letter newer than Vectorscan's tables is left to the plain
// search whole; one where an expression has no candidate skips it.
TEST(PrefilterSearch, TextsItCannotJudgeGoThePlainWay) {
  const Prefilter prefilter = Prefilter::build({"\\w{1,3}x", "zebra"}, false);
  ASSERT_TRUE(prefilter.serves(0));
  ASSERT_TRUE(prefilter.serves(1));
  const std::string known = "abx cdx";
  const std::vector<std::optional<MatchEndCandidates>> found = prefilter.scan(known);
  ASSERT_TRUE(found[0] && found[1]);
  EXPECT_EQ(found[0]->ends, (std::vector<std::uint32_t>{3, 7}));
  EXPECT_TRUE(found[1]->ends.empty());
  // U+1C80, Cyrillic rounded ve, came with Unicode 9.
  const std::vector<std::optional<MatchEndCandidates>> unknown = prefilter.scan("ab\u1C80x cdx");
  EXPECT_FALSE(unknown[0]);
  EXPECT_FALSE(unknown[1]);
}

// Vectorscan's compile time grows with the set: past a thousand served
// expressions the rest go the plain way.
TEST(PrefilterSearch, ALargeSetIsServedUpToAThousandExpressions) {
  std::vector<std::string> expressions;
  for (int i = 0; i < 1200; ++i) expressions.push_back("w" + std::to_string(i) + "x");
  const std::vector<std::string_view> views(expressions.begin(), expressions.end());
  const Prefilter prefilter = Prefilter::build(views, true);
  EXPECT_EQ(prefilter.served_count(), 1000u);
  EXPECT_TRUE(prefilter.serves(999));
  EXPECT_FALSE(prefilter.serves(1000));
  const std::vector<std::optional<MatchEndCandidates>> found = prefilter.scan("a w999x w1000x");
  ASSERT_TRUE(found[999]);
  EXPECT_EQ(found[999]->ends, (std::vector<std::uint32_t>{7}));
  EXPECT_FALSE(found[1000]);
}

// Candidates every few bytes cost more than the plain walk.
TEST(PrefilterSearch, CrowdedCandidatesGoThePlainWay) {
  const Prefilter prefilter = Prefilter::build({"\\ba\\b", "\\bqq\\b"}, false);
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "a b ";
  const std::vector<std::optional<MatchEndCandidates>> found = prefilter.scan(text);
  EXPECT_FALSE(found[0]);
  ASSERT_TRUE(found[1]);
  EXPECT_TRUE(found[1]->ends.empty());
}

class KeepingEvents final : public SearchEvents {
 public:
  void post(SearchNotice notice) override {
    if (auto* file = std::get_if<FileFinishedNotice>(&notice)) files.push_back(file->file);
    if (const auto* end = std::get_if<SearchEnd>(&notice)) completed = end->kind == SearchEnd::Kind::completed;
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string&) override {}
  std::vector<std::shared_ptr<const FileSearchResult>> files;
  bool completed = false;
};

// The whole search, with the prefilter and without: the same spans for
// every label and file, whether the prefilter serves a label's expressions,
// some of them or none, and in a file it must leave to the plain search.
TEST(PrefilterSearch, TheCorpusSearchGivesTheSameSpansEitherWay) {
  testing::TempDir dir;
  std::string prose;
  for (int i = 0; i < 400; ++i) {
    prose += "It was not so. Nobody knew why; the end came, and THE END! Why? Straße, STRASSE, \u212Aelvin. ";
  }
  SearchRequest request;
  request.pattern_set = {{"NEGATION", {"\\bnot\\b", "\\bno\\w{0,4}"}},
                         {"QUESTION", {"[^.!?\\n]{1,40}\\?"}},
                         {"MIXED", {"\\bthe\\b", "\\w+ing", "(\\w)\\1"}},
                         {"FOLDED", {"stra(?:ß|ss)e", "k\\w{2,5}"}}};
  request.corpus = {{"plain.txt", dir.write("plain.txt", prose)},
                    {"newer.txt", dir.write("newer.txt", prose + "\u1C80")}};  // a letter of Unicode 9
  for (const bool case_sensitive : {false, true}) {
    request.case_sensitive = case_sensitive;
    std::vector<KeepingEvents> runs(2);
    for (const bool prefilter : {false, true}) {
      request.prefilter = prefilter;
      search_corpus(request, runs[prefilter]);
      ASSERT_TRUE(runs[prefilter].completed);
      ASSERT_EQ(runs[prefilter].files.size(), 2u);
    }
    for (std::size_t f = 0; f < 2; ++f) {
      for (const auto& [label, expressions] : request.pattern_set) {
        const SpanList& plain = **runs[0].files[f]->spans.find(label);
        EXPECT_FALSE(plain.empty() && label != "MIXED") << label;
        EXPECT_EQ(**runs[1].files[f]->spans.find(label), plain) << label << " in file " << f;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
