// The word tables of quorvel-batch wired end to end: which options go
// together, what a hand-worked corpus gives, the keyword groups and the
// reference corpus, and the figures against literals worked outside the
// code. The builders' formulas have their own tests (tests/words).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/batch/batch_test_support.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using testing::file_content;
using testing::run_batch_in_process;
using testing::TempDir;

constexpr const char* kBom = "\xEF\xBB\xBF";

// Two small files worked by hand: a.txt has 10 tokens, b.txt 7.
//   a: The cat is not here. The dog is not there?
//   b: the cat sat. Not now, not ever?
class WordTables : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // A whole run over a.txt and b.txt with extra options.
  testing::BatchRun run(std::vector<std::string> extra, std::vector<std::string> files = {}) const {
    std::vector<std::string> args = {"--patterns", patterns_, "--out", path("t.csv")};
    args.insert(args.end(), extra.begin(), extra.end());
    if (files.empty()) files = {a_, b_};
    args.insert(args.end(), files.begin(), files.end());
    return run_batch_in_process(args);
  }

  std::string table(const std::string& name) const { return file_content(path(name)); }

  TempDir dir_;
  std::string patterns_ = dir_.write("patterns.txt", "NEG== \\bnot\\b; n't\nQ== \\?\n");
  std::string a_ = dir_.write("a.txt", "The cat is not here. The dog is not there?\n");
  std::string b_ = dir_.write("b.txt", "the cat sat. Not now, not ever?\n");
  std::string empty_ = dir_.write("c.txt", "");
  std::string metadata_ = dir_.write("meta.csv", "file,g\na.txt,x\nb.txt,y\nc.txt,z\n");
};

TEST_F(WordTables, WordListFormsAndClustersOfAHandWorkedCorpus) {
  const auto result = run({"--wordlist-out", path("w.csv"), "--forms-out", path("f.txt"), "--clusters", "NEG",
                           "--cluster-span", "1,1", "--clusters-out", path("c.csv")});
  ASSERT_EQ(result.status, 0) << result.err;
  // 17 tokens; "Not" counts as "not", as the search ignores case.
  EXPECT_EQ(table("w.csv"), std::string(kBom) +
                                "TYPE,FREQUENCY,RANGE,\"PER 1,000 TOKENS\"\n"
                                "not,4,2 / 2,235.294\n"
                                "the,3,2 / 2,176.471\n"
                                "cat,2,2 / 2,117.647\n"
                                "is,2,1 / 2,117.647\n"
                                "dog,1,1 / 2,58.824\n"
                                "ever,1,1 / 2,58.824\n"
                                "here,1,1 / 2,58.824\n"
                                "now,1,1 / 2,58.824\n"
                                "sat,1,1 / 2,58.824\n"
                                "there,1,1 / 2,58.824\n");
  EXPECT_EQ(table("f.txt"), std::string(kBom) +
                                "PATTERN\tFORM\tFREQUENCY\tRANGE\t% OF MATCHES\n"
                                "NEG\tnot\t4\t2 / 2\t100.0\n"
                                "Q\t?\t2\t2 / 2\t100.0\n");
  // "not there?" has "there" after it; b's first "not" takes "sat" across
  // the full stop.
  EXPECT_EQ(table("c.csv"), std::string(kBom) +
                                "CLUSTER,FREQUENCY,RANGE\n"
                                "is not here,1,1 / 2\n"
                                "is not there,1,1 / 2\n"
                                "now not ever,1,1 / 2\n"
                                "sat not now,1,1 / 2\n");
  EXPECT_NE(result.err.find("; word list saved to " + path("w.csv") + "; forms saved to " + path("f.txt") +
                            "; clusters of NEG saved to " + path("c.csv")),
            std::string::npos)
      << result.err;

  // --case keeps "The" and "Not" apart, in the word list and the forms
  // alike; --wordlist-min drops the rarer types; a workbook by its name.
  ASSERT_EQ(run({"--case", "--wordlist-min", "2", "--wordlist-out", path("w.csv"), "--forms-out", path("f.xlsx"),
                 "--clusters", "NEG", "--cluster-span", "0,2", "--clusters-out", path("c.csv")})
                .status,
            0);
  EXPECT_EQ(table("w.csv"), std::string(kBom) +
                                "TYPE,FREQUENCY,RANGE,\"PER 1,000 TOKENS\"\n"
                                "not,3,2 / 2,176.471\n"
                                "The,2,1 / 2,117.647\n"
                                "cat,2,2 / 2,117.647\n"
                                "is,2,1 / 2,117.647\n");
  EXPECT_EQ(table("f.xlsx").substr(0, 2), "PK");
  // Case-sensitive "\bnot\b" misses "Not"; "not there?" and "not ever?"
  // have one token after them, too few for a cluster.
  EXPECT_EQ(table("c.csv"), std::string(kBom) +
                                "CLUSTER,FREQUENCY,RANGE\n"
                                "not here The,1,1 / 2\n");
}

TEST_F(WordTables, FormsStartingLikeAFormulaAreGuardedOnRequest) {
  const std::string patterns = dir_.write("sum.txt", "EQ== =\\w+\n");
  const std::string text = dir_.write("sum.txt.in", "a =sum b");
  for (const bool guard : {false, true}) {
    std::vector<std::string> args = {"--patterns", patterns, "--out", path("t.csv"), "--forms-out", path("f.csv")};
    if (guard) args.push_back("--guard-formulas");
    args.push_back(text);
    ASSERT_EQ(run_batch_in_process(args).status, 0);
    EXPECT_NE(table("f.csv").find(guard ? "\nEQ,'=sum,1," : "\nEQ,=sum,1,"), std::string::npos) << table("f.csv");
  }
}

// Figures by hand with Python's math (no SciPy here; erfc is the χ² tail
// with one degree of freedom):
//   def g2(fa, fb, na, nb):
//       e = [na*(fa+fb)/(na+nb), nb*(fa+fb)/(na+nb)]
//       return 2*sum(o*log(o/x) for o, x in zip([fa, fb], e) if o)
//   p = erfc(sqrt(G/2)); log ratio = log2(((fa or .5)/na) / ((fb or .5)/nb))
//   is: g2(2, 0, 10, 7) = 2.123, p 0.1451, log ratio 1.485
//   the: g2(2, 1, 10, 7) = 0.078, p 0.78, log ratio 0.485, %DIFF 40.0
//   now: g2(0, 1, 10, 7) = 1.775, p 0.1828, log ratio -1.515, %DIFF -100.0
TEST_F(WordTables, KeywordsOfTwoGroupsAsTheComparisonChoosesThem) {
  for (const std::string reference : {"y", "--rest"}) {
    SCOPED_TRACE(reference);
    const auto result = run({"--case", "--metadata", metadata_, "--group-by", "g", "--keywords", "x", reference,
                             "--keywords-min", "1", "--keywords-out", path("k.txt")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string b = reference == "y" ? "y" : "all other files";
    const std::string keywords = table("k.txt");
    EXPECT_NE(keywords.find("TYPE\tFREQUENCY (A: x)\tPER 1,000 TOKENS (A: x)\tFREQUENCY (B: " + b + ")"),
              std::string::npos)
        << keywords;
    EXPECT_NE(keywords.find("\nis\t2\t200.0\t0\t0.0\t2.123\t0.1451\t"), std::string::npos) << keywords;
    EXPECT_NE(keywords.find("\t1.485\t\t+\n"), std::string::npos) << keywords;
    EXPECT_NE(keywords.find("\nnot\t2\t200.0\t1\t142.857\t0.078\t0.78\t1.0\t0.485\t40.0\t+\n"), std::string::npos)
        << keywords;
    EXPECT_NE(keywords.find("\nnow\t0\t0.0\t1\t142.857\t1.775\t0.1828\t1.0\t-1.515\t-100.0\t\xE2\x88\x92\n"),
              std::string::npos)
        << keywords;
  }
}

TEST_F(WordTables, KeywordsAgainstAReferenceCorpusReadWithTheCorpusEncoding) {
  // The reference, in Windows-1252: "café" three times and "cat" once, 4
  // tokens; the corpus (a.txt and b.txt) has 17 and no "café". With the
  // snippet above: g2(0, 3, 17, 4) = 9.949 (p 0.001609), log ratio
  // log2((0.5/17)/(3/4)) = -4.672.
  const std::string reference = dir_.write("ref.txt", "caf\xE9 caf\xE9 cat caf\xE9");
  const std::string list = dir_.write("refs.txt", reference + "\n");
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{"--reference", reference}, std::vector<std::string>{"--reference-from", list}}) {
    std::vector<std::string> args = {"--encoding", "ANSI", "--keywords-reference", "--keywords-min", "3",
                                     "--keywords-out", path("k.csv")};
    args.insert(args.end(), given.begin(), given.end());
    const auto result = run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string keywords = table("k.csv");
    EXPECT_NE(keywords.find("FREQUENCY (A: corpus),\"PER 1,000 TOKENS (A: corpus)\",FREQUENCY (B: reference)"),
              std::string::npos)
        << keywords;
    EXPECT_NE(keywords.find("\ncaf\xC3\xA9,0,0.0,3,750.0,9.949,0.001609,"), std::string::npos) << keywords;
    EXPECT_NE(keywords.find(",-4.672,-100.0,\xE2\x88\x92\n"), std::string::npos) << keywords;
    // "not" (4 + 0) passes the minimum of 3; "cat" (2 + 1) too; "is" (2) does not.
    EXPECT_NE(keywords.find("\nnot,4,"), std::string::npos) << keywords;
    EXPECT_NE(keywords.find("\ncat,2,"), std::string::npos) << keywords;
    EXPECT_EQ(keywords.find("\nis,"), std::string::npos) << keywords;
  }
}

TEST_F(WordTables, AGroupOrReferenceWithoutTokensSavesNoKeywordsAndExitsOne) {
  const auto empty_group = run({"--metadata", metadata_, "--group-by", "g", "--keywords", "z", "x", "--keywords-out",
                                path("k.csv")},
                               {a_, b_, empty_});
  EXPECT_EQ(empty_group.status, 1);
  EXPECT_NE(empty_group.err.find("The keywords were not saved: z has no tokens to compare"), std::string::npos)
      << empty_group.err;
  EXPECT_FALSE(std::filesystem::exists(path("k.csv")));

  const auto empty_reference = run({"--keywords-reference", "--reference", empty_, "--keywords-out", path("k.csv")});
  EXPECT_EQ(empty_reference.status, 1);
  EXPECT_NE(empty_reference.err.find("The keywords were not saved: reference has no tokens to compare"),
            std::string::npos)
      << empty_reference.err;
  EXPECT_FALSE(std::filesystem::exists(path("k.csv")));

  // A group with no file at all is found before the search, as for --compare.
  const auto no_file = run({"--metadata", metadata_, "--group-by", "g", "--keywords", "z", "x", "--keywords-out",
                            path("k.csv")});
  EXPECT_EQ(no_file.status, 1);
  EXPECT_NE(no_file.err.find("--keywords: no file has g z among the corpus files (g has: x, y)"), std::string::npos)
      << no_file.err;
  EXPECT_EQ(no_file.err.find("searched in"), std::string::npos) << no_file.err;
}

// O, W, F, N, M for NEG with --window 2,2: the nodes' windows hold 7
// positions of a.txt and 4 of b.txt (the nodes themselves taken out), so
// W = 11, N = 17, M = 4. With E = W·F/N, in Python:
//   MI = log2(O/E); t = (O-E)/sqrt(O); log-Dice = 14 + log2(2*O/(M+F));
//   G² = 2 Σ o ln(o/e) over [[O, W-O], [F-O, N-W-F+O]]
//   cat (O 2, F 2): 0.628, 0.499, 13.415, 1.884
//   the (O 1, F 3): -0.957, -0.941, 12.193, 1.504
TEST_F(WordTables, CollocatesFiguresAndMinimums) {
  const auto result = run({"--collocates", "NEG", "--window", "2,2", "--collocates-min", "1",
                           "--collocates-min-frequency", "1", "--collocates-out", path("co.csv")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string collocates = table("co.csv");
  EXPECT_TRUE(collocates.starts_with(std::string(kBom) +
                                     "COLLOCATE,IN WINDOWS,FREQUENCY,MI,T-SCORE,LOG-DICE,LOG-LIKELIHOOD\n"
                                     "cat,2,2,0.628,0.499,13.415,1.884\n"))
      << collocates;
  EXPECT_TRUE(collocates.ends_with("\nthe,1,3,-0.957,-0.941,12.193,1.504\n")) << collocates;

  // The defaults (window 5,5, both minimums 3) leave only "the" (O 3 of F 3),
  // the minimums given leave "cat" and "is" (O 2, F 2).
  ASSERT_EQ(run({"--collocates", "NEG", "--collocates-out", path("co.csv")}).status, 0);
  EXPECT_EQ(table("co.csv").substr(table("co.csv").find('\n') + 1).substr(0, 8), "the,3,3,");
  ASSERT_EQ(run({"--collocates", "NEG", "--window", "2,2", "--collocates-min", "2", "--collocates-min-frequency", "2",
                 "--collocates-out", path("co.csv")})
                .status,
            0);
  const std::string kept = table("co.csv");
  EXPECT_NE(kept.find("\ncat,2,2,"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\nis,2,2,"), std::string::npos) << kept;
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 3) << kept;
}

TEST_F(WordTables, OptionsThatDoNotGoTogetherExitTwoBeforeTheSearch) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string message;
  };
  const std::string k = path("k.csv");
  const std::vector<Case> cases = {
      {"clusters of no label", {"--clusters", "NOPE", "--cluster-span", "1,1", "--clusters-out", path("c.csv")},
       "--clusters: the pattern file has no label NOPE"},
      {"collocates of no label", {"--collocates", "NOPE", "--collocates-out", path("c.csv")},
       "--collocates: the pattern file has no label NOPE"},
      {"a span past 4", {"--clusters", "NEG", "--cluster-span", "1,5", "--clusters-out", path("c.csv")},
       "--cluster-span wants L,R with L and R from 0 to 4, not '1,5'"},
      {"a span of one side", {"--clusters", "NEG", "--cluster-span", "1", "--clusters-out", path("c.csv")},
       "--cluster-span wants L,R"},
      {"clusters without a span", {"--clusters", "NEG", "--clusters-out", path("c.csv")},
       "--clusters, --cluster-span and --clusters-out go together"},
      {"a window of 0", {"--collocates", "NEG", "--window", "0,3", "--collocates-out", path("c.csv")},
       "--window wants L,R with L and R from 1 to 20, not '0,3'"},
      {"a window of 21", {"--collocates", "NEG", "--window", "3,21", "--collocates-out", path("c.csv")},
       "--window wants L,R"},
      {"collocates without output", {"--collocates", "NEG"}, "--collocates needs --collocates-out"},
      {"a window without collocates", {"--window", "2,2"},
       "--window, --collocates-min, --collocates-min-frequency and --collocates-out go with --collocates"},
      {"a minimum of 0", {"--wordlist-out", path("w.csv"), "--wordlist-min", "0"},
       "--wordlist-min wants a whole number of 1 or more, not '0'"},
      {"a minimum not a number", {"--collocates", "NEG", "--collocates-min", "3x", "--collocates-out", k},
       "--collocates-min wants a whole number of 1 or more, not '3x'"},
      {"a minimum without its table", {"--keywords-min", "2"}, "--keywords-min goes with --keywords-out"},
      {"keywords without output", {"--keywords-reference", "--reference", a_},
       "--keywords (or --keywords-reference) and --keywords-out go together"},
      {"keywords output without groups", {"--keywords-out", k},
       "--keywords (or --keywords-reference) and --keywords-out go together"},
      {"keywords of a group against itself",
       {"--metadata", metadata_, "--group-by", "g", "--keywords", "x", "x", "--keywords-out", k},
       "--keywords needs two different groups, not x twice"},
      {"keyword groups without metadata", {"--keywords", "x", "y", "--keywords-out", k},
       "--keywords A B needs --metadata and --group-by"},
      {"both kinds of keywords",
       {"--metadata", metadata_, "--group-by", "g", "--keywords", "x", "y", "--keywords-reference", "--reference", a_,
        "--keywords-out", k},
       "--keywords and --keywords-reference exclude each other"},
      {"a reference without reference keywords", {"--reference", a_},
       "--reference and --reference-from go with --keywords-reference"},
      {"reference keywords without a reference", {"--keywords-reference", "--keywords-out", k},
       "--keywords-reference needs the reference corpus"},
      {"two lists from standard input",
       {"--files-from", "-", "--keywords-reference", "--reference-from", "-", "--keywords-out", k},
       "only one list can come from standard input (-)"},
      {"gathering outside a shard", {"--gather-words"}, "--gather-words goes with --shard"},
      {"a word table of a shard", {"--shard", "0/2", "--wordlist-out", path("w.csv")}, "--shard saves counts only"},
      {"a table over a reference file", {"--keywords-reference", "--reference", a_, "--keywords-out", a_},
       "--keywords-out " + a_ + " is the corpus file"},
      {"a table over another", {"--wordlist-out", path("t.csv")}, "--wordlist-out " + path("t.csv") + " is the same file as --out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.extra);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("quorvel-batch: " + c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("searched in"), std::string::npos) << "searched anyway: " << result.err;
    EXPECT_FALSE(std::filesystem::exists(path("t.csv")));
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> merges = {
      {{"--keywords-reference", "--reference", a_, "--keywords-out", k},
       "merge takes the reference corpus from the parts"},
      {{"--keywords-out", k, "--keywords", "x"}, "option --keywords needs two values: A and B, or A and --rest"},
      {{"--gather-words"}, "--gather-words goes with --shard"},
  };
  for (const auto& [extra, message] : merges) {
    SCOPED_TRACE(message);
    std::vector<std::string> args = {"merge", path("p.json"), "--out", path("t.csv")};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto merge = run_batch_in_process(args);
    EXPECT_EQ(merge.status, 2);
    EXPECT_NE(merge.err.find("quorvel-batch: " + message), std::string::npos) << merge.err;
  }
}

}  // namespace
}  // namespace quorvel
