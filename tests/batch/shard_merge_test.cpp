// Shards and merge: the plan covers every file once and stays balanced, and
// for random small corpora the merge of n shards writes byte for byte the
// table of one run over all files, in every mode and orientation, and the
// same dispersion table and group comparison.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/batch_test_support.h"
#include "tests/foundation/temp_dir.h"
#include "tools/quorvel-batch/batch_options.h"
#include "tools/quorvel-batch/shard_plan.h"

namespace quorvel {
namespace {

using batch::files_of_shard;
using testing::file_content;
using testing::run_batch_in_process;
using testing::TempDir;

// ---------------------------------------------------------------------------
// Shard plan

struct PlanCase {
  const char* name;
  std::vector<std::uint64_t> sizes;
  // May exceed the number of sizes; the plan then has empty shards, and expected still needs one
  // entry for each shard.
  std::size_t shards;
  std::vector<std::vector<std::size_t>> expected;  // files of each shard
};

// Checks the plan against splits worked out by hand. For {100, 1, 1, 1, 1, 98} over two shards,
// 100 goes to shard 0 and 98 to shard 1. Files 1 and 2 bring shard 1 to 100. File 3 meets a tie
// and goes to shard 0, which has one file against three. File 4 goes to shard 1, now the lighter
// by one byte.
TEST(ShardPlan, SplitsLargestFirstOverTheLightestShard) {
  const std::vector<PlanCase> cases = {
      {"one shard takes all, in order", {5, 9, 1}, 1, {{0, 1, 2}}},
      // 100 and 98 first; the small ones fill the lighter shard, and a tie
      // in bytes goes to the shard with fewer files.
      {"big files apart", {100, 1, 1, 1, 1, 98}, 2, {{0, 3}, {1, 2, 4, 5}}},
      {"empty files spread by count", {0, 0, 0, 0, 0}, 2, {{0, 2, 4}, {1, 3}}},
      {"more shards than files", {7, 3}, 4, {{0}, {1}, {}, {}}},
      {"equal sizes keep corpus order", {4, 4, 4, 4}, 2, {{0, 2}, {1, 3}}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // files_of_shard gives the files of one shard per call, so the plan is worked out anew for
    // each. Shards run as separate processes rely on this: given the same sizes, they must arrive
    // at the same split without talking to each other.
    for (std::size_t shard = 0; shard < c.shards; ++shard) {
      // The lists are compared in order, so files must come back in corpus order and not in the
      // order they were placed: {1, 2, 4, 5} above ends with file 5, though that one was placed
      // first.
      EXPECT_EQ(files_of_shard(c.sizes, shard, c.shards), c.expected[shard]) << "shard " << shard;
    }
  }
}

// With three files and the highest shard count, only three shards can hold anything, so the cost
// has to follow the files. A plan that kept a slot per shard would make this test run out of
// memory or time instead of failing an expectation.
TEST(ShardPlan, TakesNoMemoryOrTimeByTheShardCount) {
  // Sized by the count, the plan for the most shards would take gigabytes
  // and tens of seconds.
  const std::vector<std::uint64_t> sizes = {7, 3, 5};
  const std::size_t most = batch::kMaxShards;
  // By falling size, 7 (file 0) goes to shard 0, 5 (file 2) to shard 1 and 3 (file 1) to shard 2.
  // Shards from 3 up to the last valid index, most - 1, get nothing.
  const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> expected = {
      {0, {0}}, {1, {2}}, {2, {1}}, {3, {}}, {most - 1, {}}};
  for (const auto& [shard, files] : expected) {
    EXPECT_EQ(files_of_shard(sizes, shard, most), files) << "shard " << shard;
  }
}

// Checks two properties for 200 random plans instead of fixed results: each file is in exactly one
// shard, and the loads are close. The fixed seed makes a failing round come back on the next run.
TEST(ShardPlan, RandomSizesCoverEveryFileOnceWithinOneFileOfBalance) {
  std::mt19937_64 random(20261215);
  for (int round = 0; round < 200; ++round) {
    // At least one file, since the largest size is looked up below and max_element over an empty
    // range would give an iterator that must not be read.
    std::vector<std::uint64_t> sizes(random() % 40 + 1);
    for (auto& size : sizes) size = random() % 1000;
    // One to seven shards against one to forty files, so rounds with more shards than files occur
    // as well.
    const std::size_t shards = random() % 7 + 1;
    std::vector<int> seen(sizes.size(), 0);
    std::vector<std::uint64_t> load(shards, 0);
    for (std::size_t shard = 0; shard < shards; ++shard) {
      const auto files = files_of_shard(sizes, shard, shards);
      EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
      for (const std::size_t file : files) {
        // Counts instead of marking, so that a file left out (0) and a file given to two shards
        // (2) both fail the check after the loop.
        ++seen[file];
        load[shard] += sizes[file];
      }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; })) << "round " << round;
    // Greedy over sizes in falling order leaves no shard more than the
    // largest file above the lightest.
    const auto [lightest, heaviest] = std::minmax_element(load.begin(), load.end());
    // The bound can be reached: sizes {7, 3} over four shards give loads 7, 3, 0 and 0, a gap of
    // 7, which is the largest file. The subtraction is unsigned but cannot wrap, because
    // minmax_element puts the lighter load first.
    EXPECT_LE(*heaviest - *lightest, *std::max_element(sizes.begin(), sizes.end())) << "round " << round;
  }
}

// An id equal to the count wraps to 0, so array tasks numbered 1 to 4 and tasks numbered 0 to 3
// cover the same four shards: 4/4 and 0/4 are both shard 0. Ids above the count are refused and do
// not wrap, as 5/4 shows.
TEST(ShardOption, CountsFromZeroOrOneModuloTheShardCount) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::size_t, std::size_t>> expected;  // index, count
  };
  // Besides malformed text, the refused cases hold a count of 0, for which no index is valid, and
  // counts just past and far past 4294967295, the largest one accepted here.
  const std::vector<Case> cases = {
      {"0/4", {{0, 4}}}, {"3/4", {{3, 4}}}, {"4/4", {{0, 4}}}, {"1/1", {{0, 1}}},
      {"5/4", std::nullopt}, {"1/0", std::nullopt}, {"-1/4", std::nullopt}, {"1/", std::nullopt},
      {"2", std::nullopt}, {"a/4", std::nullopt}, {"1/4x", std::nullopt},
      {"1/4294967295", {{1, 4294967295}}}, {"1/4294967296", std::nullopt}, {"0/18446744073709551615", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<batch::ShardChoice> shard = batch::parse_shard(c.text);
    // Stops the test on a mismatch, because the next step reads both the parsed value and the
    // expected one, and each exists only for accepted text.
    ASSERT_EQ(shard.ok(), c.expected.has_value());
    if (shard) {
      EXPECT_EQ(std::make_pair(shard.value().index, shard.value().count), *c.expected);
    }
  }
}

// ---------------------------------------------------------------------------
// merge(shards) == one run

// Words chosen so that every label has files with and without matches, some
// files have no words at all, and line ends and non-ASCII text occur.
const std::vector<std::string> kVocabulary = {
    "not", "Not", "don't", "no", "why?", "the", "cat", "caf\xC3\xA9", "na\xC3\xAFve", "x", "?", "\r\n", "\n", " ",
};

// Each entry is the text of a whole pattern file, one label per line with its expressions parted
// by semicolons. Between them they cover a label that matches nothing (zzz is in no vocabulary
// word), an expression that does not compile, one that can match the empty string (x*) and
// non-ASCII expressions.
const std::vector<std::string> kPatternFiles = {
    "NEG== \\bnot\\b; n't\nQ== \\?\nNONE== zzz\n",
    "CAT== cat\nWORD== \\w+\nBAD== (\nNO== \\bno\\b\n",
    "X== x*\nCAFE== caf\xC3\xA9; na\xC3\xAFve\n",
};

struct RandomCorpus {
  // The path of the pattern file, not its text; labels_of needs the content read back first.
  std::string patterns;
  // In the order the files are given on the command line. Single runs and shards must get the same
  // list in the same order.
  std::vector<std::string> paths;
  std::string encoding;
  bool case_sensitive;
};

// Writes a pattern file and one to seven text files into dir and draws the search options. All
// choices come from the caller's generator, so a seed fixes the corpus. An added or reordered draw
// changes the corpora of all seeds, and also what the tests draw afterwards.
RandomCorpus make_corpus(const TempDir& dir, std::mt19937& random) {
  RandomCorpus corpus;
  corpus.patterns = dir.write("patterns.txt", kPatternFiles[random() % kPatternFiles.size()]);
  // Only the option changes, not the bytes: the texts are written as UTF-8 either way, so under
  // ANSI the non-ASCII words are read as other characters. The merge has to match a single run in
  // that case too.
  corpus.encoding = random() % 4 == 0 ? "ANSI" : "UTF-8";
  corpus.case_sensitive = random() % 2 == 0;
  const std::size_t files = random() % 7 + 1;
  // Made up front because files with a repeated name go there: the same file name can only exist
  // twice in different directories.
  std::filesystem::create_directories(dir.path() / "other");
  for (std::size_t i = 0; i < files; ++i) {
    std::string text;
    // One file in five is empty on purpose, on top of those that draw a length of 0. Such files
    // have no words to divide by in the ratio and tf-idf tables.
    const std::size_t words = random() % 5 == 0 ? 0 : random() % 300;
    for (std::size_t w = 0; w < words; ++w) {
      text += kVocabulary[random() % kVocabulary.size()];
      text += ' ';
    }
    // Now and then a path whose file name an earlier path has: one run and
    // the shards must agree on which of them counts.
    const bool shadow = i > 0 && random() % 6 == 0;
    // The modulo by i is evaluated only for a shadow, which requires i > 0, so it never divides by
    // zero. For example, i = 3 with a draw of 1 gives other/file1.txt, whose name can clash with
    // that of file1.txt.
    const std::string name = "file" + std::to_string(shadow ? random() % i : i) + ".txt";
    corpus.paths.push_back(dir.write((shadow ? "other/" : "") + name, text));
  }
  return corpus;
}

// The search options shared by a single run and its shards. They are not given to the merge, which
// has to take the pattern set, encoding and case choice from the parts. Paths are left out so that
// callers can add further options before them.
std::vector<std::string> search_args(const RandomCorpus& corpus) {
  // One pattern file holds an invalid expression, which counts 0 throughout.
  std::vector<std::string> args = {"--patterns", corpus.patterns, "--encoding", corpus.encoding, "--skip-invalid"};
  if (corpus.case_sensitive) args.push_back("--case");
  return args;
}

// For each seed, one run per mode and orientation gives six reference tables. The corpus is then
// split into one to five shards, and six merges of the same parts must give the same bytes. The
// shards are told neither mode nor orientation, so a part has to hold enough for all six tables.
TEST(ShardMerge, MergedShardsWriteTheTableOfOneRunForRandomCorpora) {
  const std::vector<std::string> modes = {"counts", "ratio", "tf-idf"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    const RandomCorpus corpus = make_corpus(dir, random);
    const std::string out = (dir.path() / "out").string();

    // Filled mode by mode, and for each mode the plain table before the transposed one. The merge
    // loop walks the tables by a running index, so both pairs of loops must stay nested in the
    // same order.
    std::vector<std::string> single_tables;
    for (const std::string& mode : modes) {
      for (const bool transpose : {false, true}) {
        std::vector<std::string> args = search_args(corpus);
        args.insert(args.end(), {"--mode", mode, "--out", out + ".csv"});
        if (transpose) args.push_back("--transpose");
        args.insert(args.end(), corpus.paths.begin(), corpus.paths.end());
        const auto run = run_batch_in_process(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Read at once, since the next run writes to the same path.
        single_tables.push_back(file_content(out + ".csv"));
      }
    }

    // With as few as one file and as many as five shards, some shards get no file. Their parts are
    // still needed, as a merge wants one part for each shard.
    for (std::size_t shards = 1; shards <= 5; ++shards) {
      SCOPED_TRACE(std::to_string(shards) + " shards");
      // Task ids from 0 or from 1, as the two array forms give them.
      const std::size_t first_id = random() % 2;
      std::vector<std::string> parts;
      // For 4 shards and first_id 1, the ids are 1 to 4 and the last one, 4/4, stands for shard 0.
      // So part-4.json holds the first shard, and the merge must go by what a part says and not by
      // its name.
      for (std::size_t id = first_id; id < first_id + shards; ++id) {
        parts.push_back(out + "-part-" + std::to_string(id) + ".json");
        std::vector<std::string> args = search_args(corpus);
        args.insert(args.end(), {"--shard", std::to_string(id) + "/" + std::to_string(shards), "--out", parts.back()});
        args.insert(args.end(), corpus.paths.begin(), corpus.paths.end());
        const auto run = run_batch_in_process(args);
        ASSERT_EQ(run.status, 0) << run.err;
      }
      // The shell hands parts over in name order, not shard order.
      std::shuffle(parts.begin(), parts.end(), random);
      // Starts again for each shard count: all of them are held against the same six single-run
      // tables.
      std::size_t table = 0;
      for (const std::string& mode : modes) {
        for (const bool transpose : {false, true}) {
          std::vector<std::string> args = {"merge"};
          args.insert(args.end(), parts.begin(), parts.end());
          args.insert(args.end(), {"--mode", mode, "--out", out + "-merged.csv"});
          if (transpose) args.push_back("--transpose");
          const auto run = run_batch_in_process(args);
          ASSERT_EQ(run.status, 0) << run.err;
          // The increment inside the macro is sound because EXPECT_EQ evaluates each argument
          // exactly once. It moves on even when the comparison fails, so one differing table does
          // not shift those after it.
          EXPECT_EQ(file_content(out + "-merged.csv"), single_tables[table++]) << mode << (transpose ? " transposed" : "");
        }
      }
    }
  }
}

// A metadata table over the corpus's file names: most files in one of three
// groups, some without a row or without a value, and rows for files that are
// not in the run. Returns the table's path and the groups its files have.
std::pair<std::string, std::vector<std::string>> make_metadata(const TempDir& dir, const RandomCorpus& corpus,
                                                               std::mt19937& random) {
  // Built as CSV text. The first column holds bare file names without directories, which is how
  // rows are matched to the corpus files.
  std::string table = "file,group\n";
  std::set<std::string> named;
  std::vector<std::string> groups;
  for (const std::string& path : corpus.paths) {
    const std::string name = std::filesystem::path(path).filename().string();
    // One row at most per file name: a shadow file shares the name of an earlier path, and a
    // second row for it could put the same name into two groups.
    if (!named.insert(name).second) continue;
    // Of six equally likely kinds, 0 leaves the file without a row, 1 gives a row with an empty
    // value and 2 to 5 give one of g0, g1 and g2.
    const unsigned kind = random() % 6;
    if (kind == 0) continue;  // no row
    const std::string group = kind == 1 ? "" : "g" + std::to_string(random() % 3);
    table += name + "," + group + "\n";
    // Collects each group once, in order of first use. Groups that only the rows for absent files
    // would bring are not included, so a comparison drawn from this list always names groups with
    // a file of the corpus.
    if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  }
  // None, one or two rows for files that do not exist. They use g0, which real files may have too,
  // so counting them as members would change that group.
  for (unsigned ghost = random() % 3; ghost > 0; --ghost) table += "ghost" + std::to_string(ghost) + ".txt,g0\n";
  return {dir.write("metadata.csv", table), groups};
}

// The follow-up tables are asked of the single run and of the merge, never of a shard. They must
// come out the same when the merge works from the parts and the metadata file alone, and so must
// the notices about grouping.
TEST(ShardMerge, MergedShardsWriteTheDispersionAndComparisonOfOneRun) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    const RandomCorpus corpus = make_corpus(dir, random);
    const auto [metadata, groups] = make_metadata(dir, corpus, random);
    const std::string out = (dir.path() / "out").string();
    // Drawn once per seed and used for all tables of the run and the merges, so that the files
    // compared are in the same format.
    const std::string extension = random() % 2 == 0 ? ".csv" : ".txt";

    // The follow-up options, the same for the run and the merge; a
    // comparison where the metadata gives two groups.
    std::vector<std::string> follow_up = {"--dispersion-out", out + "-dispersion" + extension};
    // Random metadata may leave fewer than two groups; then only the dispersion table is checked.
    if (groups.size() >= 2) {
      const std::string group_a = groups[random() % groups.size()];
      std::string group_b = "--rest";
      if (random() % 2 == 0) {
        // Draws until the groups differ. This ends because the list holds at least two groups and
        // none twice.
        do group_b = groups[random() % groups.size()];
        while (group_b == group_a);
      }
      follow_up.insert(follow_up.end(), {"--metadata", metadata, "--group-by", "group", "--compare", group_a,
                                         group_b, "--compare-out", out + "-comparison" + extension});
    }
    // Reads whatever tables are on disk at the time of the call, so it serves the single run first
    // and each merge later. The comparison is read under the same condition under which it was
    // asked for.
    const auto tables = [&] {
      std::vector<std::string> written = {file_content(out + "-dispersion" + extension)};
      if (groups.size() >= 2) written.push_back(file_content(out + "-comparison" + extension));
      return written;
    };

    std::vector<std::string> args = search_args(corpus);
    args.insert(args.end(), {"--out", out + ".csv"});
    args.insert(args.end(), follow_up.begin(), follow_up.end());
    args.insert(args.end(), corpus.paths.begin(), corpus.paths.end());
    const auto single = run_batch_in_process(args);
    ASSERT_EQ(single.status, 0) << single.err;
    const std::vector<std::string> single_tables = tables();
    // file_content returns an empty string for a file that cannot be opened. Without this check, a
    // run and a merge that both wrote no dispersion table would count as equal.
    ASSERT_FALSE(single_tables.front().empty());

    for (std::size_t shards = 1; shards <= 4; ++shards) {
      SCOPED_TRACE(std::to_string(shards) + " shards");
      std::vector<std::string> merge = {"merge"};
      for (std::size_t id = 0; id < shards; ++id) {
        merge.push_back(out + "-part-" + std::to_string(id) + ".json");
        // The shard gets the search options and the paths but not follow_up, so nothing about
        // groups or dispersion is settled before the merge.
        std::vector<std::string> shard_args = search_args(corpus);
        shard_args.insert(shard_args.end(),
                          {"--shard", std::to_string(id) + "/" + std::to_string(shards), "--out", merge.back()});
        shard_args.insert(shard_args.end(), corpus.paths.begin(), corpus.paths.end());
        const auto run = run_batch_in_process(shard_args);
        ASSERT_EQ(run.status, 0) << run.err;
      }
      // Starts one past the beginning because the first element is the subcommand "merge", which
      // has to stay in front.
      std::shuffle(merge.begin() + 1, merge.end(), random);
      // The merge must write the tables afresh, not leave the run's.
      std::filesystem::remove(out + "-dispersion" + extension);
      // When no comparison was asked for there is no such file; remove then returns false without
      // an error.
      std::filesystem::remove(out + "-comparison" + extension);
      // Options are added only after the shuffle; otherwise they would be mixed in among the part
      // paths and parted from their values.
      merge.insert(merge.end(), {"--out", out + "-merged.csv"});
      merge.insert(merge.end(), follow_up.begin(), follow_up.end());
      const auto merged = run_batch_in_process(merge);
      ASSERT_EQ(merged.status, 0) << merged.err;
      EXPECT_EQ(tables(), single_tables);
      // The grouping's notices too: the merge sees the same files.
      const auto notices = [](const std::string& err) {
        std::string lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) {
          if (line.find("the metadata file") != std::string::npos || line.find("to no group") != std::string::npos) {
            lines += line + "\n";
          }
        }
        return lines;
      };
      // Compared as text in the order written, so the merge must give the same notices in the same
      // order. Other lines on standard error may differ between a run and a merge and are filtered
      // out.
      EXPECT_EQ(notices(merged.err), notices(single.err));
    }
  }
}

// A corpus of ASCII words, one space after each, so that the test knows
// every match's offsets: NEG is "not" in any case and the n't of "don't",
// CAT is "cat". Judgements name a random share of those matches, with some
// at offsets where no match is and some of files outside the run.
struct JudgedCorpus {
  std::vector<std::string> paths;
  // The text of a tab-separated judgement file, heading included; the test writes it to disk. The
  // metadata below is likewise text and not a path.
  std::string judgements;
  std::string metadata;
};

// Writes one to six files and, while building each text, notes the judgements for it. The expected
// offsets thus come from the construction and not from the search being tested.
JudgedCorpus make_judged_corpus(const TempDir& dir, std::mt19937& random) {
  const std::vector<std::string> words = {"not", "Not", "don't", "cat", "the", "no"};
  const std::vector<std::string> verdicts = {"correct", "wrong", "unsure"};
  JudgedCorpus corpus;
  corpus.judgements = "file\tlabel\tstart\tend\tjudgement\tline\n";
  corpus.metadata = "file,kind\n";
  // Appends one row with a random verdict. Start and end are offsets into the file's text, with
  // end one past the match.
  const auto judge = [&](const std::string& file, const std::string& label, std::size_t start, std::size_t end) {
    corpus.judgements += file + "\t" + label + "\t" + std::to_string(start) + "\t" + std::to_string(end) + "\t" +
                         verdicts[random() % verdicts.size()] + "\tline\n";
  };
  const std::size_t files = random() % 6 + 1;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string name = "file" + std::to_string(i) + ".txt";
    std::string text;
    for (std::size_t w = random() % 80; w > 0; --w) {
      const std::string& word = words[random() % words.size()];
      // Taken before the word is appended, so it is the offset of the word's first byte. Because
      // the words are ASCII, byte and character offsets are the same.
      const std::size_t at = text.size();
      if (random() % 3 == 0) {
        if (word == "not" || word == "Not") judge(name, "NEG", at, at + 3);
        // In "don't" the n is the third letter, so the match n't runs from at + 2 to at + 5: for a
        // word at offset 10, from 12 to 15.
        if (word == "don't") judge(name, "NEG", at + 2, at + 5);
        if (word == "cat") judge(name, "CAT", at, at + 3);
        if (word == "the") judge(name, "NEG", at, at + 3);  // no match there: gone
      }
      text += word + " ";
    }
    corpus.paths.push_back(dir.write(name, text));
    // About a quarter of the files get no metadata row, so the breakdown by group also has to deal
    // with files that belong to no group.
    if (random() % 4 != 0) corpus.metadata += name + ",k" + std::to_string(random() % 2) + "\n";
  }
  // Added for all seeds, even when every text is empty, so the judgements always hold at least one
  // row that no match in the corpus can answer.
  judge("elsewhere.txt", "NEG", 0, 3);
  return corpus;
}

// The gone judgements a run lists on standard error, sorted.
std::multiset<std::string> gone_lines(const std::string& err) {
  // A multiset, so that order does not matter but number does: a line that two shards both
  // reported and the merge passed on twice would make the sets differ.
  std::multiset<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.find("no longer found") != std::string::npos) lines.insert(line);
  }
  return lines;
}

// Judgements are given to the single run and to the shards, while the merge gets none and has to
// work from what the parts recorded. One set of parts serves all three breakdowns.
TEST(ShardMerge, MergedShardsWriteThePrecisionTableOfOneRun) {
  const std::vector<std::vector<std::string>> breakdowns = {
      {"--precision-by", "label"}, {"--precision-by", "file"}, {"--precision-by", "group"}};
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    const JudgedCorpus corpus = make_judged_corpus(dir, random);
    const std::string patterns = dir.write("patterns.txt", "NEG== \\bnot\\b; n't\nCAT== cat\nNONE== zzz\n");
    const std::string judgements = dir.write("judgements.tsv", corpus.judgements);
    const std::string metadata = dir.write("meta.csv", corpus.metadata);
    const std::string out = (dir.path() / "out").string();
    const std::vector<std::string> grouping = {"--metadata", metadata, "--group-by", "kind"};

    std::vector<std::string> single_tables;
    std::multiset<std::string> single_gone;
    for (const auto& breakdown : breakdowns) {
      std::vector<std::string> args = {"--patterns", patterns, "--out", out + ".csv", "--judgements", judgements,
                                       "--precision-out", out + "-precision.csv"};
      args.insert(args.end(), breakdown.begin(), breakdown.end());
      // Only the breakdown by group needs metadata; the other two run without it, as the merges
      // below do.
      if (breakdown[1] == "group") args.insert(args.end(), grouping.begin(), grouping.end());
      args.insert(args.end(), corpus.paths.begin(), corpus.paths.end());
      const auto run = run_batch_in_process(args);
      ASSERT_EQ(run.status, 0) << run.err;
      single_tables.push_back(file_content(out + "-precision.csv"));
      // Overwritten by each breakdown, so the last run's list remains. All merges are held against
      // it, which expects the list not to depend on the breakdown.
      single_gone = gone_lines(run.err);
    }
    // Something was judged and found, or the equality would prove little.
    ASSERT_NE(single_tables.front().find(",0,0,0,0,0,"), 0u);
    // The row for elsewhere.txt should be in the list for any seed. An empty set here would let
    // the comparison with the merges pass without checking anything.
    ASSERT_FALSE(single_gone.empty());

    for (std::size_t shards = 1; shards <= 4; ++shards) {
      SCOPED_TRACE(std::to_string(shards) + " shards");
      std::vector<std::string> merge = {"merge"};
      for (std::size_t id = 0; id < shards; ++id) {
        merge.push_back(out + "-part-" + std::to_string(id) + ".json");
        std::vector<std::string> args = {"--patterns", patterns, "--judgements", judgements, "--shard",
                                         std::to_string(id) + "/" + std::to_string(shards), "--out", merge.back()};
        args.insert(args.end(), corpus.paths.begin(), corpus.paths.end());
        const auto run = run_batch_in_process(args);
        ASSERT_EQ(run.status, 0) << run.err;
      }
      std::shuffle(merge.begin() + 1, merge.end(), random);
      merge.insert(merge.end(), {"--out", out + "-merged.csv", "--precision-out", out + "-precision.csv"});
      for (std::size_t b = 0; b < breakdowns.size(); ++b) {
        // The single runs and the earlier merges use the same path; without the removal, a merge
        // that wrote nothing would be compared with an old table.
        std::filesystem::remove(out + "-precision.csv");
        // A fresh copy for each breakdown, so that the options of one do not pile up in the next.
        std::vector<std::string> args = merge;
        args.insert(args.end(), breakdowns[b].begin(), breakdowns[b].end());
        if (breakdowns[b][1] == "group") args.insert(args.end(), grouping.begin(), grouping.end());
        const auto merged = run_batch_in_process(args);
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(file_content(out + "-precision.csv"), single_tables[b]) << breakdowns[b][1];
        // Each gone judgement once, as one run lists them.
        EXPECT_EQ(gone_lines(merged.err), single_gone);
      }
    }
  }
}

// Both judgement files speak only of a.txt, which at 7 bytes against 5 goes to shard 0. Shard 1
// therefore has no judged match of its own, yet its part has to show which judgements it was
// given, or the merge could not tell the two files apart.
TEST(ShardMerge, RefusesPrecisionFromPartsThatDidNotAllReadTheSameJudgements) {
  TempDir dir;
  const std::string patterns = dir.write("patterns.txt", "NEG== \\bnot\\b\n");
  const std::string a = dir.write("a.txt", "not a b");
  const std::string b = dir.write("b.txt", "b not");
  const std::string heading = "file\tlabel\tstart\tend\tjudgement\tline\n";
  const std::string first = dir.write("first.tsv", heading + "a.txt\tNEG\t0\t3\tcorrect\tx\n");
  // Differs from the first file in the verdict alone, so comparing labels and offsets would not be
  // enough to notice it.
  const std::string second = dir.write("second.tsv", heading + "a.txt\tNEG\t0\t3\twrong\tx\n");
  // Saves one of two shards, with or without judgements, and returns the part's path. The names
  // repeat from case to case, so each case overwrites the parts of the one before.
  const auto shard = [&](std::size_t id, std::optional<std::string> judgements) {
    const std::string part = (dir.path() / ("part-" + std::to_string(id) + ".json")).string();
    std::vector<std::string> args = {"--patterns", patterns, "--shard", std::to_string(id) + "/2", "--out", part};
    if (judgements) args.insert(args.end(), {"--judgements", *judgements});
    args.insert(args.end(), {a, b});
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // lambda that returns a string.
    EXPECT_EQ(run_batch_in_process(args).status, 0);
    return part;
  };
  struct Case {
    std::optional<std::string> judgements_0, judgements_1;
    int status;
    std::string message;
  };
  // The status tells two kinds of refusal apart: 2 when the merge is asked for a table that no
  // part can serve, 1 when the parts do not fit together.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 2, "the parts hold no judged matches"},
      {first, std::nullopt, 1, "holds no judged matches (give every shard --judgements)"},
      {first, second, 1, "the judgements differ from those of"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> args = {"merge", shard(0, c.judgements_0), shard(1, c.judgements_1), "--out",
                                           (dir.path() / "t.csv").string(), "--precision-out",
                                           (dir.path() / "p.csv").string()};
    const auto merged = run_batch_in_process(args);
    EXPECT_EQ(merged.status, c.status) << merged.err;
    EXPECT_NE(merged.err.find(c.message), std::string::npos) << merged.err;
  }
}

// The labels of a pattern file, in order.
std::vector<std::string> labels_of(const std::string& pattern_file) {
  std::vector<std::string> labels;
  std::istringstream lines(pattern_file);
  // Takes the text before "==". The line end after the last label starts no further line for
  // getline, so no empty label is added.
  for (std::string line; std::getline(lines, line);) labels.push_back(line.substr(0, line.find("==")));
  return labels;
}

// Options fall into two lists: gathering says what shards must record, tables says what the run
// and the merge write. Keywords come either from two metadata groups, known only to the merge, or
// from a reference corpus, which the shards have to count.
TEST(ShardMerge, MergedShardsWriteTheWordTablesOfOneRun) {
  for (unsigned seed = 1; seed <= 14; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    const RandomCorpus corpus = make_corpus(dir, random);
    const auto [metadata, groups] = make_metadata(dir, corpus, random);
    const std::vector<std::string> labels = labels_of(file_content(corpus.patterns));
    const std::string out = (dir.path() / "out").string();
    const std::string extension = random() % 2 == 0 ? ".csv" : ".txt";
    // Makes a "left,right" option value with both numbers drawn independently from lowest to
    // highest inclusive: pair(0, 2) can give "2,0". The result is kept in a variable because the
    // run, the shards and the merge must all name the same pair.
    const auto pair = [&](unsigned lowest, unsigned highest) {
      return std::to_string(lowest + random() % (highest - lowest + 1)) + "," +
             std::to_string(lowest + random() % (highest - lowest + 1));
    };

    // What the shards gather, and the tables the run and the merge write.
    const std::string cluster_label = labels[random() % labels.size()];
    const std::string collocate_label = labels[random() % labels.size()];
    const std::string span = pair(0, 2);
    const std::string window = pair(1, 4);
    std::vector<std::string> gathering = {"--clusters", cluster_label, "--cluster-span", span,
                                          "--collocates", collocate_label, "--window", window};
    std::vector<std::string> tables = {
        "--wordlist-out", out + "-words" + extension, "--wordlist-min", std::to_string(random() % 2 + 1),
        "--forms-out", out + "-forms" + extension, "--clusters-out", out + "-clusters" + extension,
        "--collocates-min", "1", "--collocates-min-frequency", std::to_string(random() % 2 + 1),
        "--collocates-out", out + "-collocates" + extension,
        "--keywords-min", std::to_string(random() % 3 + 1), "--keywords-out", out + "-keywords" + extension};
    if (groups.size() >= 2 && random() % 2 == 0) {
      const std::string target = groups[random() % groups.size()];
      std::string reference = "--rest";
      if (random() % 2 == 0) {
        do reference = groups[random() % groups.size()];
        while (reference == target);
      }
      tables.insert(tables.end(), {"--metadata", metadata, "--group-by", "group", "--keywords", target, reference});
    } else {
      // A reference corpus of a few files, read with the corpus's encoding;
      // some shards count none of it.
      gathering.push_back("--keywords-reference");
      // One to three files against up to four shards. Each file is passed with its own
      // --reference, flag and path side by side, which the loop that builds the single run relies
      // on.
      for (std::size_t file = random() % 3 + 1; file > 0; --file) {
        std::string text;
        for (std::size_t w = random() % 200 + 1; w > 0; --w) text += kVocabulary[random() % kVocabulary.size()] + " ";
        gathering.insert(gathering.end(), {"--reference", dir.write("ref" + std::to_string(file) + ".txt", text)});
      }
    }
    const std::vector<std::string> written = {"-words", "-forms", "-clusters", "-collocates", "-keywords"};
    // Reads the five tables and deletes them, so each call sees only what was written since the
    // last one. A table that is missing reads as an empty string and differs from a single-run
    // table that has content.
    const auto read_tables = [&] {
      std::vector<std::string> contents;
      for (const std::string& table : written) {
        contents.push_back(file_content(out + table + extension));
        std::filesystem::remove(out + table + extension);
      }
      return contents;
    };
    // A keyword group without tokens saves no keywords: the merge must say
    // the same.
    const auto last_line = [](const std::string& err) {
      // Skips the line ends at the close, then cuts after the last one before that: for "a\nb\n"
      // the result is "b\n". With a single line rfind gives npos, and adding 1 wraps to 0, which
      // keeps the whole text.
      const std::size_t end = err.find_last_not_of('\n');
      return err.substr(err.rfind('\n', end) + 1);
    };

    std::vector<std::string> args = search_args(corpus);
    args.insert(args.end(), {"--out", out + ".csv"});
    for (std::size_t i = 0; i < gathering.size(); ++i) {
      // The path follows its flag directly, so i + 1 is in range wherever "--reference" stands.
      if (gathering[i] != "--reference") continue;
      args.insert(args.end(), {"--reference", gathering[i + 1]});
    }
    if (std::find(gathering.begin(), gathering.end(), "--keywords-reference") != gathering.end()) {
      args.push_back("--keywords-reference");
    }
    args.insert(args.end(), {"--clusters", cluster_label, "--cluster-span", span, "--collocates", collocate_label,
                             "--window", window});
    args.insert(args.end(), tables.begin(), tables.end());
    args.insert(args.end(), corpus.paths.begin(), corpus.paths.end());
    const auto single = run_batch_in_process(args);
    // A keyword group can consist of files without any words. That refusal is a valid outcome and
    // is compared below; any other failure ends the test with its message.
    ASSERT_TRUE(single.status == 0 || single.err.find("has no tokens to compare") != std::string::npos) << single.err;
    const std::vector<std::string> single_tables = single.status == 0 ? read_tables() : std::vector<std::string>{};

    for (std::size_t shards = 1; shards <= 4; ++shards) {
      SCOPED_TRACE(std::to_string(shards) + " shards");
      std::vector<std::string> merge = {"merge"};
      for (std::size_t id = 0; id < shards; ++id) {
        merge.push_back(out + "-part-" + std::to_string(id) + ".json");
        std::vector<std::string> shard_args = search_args(corpus);
        shard_args.insert(shard_args.end(), {"--shard", std::to_string(id) + "/" + std::to_string(shards), "--out",
                                             merge.back(), "--gather-words"});
        // The shard gets the whole list, including the reference files, because the merge is given
        // no reference paths and can only use counts from the parts.
        shard_args.insert(shard_args.end(), gathering.begin(), gathering.end());
        shard_args.insert(shard_args.end(), corpus.paths.begin(), corpus.paths.end());
        const auto run = run_batch_in_process(shard_args);
        // Expected to succeed even where the single run was refused: whether a group has tokens
        // depends on all the files and is found only in the merge.
        ASSERT_EQ(run.status, 0) << run.err;
      }
      std::shuffle(merge.begin() + 1, merge.end(), random);
      // The labels, span and window are named again so that the merge can check them against what
      // the parts hold; other values would be refused.
      merge.insert(merge.end(), {"--out", out + "-merged.csv", "--clusters", cluster_label, "--cluster-span", span,
                                 "--collocates", collocate_label, "--window", window});
      if (std::find(gathering.begin(), gathering.end(), "--keywords-reference") != gathering.end()) {
        merge.push_back("--keywords-reference");
      }
      merge.insert(merge.end(), tables.begin(), tables.end());
      const auto merged = run_batch_in_process(merge);
      // After a refused single run the merge must be refused with the same status, and only the
      // last line of the message is compared, since what comes before it may differ.
      ASSERT_EQ(merged.status, single.status) << merged.err;
      if (single.status == 0) {
        EXPECT_EQ(read_tables(), single_tables);
      } else {
        EXPECT_EQ(last_line(merged.err), last_line(single.err));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Parts that do not belong together, or lack what a table needs

class MergeChecks : public ::testing::Test {
 protected:
  // Saves shard `id` of `shards` of a.txt, b.txt, c.txt searched with
  // patterns; returns the part's path.
  std::string part(const std::string& name, std::size_t id, std::size_t shards,
                   const std::string& patterns = "NEG== not\n", std::vector<std::string> extra = {}) {
    // The pattern file is named after the part, so parts made with different pattern sets do not
    // overwrite each other's patterns.
    std::vector<std::string> args = {"--patterns", dir_.write(name + "-patterns.txt", patterns), "--shard",
                                      std::to_string(id) + "/" + std::to_string(shards), "--out",
                                      (dir_.path() / (name + ".json")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), files_.begin(), files_.end());
    const auto run = run_batch_in_process(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Index 5 is the value of --out: three flags with one value each come first, and extra options
    // and files are added behind them. A new option put in front would shift it.
    return args[5];
  }

  // Takes any arguments of a merge, not only part paths: several tests add options to the list.
  // The table goes to table.csv in the test's own directory, so its existence shows whether a
  // merge got as far as writing.
  testing::BatchRun merge(std::vector<std::string> parts) {
    parts.insert(parts.begin(), "merge");
    parts.insert(parts.end(), {"--out", (dir_.path() / "table.csv").string()});
    return run_batch_in_process(parts);
  }

  // Must stay declared before files_, whose initializer writes through it; members are initialized
  // in the order of their declaration.
  TempDir dir_;
  // The sizes are 8, 12 and 7 bytes. Over two shards, b.txt goes to shard 0, a.txt to shard 1, and
  // c.txt also to shard 1, because 8 is less than 12. Several tests index into the parts by this
  // split, so changing a text can move files between them.
  std::vector<std::string> files_ = {dir_.write("a.txt", "not this"), dir_.write("b.txt", "nor that one"),
                                     dir_.write("c.txt", "not not")};
};

TEST_F(MergeChecks, RefusesPartsThatDoNotMakeOneRun) {
  const std::string p0 = part("p0", 0, 2);
  const std::string p1 = part("p1", 1, 2);
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    std::string message;
  };
  // The second shard 0 is made by the id 2/2, which wraps to 0, so the clash is between indexes
  // and not between file names or ids as typed.
  const std::vector<Case> cases = {
      {"a shard missing", {p0}, "the partial result of shard 1 of 2 is missing"},
      {"a shard twice", {p0, p1, part("again", 2, 2)}, "are both shard 0 of 2"},
      {"another pattern set", {p0, part("other", 1, 2, "NEG== not\nQ== \\?\n")}, "the pattern set differs"},
      {"another encoding", {p0, part("ansi", 1, 2, "NEG== not\n", {"--encoding", "ANSI"})}, "the encoding differs"},
      {"another case choice", {p0, part("case", 1, 2, "NEG== not\n", {"--case"})}, "the case choice differs"},
      {"another shard count", {p0, p1, part("three", 2, 3)}, "the number of shards differs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = merge(c.parts);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Holds only while no merge in this test has succeeded, which is why the good merge comes
    // after the loop.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "table.csv"));
  }
  EXPECT_EQ(merge({p1, p0}).status, 0);
}

TEST_F(MergeChecks, NamesAPartThatIsNoPartialResult) {
  const std::string p0 = part("p0", 0, 2);
  // Three ways to be no part: valid JSON of another format, text that is not JSON, and a real part
  // cut off after 40 bytes, as an interrupted write would leave it.
  for (const std::string& content : {std::string("{\"format\": \"something else\"}"), std::string("not json"),
                                     file_content(p0).substr(0, 40)}) {
    const std::string broken = dir_.write("broken.json", content);
    const auto run = merge({p0, broken});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(broken + ": not a partial result of quorvel-batch"), std::string::npos) << run.err;
  }
}

// Parts changed by hand (or by a broken disk) after a real run: each must be
// refused, naming the part and the field, before any table is written.
TEST_F(MergeChecks, RefusesTamperedPartsNamingThePartAndTheField) {
  using json = nlohmann::ordered_json;
  // Two labels, so that a part has a second row of counts to rename, repeat or drop while the
  // first stays right.
  const std::string p0 = part("p0", 0, 2, "NEG== not\nQ== \\?\n");
  const std::string p1 = part("p1", 1, 2, "NEG== not\nQ== \\?\n");
  const json original = json::parse(file_content(p1));
  ASSERT_EQ(original["files"].size(), 2u) << original.dump();  // a.txt and c.txt, the two small files

  const std::string tampered = (dir_.path() / "tampered.json").string();
  const std::string in_tampered = tampered + ": ";
  // edit changes a copy of the untouched part 1. The message names the place as a path into the
  // JSON: files[0].counts[1][0] is the label of the second row of the first file, and [1] in its
  // place would be the count.
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::string message;
  };
  // Large values are chosen around the limits: 2^63 is past the largest shard count and refused as
  // a field, while 2^31 is within it and refused only because the other part says 2. A count of
  // 2^40 is above the limit of 4294967296 for one label in one file.
  const std::vector<Case> cases = {
      {"shard count 2^63", [](json& j) { j["shard"]["count"] = std::uint64_t{1} << 63; },
       in_tampered + "shard.count: 9223372036854775808 is more than the 4294967295 possible"},
      {"shard count 2^31, other parts 2", [](json& j) { j["shard"]["count"] = std::uint64_t{1} << 31; },
       "the number of shards differs"},
      {"shard index past the count", [](json& j) { j["shard"]["index"] = 2; },
       in_tampered + "shard.index: 2 is not below the shard count 2"},
      {"negative shard count", [](json& j) { j["shard"]["count"] = -2; },
       in_tampered + "shard.count: -2 is not a whole number of 0 or more"},
      {"a renamed label", [](json& j) { j["files"][0]["counts"][1][0] = "QQ"; },
       in_tampered + "files[0].counts[1][0]: the label QQ where the pattern set has Q"},
      {"empty counts", [](json& j) { j["files"][1]["counts"] = json::array(); },
       in_tampered + "files[1].counts: 0 labels where the pattern set has 2"},
      {"an extra label", [](json& j) { j["files"][0]["counts"].push_back(json::array({"X", 1})); },
       in_tampered + "files[0].counts: 3 entries, more than the 2 possible"},
      {"a label counted twice", [](json& j) { j["files"][0]["counts"][1] = j["files"][0]["counts"][0]; },
       in_tampered + "files[0].counts[1][0]: the label NEG where the pattern set has Q"},
      {"a label twice in the pattern set", [](json& j) { j["patterns"][1][0] = "NEG"; },
       in_tampered + "patterns[1]: the label NEG is there twice"},
      {"a negative count", [](json& j) { j["files"][0]["counts"][0][1] = -5; },
       in_tampered + "files[0].counts[0][1]: -5 is not a whole number of 0 or more"},
      {"a fractional count", [](json& j) { j["files"][0]["counts"][0][1] = 2.5; },
       in_tampered + "files[0].counts[0][1]: 2.5 is not a whole number of 0 or more"},
      {"a count as text", [](json& j) { j["files"][0]["counts"][0][1] = "2"; },
       in_tampered + "files[0].counts[0][1]: \"2\" is not a whole number of 0 or more"},
      {"a count no search can reach", [](json& j) { j["files"][0]["counts"][0][1] = std::uint64_t{1} << 40; },
       in_tampered + "files[0].counts[0][1]: 1099511627776 is more than the 4294967296 possible"},
      {"negative words", [](json& j) { j["files"][1]["words"] = -1; },
       in_tampered + "files[1].words: -1 is not a whole number of 0 or more"},
      {"a file not in the list", [](json& j) { j["files"][0]["name"] = "z.txt"; },
       in_tampered + "files[0].name: the file z.txt is not in the corpus file list"},
      {"a file twice in one part", [](json& j) { j["files"][1] = j["files"][0]; },
       in_tampered + "files[1].name: the file a.txt is there twice"},
      {"a corpus file listed twice", [](json& j) { j["corpus"][2] = j["corpus"][0]; },
       in_tampered + "corpus[2]: the file a.txt is listed twice"},
      {"a total that is not the list's", [](json& j) { j["total"] = 4; },
       in_tampered + "total: the file list is not as long as its total says"},
      {"a file in two parts",
       [&](json& j) { j["files"].push_back(json::parse(file_content(p0))["files"][0]); },
       "file b.txt is in both " + p0 + " and " + tampered},
      {"the corpus list differs",
       [](json& j) {
         // The total is raised along with the list; otherwise the check of the list's length
         // against its total would refuse the part before the lists of the two parts are compared.
         j["corpus"].push_back("d.txt");
         j["total"] = 4;
       },
       in_tampered + "the corpus file list differs from that of " + p0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the original each time, so a case shows the effect of its own edit alone.
    json part = original;
    c.edit(part);
    dir_.write("tampered.json", part.dump(1));
    const auto run = merge({p0, tampered});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "table.csv"));
  }
  // A key twice in one object: JSON readers keep either value, so a part
  // that holds one cannot be trusted. Made by editing the text, which a
  // JSON library would never write.
  const std::string text = original.dump(1);
  // Changes the first occurrence only, in a copy of the text. The check that the key was found
  // comes first, because replace at npos throws and would hide which key was missing.
  const auto with_text_replaced = [&](const std::string& from, const std::string& to) {
    std::string edited = text;
    const std::size_t at = edited.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return edited.replace(at, from.size(), to);
  };
  // The repeated total and shard count have the same value as the real ones, 3 and 2, so a
  // repeated key is refused even when both values agree; the repeated words entry has another
  // value.
  const std::vector<std::pair<std::string, std::string>> duplicates = {
      {with_text_replaced("\"total\":", "\"total\": 3,\n \"total\":"), in_tampered + "the key total is there twice"},
      {with_text_replaced("\"words\":", "\"words\": 99,\n   \"words\":"),
       in_tampered + "files[0]: the key words is there twice"},
      {with_text_replaced("\"count\":", "\"count\": 2, \"count\":"), in_tampered + "shard: the key count is there twice"},
  };
  for (const auto& [content, message] : duplicates) {
    SCOPED_TRACE(message);
    dir_.write("tampered.json", content);
    const auto run = merge({p0, tampered});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "table.csv"));
  }
  // -0 is 0, as every JSON reader takes it.
  ASSERT_EQ(merge({p1, p0}).status, 0);
  // The table of the untouched parts, kept to compare with the merge in which the zeros are
  // written as -0.
  const std::string table = file_content((dir_.path() / "table.csv").string());
  // Dumped without indentation, so that a row of counts appears as [\"Q\",0] and can be found as
  // plain text.
  std::string minus_zero = original.dump();
  ASSERT_NE(minus_zero.find("[\"Q\",0]"), std::string::npos) << minus_zero;
  // Replaces all occurrences. The loop ends because the new text, with its minus sign, no longer
  // contains the text searched for; 7 is the length of the old one.
  for (std::size_t at = minus_zero.find("[\"Q\",0]"); at != std::string::npos; at = minus_zero.find("[\"Q\",0]", at)) {
    minus_zero.replace(at, 7, "[\"Q\",-0]");
  }
  dir_.write("tampered.json", minus_zero);
  const auto zero = merge({p0, tampered});
  ASSERT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(file_content((dir_.path() / "table.csv").string()), table);
  std::filesystem::remove(dir_.path() / "table.csv");

  // Both parts claiming 2^31 shards: the missing third is found without
  // making room for two billion.
  json huge = json::parse(file_content(p0));
  // Both parts have to claim the same count, or the merge would stop at the differing shard
  // numbers and never look for missing shards. Indexes 0 and 1 are there, so 2 is the first one
  // missing.
  huge["shard"]["count"] = std::uint64_t{1} << 31;
  const std::string huge0 = dir_.write("huge0.json", huge.dump());
  huge = original;
  huge["shard"]["count"] = std::uint64_t{1} << 31;
  const auto run = merge({huge0, dir_.write("huge1.json", huge.dump())});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the partial result of shard 2 of 2147483648 is missing"), std::string::npos) << run.err;
  // The untouched parts still merge.
  EXPECT_EQ(merge({p1, p0}).status, 0);
}

// Scripts that read parts see version 1, as before, until a shard gathers
// words; only then does the part need the reader of version 2.
TEST_F(MergeChecks, APartIsVersionTwoOnlyWhenItHoldsGatheredWords) {
  using json = nlohmann::ordered_json;
  EXPECT_EQ(json::parse(file_content(part("v1", 0, 2))).at("version"), 1);
  EXPECT_EQ(json::parse(file_content(part("v2", 0, 2, "NEG== not\n", {"--gather-words"}))).at("version"), 2);
}

TEST_F(MergeChecks, RefusesAWordTableItsPartsDidNotGather) {
  // The spans are part of what is gathered: a merge can only ask for clusters of NEG with 1,1 and
  // collocates of NEG with 2,2 from these parts.
  const std::vector<std::string> gathering = {"--gather-words", "--clusters", "NEG", "--cluster-span", "1,1",
                                              "--collocates", "NEG", "--window", "2,2"};
  const std::vector<std::string> gathered = {part("g0", 0, 2, "NEG== not\n", gathering),
                                             part("g1", 1, 2, "NEG== not\n", gathering)};
  const std::vector<std::string> plain = {part("p0", 0, 2), part("p1", 1, 2)};
  const std::string table = (dir_.path() / "words.csv").string();
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    std::vector<std::string> options;
    std::string message;
  };
  // The first four cases ask parts that gathered nothing, the others ask for something else than
  // was gathered. The case of another window gives no --window, so the 5,5 in its message is the
  // default.
  const std::vector<Case> cases = {
      {"a word list of parts without types", plain, {"--wordlist-out", table},
       "cannot merge: the parts hold no types for the word list, keywords or collocates; run the shards with --gather-words"},
      {"forms of parts without forms", plain, {"--forms-out", table},
       "cannot merge: the parts hold no forms; run the shards with --gather-words"},
      {"collocates where none were gathered", plain, {"--collocates", "NEG", "--collocates-out", table},
       "cannot merge: the parts hold no types"},
      {"clusters where none were gathered", plain,
       {"--clusters", "NEG", "--cluster-span", "1,1", "--clusters-out", table},
       "cannot merge: the parts hold no clusters of NEG with --cluster-span 1,1 (they hold none); run the shards with --clusters "
       "NEG --cluster-span 1,1"},
      {"clusters of another span", gathered, {"--clusters", "NEG", "--cluster-span", "0,1", "--clusters-out", table},
       "cannot merge: the parts hold no clusters of NEG with --cluster-span 0,1 (they hold those of NEG with --cluster-span 1,1)"},
      {"collocates of another window", gathered, {"--collocates", "NEG", "--collocates-out", table},
       "cannot merge: the parts hold no collocates of NEG with --window 5,5 (they hold those of NEG with --window 2,2)"},
      {"keywords of a reference the parts lack", gathered, {"--keywords-reference", "--keywords-out", table},
       "cannot merge: the parts hold no reference corpus; run the shards with --keywords-reference and --reference"},
      {"a label the parts lack", gathered, {"--clusters", "Q", "--cluster-span", "1,1", "--clusters-out", table},
       "--clusters: the pattern file has no label Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.parts;
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = merge(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("quorvel-batch: " + c.message), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(table));
  }
  // Parts that gathered differently are not one run.
  const auto mixed = merge({gathered[0], plain[1], "--wordlist-out", table});
  // Status 1 and not 2: here the parts disagree with each other, whereas the cases above are parts
  // that agree but lack what was asked.
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find(plain[1] + ": the gathered words (or the reference corpus) differ from those of " +
                           gathered[0]),
            std::string::npos)
      << mixed.err;
  // What was gathered merges.
  std::vector<std::string> args = gathered;
  // Repeats the gathered window, since the default would be refused. The clusters are not asked
  // for: parts may hold more than a merge uses.
  args.insert(args.end(), {"--wordlist-out", table, "--collocates", "NEG", "--window", "2,2", "--collocates-out",
                           (dir_.path() / "collocates.csv").string()});
  const auto run = merge(args);
  // The expected rows follow from the three texts: "not" occurs once in a.txt and twice in c.txt,
  // so its frequency is 3, its range 2 of 3 files and its rate 3 / 7 * 1000 = 428.571. The types
  // that occur once have 1 / 7 * 1000 = 142.857 and stand in alphabetical order.
  ASSERT_EQ(run.status, 0) << run.err;
  // a.txt "not this", b.txt "nor that one", c.txt "not not": 7 tokens.
  EXPECT_EQ(file_content(table), "\xEF\xBB\xBF"
                                 "TYPE,FREQUENCY,RANGE,\"PER 1,000 TOKENS\"\n"
                                 "not,3,2 / 3,428.571\n"
                                 "nor,1,1 / 3,142.857\n"
                                 "one,1,1 / 3,142.857\n"
                                 "that,1,1 / 3,142.857\n"
                                 "this,1,1 / 3,142.857\n");
}

TEST_F(MergeChecks, PartsWithoutGatheredWordsStillMergeForTheCountsTables) {
  // A part as the first version wrote it: no "gathered" member, version 1.
  using json = nlohmann::ordered_json;
  const std::string p0 = part("p0", 0, 2);
  const std::string p1 = part("p1", 1, 2);
  ASSERT_EQ(merge({p0, p1}).status, 0);
  const std::string table = file_content((dir_.path() / "table.csv").string());
  // Removed so that the comparison below can only read what the merge with the old part wrote.
  std::filesystem::remove(dir_.path() / "table.csv");
  json old = json::parse(file_content(p1));
  // A shard run without --gather-words leaves the member out altogether, so setting the version is
  // all it takes to get a part of the first form.
  EXPECT_FALSE(old.contains("gathered"));
  old["version"] = 1;
  const std::string old1 = dir_.write("old1.json", old.dump(1));
  ASSERT_EQ(merge({p0, old1}).status, 0);
  EXPECT_EQ(file_content((dir_.path() / "table.csv").string()), table);
  // A version this program does not know is refused.
  old["version"] = 3;
  const auto newer = merge({p0, dir_.write("new1.json", old.dump(1))});
  EXPECT_EQ(newer.status, 1);
  EXPECT_NE(newer.err.find("written by another version"), std::string::npos) << newer.err;
}

TEST_F(MergeChecks, RefusesTamperedGatheredWordsNamingTheField) {
  using json = nlohmann::ordered_json;
  const std::string reference = dir_.write("ref.txt", "not a reference");
  const std::string other_reference = dir_.write("ref2.txt", "a second one");
  // Two reference files over two shards, so each part counts one of them and the merge has to put
  // the reference corpus together again.
  const std::vector<std::string> gathering = {"--gather-words", "--keywords-reference", "--reference", reference,
                                              "--reference", other_reference};
  const std::string p0 = part("p0", 0, 2, "NEG== not\n", gathering);
  const std::string p1 = part("p1", 1, 2, "NEG== not\n", gathering);
  const json original = json::parse(file_content(p1));
  // The cases edit reference file 0 of this part and expect the other file in part 0, so the split
  // has to be one each.
  ASSERT_EQ(original["gathered"]["reference"]["files"].size(), 1u) << original.dump();
  const std::string tampered = (dir_.path() / "tampered.json").string();
  const std::string in_tampered = tampered + ": gathered.";
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::string message;
  };
  // The types of a file are a flat list of pairs: even positions hold an index into
  // gathered.strings, odd ones the frequency. So types[0] = 999 points past the strings, and
  // types[1] = 0 is a type that never occurs.
  const std::vector<Case> cases = {
      {"an index past the strings", [](json& j) { j["gathered"]["files"][0]["types"][0] = 999; },
       in_tampered + "files[0].types[0]: 999 is not a whole number from 0 to "},
      {"a frequency of 0", [](json& j) { j["gathered"]["files"][0]["types"][1] = 0; },
       in_tampered + "files[0].types[1]: 0 is not a whole number from 1 to 4294967295"},
      {"a type twice in a file",
       [](json& j) {
         // Appends a whole pair, index and frequency, so that the list keeps an even length and it
         // is the repeated type that is refused; the next case adds half a pair for the other
         // check.
         json& types = j["gathered"]["files"][0]["types"];
         types.push_back(types[0]);
         types.push_back(1);
       },
       "is there twice"},
      {"half a pair", [](json& j) { j["gathered"]["files"][0]["types"].push_back(0); },
       in_tampered + "files[0].types: not pairs of a type and its frequency"},
      {"forms of too few labels", [](json& j) { j["gathered"]["files"][0]["forms"] = json::array(); },
       in_tampered + "files[0].forms: 0 labels where the pattern set has 1"},
      {"a file's words missing", [](json& j) { j["gathered"]["files"].erase(0); },
       in_tampered + "files: 1 files where the part has 2"},
      {"clusters of an unknown label",
       [](json& j) { j["gathered"]["kinds"]["clusters"] = {{"label", "Q"}, {"span", {1, 1}}}; },
       in_tampered + "kinds.clusters.label: the pattern set has no label Q"},
      {"a window past 20",
       [](json& j) { j["gathered"]["kinds"]["collocates"] = {{"label", "NEG"}, {"window", {1, 21}}}; },
       in_tampered + "kinds.collocates.window[1]: 21 is not a whole number from 1 to 20"},
      {"a reference file not in its list", [](json& j) { j["gathered"]["reference"]["files"][0]["name"] = "x.txt"; },
       in_tampered + "reference.files[0].name: x.txt is not in the reference corpus's list"},
      {"a reference file in both parts",
       [&](json& j) {
         // To get as far as the check across parts, the rest must stay consistent. The strings
         // come along because the copied entries hold indexes into them. Part 0 has one searched
         // file where this part has two, so its entry is doubled to keep the number of files
         // right.
         j["gathered"]["reference"]["files"] = json::parse(file_content(p0))["gathered"]["reference"]["files"];
         j["gathered"]["strings"] = json::parse(file_content(p0))["gathered"]["strings"];
         j["gathered"]["files"] = json::parse(file_content(p0))["gathered"]["files"];
         j["gathered"]["files"].push_back(j["gathered"]["files"][0]);
       },
       " is in both " + p0 + " and " + tampered},
      {"a reference file in neither part", [](json& j) { j["gathered"]["reference"]["files"] = json::array(); },
       "no partial result holds reference file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json part = original;
    c.edit(part);
    dir_.write("tampered.json", part.dump(1));
    // Asks for keywords against the reference corpus, so that the merge needs the gathered words
    // and the reference files that the cases change.
    const auto run = merge({p0, tampered, "--keywords-reference", "--keywords-out",
                            (dir_.path() / "keywords.csv").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "table.csv"));
  }
  // The same request with the untouched parts succeeds, which shows that the refusals above come
  // from the edits and not from the options.
  EXPECT_EQ(merge({p1, p0, "--keywords-reference", "--keywords-out", (dir_.path() / "keywords.csv").string()}).status,
            0);
}

TEST_F(MergeChecks, KeepsFileNamesThatAreNotUtf8) {
  // A Latin-1 name ("caf\xE9.txt") goes through the parts as its bytes and
  // comes out of the merge as one run writes it: valid UTF-8, the byte that
  // is none as U+FFFD.
  files_.push_back(dir_.write("caf\xE9.txt", "not"));
  // The single run gets the same files and patterns as the parts, and its table is the standard
  // for how the name has to be written.
  std::vector<std::string> single = {"--patterns", dir_.write("patterns.txt", "NEG== not\n"), "--out",
                                     (dir_.path() / "single.csv").string()};
  single.insert(single.end(), files_.begin(), files_.end());
  ASSERT_EQ(run_batch_in_process(single).status, 0);
  ASSERT_EQ(merge({part("p0", 0, 2), part("p1", 1, 2)}).status, 0);
  const std::string table = file_content((dir_.path() / "table.csv").string());
  // The one byte E9 becomes the three bytes EF BF BD. This pins the form of the name; the
  // comparison after it would also pass if the run and the merge both wrote the raw byte.
  EXPECT_NE(table.find(",caf\xEF\xBF\xBD.txt"), std::string::npos) << table;
  EXPECT_EQ(table, file_content((dir_.path() / "single.csv").string()));
}

}  // namespace
}  // namespace quorvel
