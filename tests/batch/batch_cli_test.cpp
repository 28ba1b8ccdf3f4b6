// quorvel-batch end to end, as a process: exit statuses and usage, what it
// says on standard error and output, and tables and concordances compared
// with what the probe (the window's road) saves for the same inputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/io/corpus_encoding.h"
#include "tests/batch/batch_test_support.h"
#include "tests/foundation/shell_command.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using testing::file_content;
using testing::TempDir;
using testing::replace_all;

// Outcome of one finished child process. Output and errors stay in separate strings because many
// tests check not just that a text was written but on which of the two streams, and that the other
// one stayed empty.
struct ProcessRun {
  int status;
  std::string out;
  std::string err;
};

// Runs program in dir with args; "{dir}" in an argument stands for dir.
ProcessRun run(const TempDir& dir, const char* program, const std::vector<std::string>& args) {
  testing::ProgramRun result = testing::run_program_in(dir.path(), program, args);
  return {result.exit_code, std::move(result.out), std::move(result.err)};
}

// The child works in the fixture's folder, so the bare names in a test's arguments (a.txt, t.csv)
// mean files of that folder, and the messages repeat them as typed. Each argument is a string of
// its own, so a name with a space needs no quoting by the test.
ProcessRun batch(const TempDir& dir, const std::vector<std::string>& args) {
  return run(dir, QUORVEL_BATCH_PATH, args);
}

// The search moves on by one character, not by the length of part, so overlapping hits count:
// "\t?\t" in "\t?\t?\t" gives 2. An empty part would give the text's length plus 1, so callers
// pass something to look for.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The cells of a tab-separated table by heading, row by row.
std::vector<std::map<std::string, std::string>> rows_by_heading(const std::string& text) {
  // Split into fields first, so that the heading line is at hand when the later lines are turned
  // into maps. Nothing is unquoted here, which is why the tests use this on tab-separated .txt and
  // not on .csv files.
  std::vector<std::vector<std::string>> lines;
  // The three bytes are the UTF-8 byte order mark the tables begin with. Left in, they would
  // become part of the first heading, and a lookup of "PATTERN" or "FILE" would find nothing.
  std::istringstream in(text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0));
  for (std::string line; std::getline(in, line);) {
    lines.emplace_back();
    // getline yields no field after a final delimiter, so a row ending in an empty cell would lose
    // it. With the extra tab, "a\t" becomes "a\t\t" and gives the fields "a" and "".
    std::istringstream fields(line + '\t');
    for (std::string field; std::getline(fields, field, '\t');) lines.back().push_back(field);
  }
  std::vector<std::map<std::string, std::string>> rows;
  // Starts after the heading line, so rows[0] is the first line of data. For empty text the loop
  // body does not run and lines[0] is not touched.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    rows.emplace_back();
    // Stops at the shorter of heading and row. A row with too few cells then simply lacks the last
    // headings: at() throws for them, while operator[] on a copy gives an empty string.
    for (std::size_t column = 0; column < lines[0].size() && column < lines[i].size(); ++column) {
      rows.back()[lines[0][column]] = lines[i][column];
    }
  }
  return rows;
}

// Three files: prose, CR LF line ends, and an empty one; a label with an
// invalid expression and one that matches nowhere.
class BatchCli : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one starts from these files in a
  // folder of its own and may overwrite or add files without disturbing the others.
  BatchCli() {
    // NEG holds two expressions split by the semicolon, and its count is their sum. BAD's lone
    // parenthesis does not compile, so a run that is to reach the search with this file needs
    // --skip-invalid.
    dir_.write("patterns.txt", "NEG== \\bnot\\b; n't\nQ== \\?\nBAD== (\nNONE== zzz\n");
    // NEG matches twice here, "not" by the first expression and the "n't" of "don't" by the
    // second, and Q once. In b.txt it is the other way round, NEG 1 and Q 2, so swapped columns or
    // rows show up in the expected tables.
    dir_.write("a.txt", "I do not know. Do you?\nNo, I don't.\n");
    dir_.write("b.txt", "Is it? Is it not?\r\nIt is.");
    dir_.write("c.txt", "");
  }

  // The fixture's invalid expression counts 0 here; BatchCli.InvalidExpressions
  // is the test of the run it stops.
  std::vector<std::string> with_corpus(std::vector<std::string> args) const {
    // The files go behind whatever the caller gives, so an option that takes a value must come
    // with it, or it would swallow --skip-invalid. The order a, b, c is the order of the columns
    // in the expected tables.
    args.insert(args.end(), {"--skip-invalid", "a.txt", "b.txt", "c.txt"});
    return args;
  }

  // Protected, not private, because the test bodies and the derived fixture are subclasses that
  // read and write the folder directly.
  TempDir dir_;
};

// Status 2 stands for a command line that cannot be carried out as given, 1 for a run that failed.
// Several cases name files that do not exist, such as p.json and m.csv, and still expect 2, so the
// options have to be checked before those files are read.
TEST_F(BatchCli, UsageErrorsExitTwoWithTheUsageAndAnExample) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // Messages may be given in part, since they are searched for and not compared whole. Two cases
  // sit just past a limit: shard 5 of 4 breaks I <= N, and 4294967296 is one more than the largest
  // count, 4294967295. In the case with two labels and one output, the second label is left
  // without a file.
  const std::vector<Case> cases = {
      {"nothing", {}, "option --patterns is required"},
      {"no output", {"--patterns", "patterns.txt", "a.txt"}, "option --out is required"},
      {"no corpus", {"--patterns", "patterns.txt", "--out", "t.csv"}, "no corpus files given"},
      {"empty file list", {"--patterns", "patterns.txt", "--out", "t.csv", "--files-from", "c.txt"}, "no corpus files given"},
      {"two lists from standard input", {"--patterns", "patterns.txt", "--out", "t.csv", "--files-from", "-", "--files-from0", "-"}, "only one list can come from standard input (-)"},
      {"unknown option", {"--patterns", "patterns.txt", "--out", "t.csv", "--fast", "a.txt"}, "unknown option --fast"},
      {"unknown mode", {"--patterns", "patterns.txt", "--out", "t.csv", "--mode", "percent", "a.txt"}, "unknown mode 'percent'"},
      {"unknown encoding", {"--patterns", "patterns.txt", "--out", "t.csv", "--encoding", "latin1", "a.txt"}, "unknown encoding"},
      {"value missing", {"--patterns", "patterns.txt", "a.txt", "--out"}, "option --out needs a value"},
      {"shard beyond count", {"--patterns", "patterns.txt", "--shard", "5/4", "--out", "p.json", "a.txt"}, "--shard wants I/N"},
      {"mode with shard", {"--patterns", "patterns.txt", "--shard", "0/2", "--mode", "ratio", "--out", "p.json", "a.txt"}, "--shard saves counts only: give --mode, --transpose and --guard-formulas to merge"},
      {"guard with shard", {"--patterns", "patterns.txt", "--shard", "0/2", "--guard-formulas", "--out", "p.json", "a.txt"}, "--shard saves counts only"},
      {"a concordance without its output", {"--patterns", "patterns.txt", "--out", "t.csv", "--concordance", "NEG", "--concordance-out", "n.txt", "--concordance", "Q", "a.txt"}, "--concordance and --concordance-out go together, one --concordance-out for each --concordance"},
      {"a shard count beyond a part's", {"--patterns", "patterns.txt", "--shard", "1/4294967296", "--out", "p.json", "a.txt"}, "--shard wants I/N with 0 <= I <= N and 1 <= N <= 4294967295"},
      {"concordance without output", {"--patterns", "patterns.txt", "--out", "t.csv", "--concordance", "NEG", "a.txt"}, "--concordance and --concordance-out go together"},
      {"concordance of no label", {"--patterns", "patterns.txt", "--out", "t.csv", "--concordance", "NOPE", "--concordance-out", "c.txt", "a.txt"}, "--concordance: the pattern file has no label NOPE"},
      {"merge without parts", {"merge", "--out", "t.csv"}, "merge needs the partial results"},
      {"merge without output", {"merge", "p.json"}, "option --out is required"},
      {"dispersion with shard", {"--patterns", "patterns.txt", "--shard", "0/2", "--dispersion-out", "d.csv", "--out", "p.json", "a.txt"}, "--shard saves counts only: give --dispersion-out and --compare to merge"},
      {"compare without output", {"--patterns", "patterns.txt", "--out", "t.csv", "--metadata", "m.csv", "--group-by", "l1", "--compare", "x", "y", "a.txt"}, "--compare needs --metadata, --group-by and --compare-out"},
      {"compare without metadata", {"merge", "p.json", "--out", "t.csv", "--group-by", "l1", "--compare", "x", "--rest", "--compare-out", "c.csv"}, "--compare needs --metadata, --group-by and --compare-out"},
      {"metadata without compare", {"--patterns", "patterns.txt", "--out", "t.csv", "--metadata", "m.csv", "--group-by", "l1", "a.txt"}, "--metadata, --group-by and --compare-out go with --compare"},
      {"compare with one group", {"merge", "p.json", "--out", "t.csv", "--compare", "x"}, "option --compare needs two values: A and B, or A and --rest"},
      {"compare a group with itself", {"merge", "p.json", "--out", "t.csv", "--metadata", "m.csv", "--group-by", "l1", "--compare", "x", "x", "--compare-out", "c.csv"}, "--compare needs two different groups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun result = batch(dir_, c.args);
    EXPECT_EQ(result.status, 2);
    // An invalid expression in the pattern file also ends with status 2, so the status alone would
    // not tell that the right complaint was made. The program's name in front ties the message to
    // the start of the complaint.
    EXPECT_NE(result.err.find("quorvel-batch: " + c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Examples:\n  quorvel-batch --patterns"), std::string::npos);
    // The cases share one folder, so a table saved by any of them stays and fails this check in
    // the later ones too; the first trace that fails names the culprit.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "t.csv"));
  }
}

TEST_F(BatchCli, HelpGoesToStandardOutputAndSucceeds) {
  // The first list spells out its type because the element type of the whole braced list is
  // deduced from it; the bare second list then converts to the same type.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"merge", "-h"}}) {
    const ProcessRun result = batch(dir_, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("usage: quorvel-batch"), std::string::npos);
    EXPECT_NE(result.out.find("Examples:"), std::string::npos);
    // Asked-for help is a result and not a complaint, so standard error must hold nothing at all.
    // After a usage error the same usage text goes to standard error instead.
    EXPECT_EQ(result.err, "");
  }
}

// These command lines are well formed, but something they name cannot be read or written. That is
// status 1, and the message carries the system's reason followed by the path as the user gave it.
TEST_F(BatchCli, FailuresExitOneNamingTheFileAndTheReason) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // The cases that should fail in the search give --skip-invalid, or BAD would stop them with
  // status 2. The cases with an output that cannot be saved leave it out and still expect 1, so
  // outputs are checked before the expressions. Likewise /dev/null is complained of in a merge
  // whose part is missing as well.
  const std::vector<Case> cases = {
      {"pattern file missing", {"--patterns", "gone.txt", "--out", "t.csv", "a.txt"},
       "Failed to load pattern file: No such file or directory: gone.txt"},
      {"pattern file without labels", {"--patterns", "a.txt", "--out", "t.csv", "a.txt"}, "a.txt holds no pattern"},
      {"corpus file missing", {"--patterns", "patterns.txt", "--skip-invalid", "--out", "t.csv", "a.txt", "gone.txt", "b.txt"},
       "search failed: No such file or directory: gone.txt"},
      {"corpus file a directory", {"--patterns", "patterns.txt", "--skip-invalid", "--out", "t.csv", "a.txt", "{dir}"},
       "search failed: Is a directory: {dir}"},
      {"file list missing", {"--patterns", "patterns.txt", "--out", "t.csv", "--files-from", "gone.list"},
       "cannot read the file list: No such file or directory: gone.list"},
      {"table's folder missing", {"--patterns", "patterns.txt", "--out", "no/such/dir/t.csv", "a.txt"},
       "--out cannot be saved: No such file or directory: no/such/dir/t.csv"},
      {"concordance's folder missing",
       {"--patterns", "patterns.txt", "--out", "t.csv", "--concordance", "NEG", "--concordance-out", "no/dir/c.txt", "a.txt"},
       "--concordance-out cannot be saved: No such file or directory: no/dir/c.txt"},
      {"part's folder missing", {"--patterns", "patterns.txt", "--shard", "0/1", "--out", "no/dir/p.json", "a.txt"},
       "--out cannot be saved: No such file or directory: no/dir/p.json"},
      {"table a device", {"--patterns", "patterns.txt", "--out", "/dev/null", "a.txt"},
       "--out cannot be saved: Not a regular file: /dev/null"},
      {"dispersion a folder", {"--patterns", "patterns.txt", "--out", "t.csv", "--dispersion-out", "{dir}", "a.txt"},
       "--dispersion-out cannot be saved: Is a directory: {dir}"},
      {"merged table a device", {"merge", "gone.json", "--out", "/dev/null"},
       "--out cannot be saved: Not a regular file: /dev/null"},
      {"part missing", {"merge", "gone.json", "--out", "t.csv"}, "No such file or directory: gone.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun result = batch(dir_, c.args);
    EXPECT_EQ(result.status, 1);
    // The folder's path is known only once the test runs, so the expected message carries a
    // placeholder that is filled in here before the comparison.
    const std::string message = replace_all(c.message, "{dir}", dir_.path().string());
    EXPECT_NE(result.err.find("quorvel-batch: " + message), std::string::npos) << result.err;
    // Clears away a table a case may have left, so that the check after the loop speaks of its own
    // run alone. Removing a file that does not exist is no error for std::filesystem::remove.
    std::filesystem::remove(dir_.path() / "t.csv");
  }
  // A failed search saves nothing, as the window refreshes nothing.
  EXPECT_EQ(batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", "--out", "t.csv", "a.txt", "gone.txt"}).status, 1);
  // a.txt could be read and has matches, yet no table with its column is kept: a table with a file
  // left out would look like a complete result.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "t.csv"));
}

TEST_F(BatchCli, SavesTheWindowsTable) {
  // Worked by hand: a.txt has 9 words, b.txt 7, c.txt none; the column of
  // c.txt keeps its whole zeros.
  const ProcessRun result = batch(dir_, with_corpus({"--patterns", "patterns.txt", "--mode", "ratio", "--out", "t.csv"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // Rates are matches per 1,000 words: NEG in a.txt is 2 / 9 * 1000 = 222.222 and in b.txt 1 / 7 *
  // 1000 = 142.857. The whole file is compared, so the byte order mark, the line ends and the
  // number of decimals are fixed here as well.
  EXPECT_EQ(file_content((dir_.path() / "t.csv").string()),
            "\xEF\xBB\xBF"
            "PATTERN,a.txt,b.txt,c.txt\n"
            "NEG,222.222,142.857,0\n"
            "Q,111.111,285.714,0\n"
            "BAD,0.0,0.0,0\n"
            "NONE,0.0,0.0,0\n");
}

// Runs both programs on the same input with the same settings and compares the saved files byte by
// byte, so no expected numbers are needed here. A change to how tables are written has to reach
// both roads or this test fails.
TEST_F(BatchCli, TablesMatchTheProbesSaveInEveryModeAndForm) {
  struct Case {
    const char* batch_mode;
    const char* window_mode;
    bool transpose;
    const char* out;
  };
  // The cases vary the mode, the direction, the suffix and the case of letters: "Ratio" and the
  // suffix ".CSV" must work as their lower-case forms do. The probe gets the mode in the window's
  // spelling, the batch in the one a user would type.
  const std::vector<Case> cases = {
      {"counts", "Counts", false, "t.csv"}, {"ratio", "Ratio", true, "t.csv"},
      {"tf-idf", "tf-idf", false, "t.txt"}, {"tf-idf", "tf-idf", true, "t.csv"},
      {"Ratio", "Ratio", false, "t.CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.batch_mode) + (c.transpose ? " transposed " : " ") + c.out);
    std::vector<std::string> batch_args = {"--patterns", "patterns.txt", "--encoding", "ANSI", "--case", "--mode",
                                           c.batch_mode, "--out", c.out};
    // The probe wants --corpus before each file where the batch takes bare names. Its table gets
    // the prefix "probe-", because both programs write into one folder and would otherwise
    // overwrite each other's result before the comparison.
    std::vector<std::string> probe_args = {"--patterns", "patterns.txt", "--encoding", "ANSI", "--case",
                                           "--corpus", "a.txt", "--corpus", "b.txt", "--corpus", "c.txt",
                                           "--mode", c.window_mode, "--save-results", std::string("probe-") + c.out,
                                           "--no-spans", "--json", "probe.json"};
    // Added to both lists or to neither: a table with files as rows can only equal another of the
    // same direction.
    if (c.transpose) {
      batch_args.push_back("--transpose");
      probe_args.push_back("--transpose");
    }
    ASSERT_EQ(batch(dir_, with_corpus(batch_args)).status, 0);
    ASSERT_EQ(run(dir_, QUORVEL_PROBE_PATH, probe_args).status, 0);
    const std::string table = file_content((dir_.path() / c.out).string());
    // Two empty strings would compare equal, so the batch's table has to hold something before the
    // equality below means anything.
    EXPECT_FALSE(table.empty());
    EXPECT_EQ(table, file_content((dir_.path() / (std::string("probe-") + c.out)).string()));
  }
}

TEST_F(BatchCli, ConcordanceListsEveryFilesLinesAsTheTabWould) {
  const ProcessRun result = batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--concordance",
                                                     "NEG", "--concordance-out", "lines.txt"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The probe saves one cell at a time: a.txt's lines, then b.txt's (c.txt
  // has none), each file with the heading line the batch writes once.
  std::string expected;
  for (const std::string file : {"a.txt", "b.txt"}) {
    // Each round saves to the same cell.txt, so its content has to be read before the next round
    // replaces it. The probe takes the cell as a file and a label, here the NEG cell of one
    // column.
    ASSERT_EQ(run(dir_, QUORVEL_PROBE_PATH,
                  {"--patterns", "patterns.txt", "--corpus", "a.txt", "--corpus", "b.txt", "--corpus", "c.txt",
                   "--concordance", file, "NEG", "--save-concordance", "cell.txt", "--json", "probe.json"})
                  .status,
              0);
    const std::string cell = file_content((dir_.path() / "cell.txt").string());
    // The first cell is kept whole for its heading line; from the next one everything up to and
    // including the first line break is cut. For a text without a line break, npos + 1 wraps to 0
    // and the cell is kept as it is.
    expected += expected.empty() ? cell : cell.substr(cell.find('\n') + 1);
  }
  EXPECT_EQ(file_content((dir_.path() / "lines.txt").string()), expected);
  // The count is checked on the probe's side too, so that both programs agreeing on too few lines
  // does not pass.
  EXPECT_EQ(occurrences(expected, "\n"), 4u);  // heading, two lines of a.txt, one of b.txt
  EXPECT_NE(result.err.find("3 concordance lines of NEG"), std::string::npos) << result.err;

  // A workbook when the name says so.
  ASSERT_EQ(batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--concordance", "NEG",
                                     "--concordance-out", "lines.xlsx"}))
                .status,
            0);
  // An .xlsx workbook is a ZIP archive, and "PK" are the first two bytes of one. That tells a
  // workbook from text under a workbook's name without unpacking it.
  EXPECT_EQ(file_content((dir_.path() / "lines.xlsx").string()).substr(0, 2), "PK");
}

// One invalid expression is reported on two streams with different rules: standard output repeats
// it for each of the three files, standard error has it once however many files there are. Scripts
// that read one stream depend on that split.
TEST_F(BatchCli, InvalidExpressionsOnceOnStandardErrorAndPerFileOnStandardOutput) {
  const ProcessRun result = batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The core's own line, once per file searched, as the window writes it.
  EXPECT_EQ(occurrences(result.out, "Regex error for pattern '('"), 3u) << result.out;
  EXPECT_EQ(occurrences(result.err, "Regex error for pattern '(' of label BAD: "), 1u) << result.err;
  // Not a terminal: plain lines, never a bar redrawn in place.
  EXPECT_EQ(result.err.find('\r'), std::string::npos);
  EXPECT_NE(result.err.find("quorvel-batch: 3/3 files"), std::string::npos) << result.err;
  // The summary comes last, on one line.
  const std::string last = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
  // The text ends in a line break, so rfind starts one character before it and finds the break
  // that ends the line above; last is then the whole final line with its own break. Were there a
  // single line, npos + 1 would be 0 and last the whole text.
  EXPECT_NE(last.find("3 files ("), std::string::npos) << last;
  // The line break at the end of the expected text shows that nothing follows the saved table's
  // name. The singular "expression" is for the one bad expression of the fixture; two give the
  // plural, as the test below expects.
  EXPECT_NE(last.find("1 invalid expression; Results saved to t.csv\n"), std::string::npos) << last;
}

TEST_F(BatchCli, AnInvalidExpressionStopsTheRunBeforeAnyFileIsSearched) {
  // Two invalid expressions in two labels: every one is listed, nothing is
  // searched (no per-file line on standard output) and nothing is saved,
  // neither a table nor a shard's part.
  dir_.write("two-bad.txt", "NEG== not; [a-\nBAD== (\n");
  for (const std::vector<std::string>& out : {std::vector<std::string>{"--out", "t.csv"},
                                              {"--shard", "0/2", "--out", "p.json"}}) {
    // out[1] is the value of the first option, "t.csv" or "0/2", which is enough to tell the two
    // rounds apart in a failure's trace.
    SCOPED_TRACE(out[1]);
    std::vector<std::string> args = {"--patterns", "two-bad.txt", "a.txt", "b.txt"};
    // Here the options come after the corpus files, so the run also shows that files and options
    // may be given in either order.
    args.insert(args.end(), out.begin(), out.end());
    const ProcessRun result = batch(dir_, args);
    // Status 2 as for a wrong command line, since the user has to mend the input or add an option
    // before a run can succeed; a search that started and failed gives 1.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("quorvel-batch: Regex error for pattern '[a-' of label NEG: "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("quorvel-batch: Regex error for pattern '(' of label BAD: "), std::string::npos);
    // The word belongs to a run that goes on without the expression. This run stops, so saying
    // "skipped" would tell the user that the other expressions had been counted.
    EXPECT_EQ(result.err.find("skipped"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("quorvel-batch: 2 invalid expressions: nothing was searched; mend the pattern file, "
                              "or give --skip-invalid to count them as 0 in every file\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("searched in"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "t.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "p.json"));
  }
}

TEST_F(BatchCli, SavesAConcordanceForEachPairInOrder) {
  // The labels and the outputs are given in two separate groups, not pair by pair: the first
  // --concordance belongs to the first --concordance-out and the second to the second, so NEG goes
  // to neg.txt and Q to q.xlsx.
  const ProcessRun result = batch(
      dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--concordance", "NEG", "--concordance",
                         "Q", "--concordance-out", "neg.txt", "--concordance-out", "q.xlsx"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // Each file holds its own label's lines: 3 of NEG, 3 of Q.
  const std::string neg = file_content((dir_.path() / "neg.txt").string());
  EXPECT_EQ(occurrences(neg, "\n"), 4u) << neg;
  // A line of Q would have a question mark as its node, alone between two tabs. None may be in
  // NEG's file, which shows that the labels were not mixed or swapped.
  EXPECT_EQ(occurrences(neg, "\t?\t"), 0u) << neg;
  EXPECT_EQ(file_content((dir_.path() / "q.xlsx").string()).substr(0, 2), "PK");
  EXPECT_NE(result.err.find("; 3 concordance lines of NEG; Concordance saved to neg.txt; 3 concordance lines of Q; "
                            "Concordance saved to q.xlsx"),
            std::string::npos)
      << result.err;
  // Two pairs writing one file are refused as any two outputs are.
  const ProcessRun clash = batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--concordance",
                                                    "NEG", "--concordance-out", "same.txt", "--concordance", "Q",
                                                    "--concordance-out", "./same.txt"}));
  // The two names differ as text, "same.txt" and "./same.txt", but lead to one file, so the
  // comparison has to be of the files meant and not of the spelling. Otherwise the second
  // concordance would replace the first.
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("--concordance-out ./same.txt is the same file as --concordance-out same.txt"),
            std::string::npos)
      << clash.err;
}

TEST_F(BatchCli, NulSeparatedListsAndControlCharactersInListedNames) {
  // find -print0's list: names may hold spaces and end in a NUL each.
  dir_.write("with space.txt", "not not");
  // The length is given because a string built from a plain literal would end at the first NUL.
  // The 22 bytes are 6 for a.txt with its NUL, 15 for the second name with its own, and the
  // literal's terminator, so the list ends in an empty path that must add no column.
  dir_.write("nul.list", std::string("a.txt\0with space.txt\0", 22));
  const ProcessRun listed =
      batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", "--files-from0", "nul.list", "--out", "t.csv"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The line break right after the second name shows that the table has these two columns and no
  // third.
  EXPECT_NE(file_content((dir_.path() / "t.csv").string()).find("PATTERN,a.txt,with space.txt\n"), std::string::npos);

  struct Case {
    const char* name;
    std::string content;
    const char* option;
    std::string message;
  };
  // Each content puts a control character where the chosen kind of list does not allow it, and the
  // message counts in that list's unit, lines or paths. A CR is refused inside a name, though CR
  // LF as a line end is accepted. In the last case the line break falls in the second NUL-ended
  // entry, hence path 2.
  const std::vector<Case> cases = {
      {"a NUL list given as lines", std::string("a.txt\0b.txt\0", 12), "--files-from",
       "nul.list, line 1: the path holds the control character U+0000; a list written by find -print0 goes to "
       "--files-from0"},
      {"a tab on the third line", "a.txt\nb.txt\nc.txt\t12\n", "--files-from",
       "nul.list, line 3: the path holds the control character U+0009"},
      {"a CR inside a name", "a.txt\rb.txt\n", "--files-from",
       "nul.list, line 1: the path holds the control character U+000D"},
      {"a line break in a NUL list", std::string("a.txt\0b.txt\nc.txt\0", 18), "--files-from0",
       "nul.list, path 2: the path holds the control character U+000A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("nul.list", c.content);
    const ProcessRun result = batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", c.option, "nul.list",
                                           "--out", "refused.csv"});
    EXPECT_EQ(result.status, 1);
    // The line break pins the end of the message, so the hint about --files-from0 must come with
    // the NUL and must be absent from the three other cases, where it would mislead.
    EXPECT_NE(result.err.find("quorvel-batch: " + c.message + "\n"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "refused.csv"));
  }
}

TEST_F(BatchCli, FormulaGuardIsOptInAndTouchesOnlyTextCellsOfTextFiles) {
  // A label, a file name and corpus text that a spreadsheet would run.
  dir_.write("formulas.txt", "=2*21== x\n-NEG== -not\n@Q== \\?\n");
  dir_.write("=1+1.txt", "-not this? x");
  // Together with the labels and the other file, names and text now begin with each of =, +, - and
  // @, the characters the guard has to look for at the start of a cell.
  dir_.write("+b.txt", "x");
  // Both rounds run the same command and save to the same three files, so the second replaces the
  // first and a check has to come before the next call. The value "-NEG" also shows that an option
  // takes a value that begins with a dash.
  const auto run_with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--patterns", "formulas.txt", "--transpose", "--out", "t.csv",
                                     "--concordance", "-NEG", "--concordance-out", "lines.txt",
                                     "--dispersion-out", "spread.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"=1+1.txt", "+b.txt"});
    const ProcessRun result = batch(dir_, args);
    EXPECT_EQ(result.status, 0) << result.err;
  };
  run_with({});
  // Without the option the cells are saved exactly as they are. "=1+1.txt" holds one x, one "-not"
  // and one question mark, and "+b.txt" one x, hence 1,1,1 and 1,0,0.
  EXPECT_EQ(file_content((dir_.path() / "t.csv").string()),
            "\xEF\xBB\xBF"
            "FILES,=2*21,-NEG,@Q\n"
            "=1+1.txt,1,1,1\n"
            "+b.txt,1,0,0\n");
  run_with({"--guard-formulas"});
  // The guard is an apostrophe in front of a text cell that begins with one of those characters.
  // FILES and the counts have none, so numbers stay numbers for whatever reads the table.
  EXPECT_EQ(file_content((dir_.path() / "t.csv").string()),
            "\xEF\xBB\xBF"
            "FILES,'=2*21,'-NEG,'@Q\n"
            "'=1+1.txt,1,1,1\n"
            "'+b.txt,1,0,0\n");
  // Every concordance field is text; the node "-not" starts a line of the file.
  const auto rows = rows_by_heading(file_content((dir_.path() / "lines.txt").string()));
  // Asserted, because rows[0] below may not be read from an empty vector. One line is expected:
  // "-not" occurs once in the two files.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("FILE"), "'=1+1.txt");
  EXPECT_EQ(rows[0].at("NODE"), "'-not");
  // The rows follow the order of the pattern file, so index 1 is its second label, -NEG.
  EXPECT_EQ(rows_by_heading(file_content((dir_.path() / "spread.txt").string()))[1].at("PATTERN"), "'-NEG");
}

// The window's notices about a file's encoding, on standard error.
TEST_F(BatchCli, FilesInADoubtfulEncodingAreNamedInTheWindowsWords) {
  // The literal is split because a hexadecimal escape takes in as many hex digits as follow:
  // joined, the "be" of "ber" would be read as part of \xBC.
  dir_.write("de.txt", "B\xC3\xA4r \xC3\xBC" "ber");
  // UTF-16LE with its byte order mark FF FE: 2 bytes for the mark and 2 for each of three letters
  // make 8. The length is needed since every second byte of the letters is a NUL.
  dir_.write("w16.txt", std::string("\xFF\xFEn\0o\0t\0", 8));
  // The big-endian file has no byte order mark, so it can be told only by its content. Seven
  // characters, the last a line break, take 14 bytes.
  dir_.write("w16be.txt", std::string("\0n\0o\0t\0 \0s\0o\0\n", 14));
  const ProcessRun result =
      batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", "--encoding", "ANSI", "--out", "t.csv", "de.txt",
                   "w16.txt", "w16be.txt", "a.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("quorvel-batch: de.txt: read as ANSI, but it looks like UTF-8: its accented letters and "
                            "symbols are counted wrongly; choose UTF-8 and search again.\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("quorvel-batch: w16.txt: read as ANSI, but it looks like UTF-16LE: its counts are "
                            "meaningless; choose UTF-16LE or Detect and search again.\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("quorvel-batch: w16be.txt: read as ANSI, but it looks like UTF-16BE"), std::string::npos)
      << result.err;
  // a.txt is plain ASCII, whose bytes mean the same in ANSI and in UTF-8, so there is nothing to
  // warn of. A notice for such files would bury the ones that matter.
  EXPECT_EQ(result.err.find("a.txt:"), std::string::npos) << result.err;
}

// The window's encoding names, in any case; Detect names each file's own.
TEST_F(BatchCli, TakesTheWindowsEncodingNamesAndNamesWhatDetectFound) {
  // Two bytes of byte order mark and the eight characters of "not not?" at two bytes each make 18.
  // Read rightly that is NEG 2 and Q 1, the numbers expected below.
  dir_.write("w16.txt", std::string("\xFF\xFEn\0o\0t\0 \0n\0o\0t\0?\0", 18));
  // "не то, не так" in Windows-1251
  dir_.write("ru.txt", "\xED\xE5 \xF2\xEE, \xED\xE5 \xF2\xE0\xEA");
  // The pattern is the word "не" in UTF-8, while the corpus file holds it in Windows-1251 as other
  // bytes. The count of 2 comes out only if the file is converted before the search and \b takes
  // Cyrillic letters as parts of words.
  dir_.write("ru-patterns.txt", "NE== \\b\xD0\xBD\xD0\xB5\\b\n");
  // The fixture's labels without BAD and NONE, so these runs need no --skip-invalid and the
  // expected tables stay short.
  dir_.write("en-patterns.txt", "NEG== \\bnot\\b; n't\nQ== \\?\n");

  ProcessRun result =
      batch(dir_, {"--patterns", "en-patterns.txt", "--encoding", "utf-16le", "--out", "t.csv", "w16.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(file_content((dir_.path() / "t.csv").string()), "\xEF\xBB\xBF" "PATTERN,w16.txt\nNEG,2\nQ,1\n");

  result = batch(dir_, {"--patterns", "ru-patterns.txt", "--encoding", "WINDOWS-1251", "--out", "t.csv", "ru.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(file_content((dir_.path() / "t.csv").string()), "\xEF\xBB\xBF" "PATTERN,ru.txt\nNE,2\n");

  // The two files are in different encodings within one run. One encoding applied to both would
  // spoil one of the columns, so the equal counts show that detection works file by file.
  result = batch(dir_, {"--patterns", "en-patterns.txt", "--encoding", "detect", "--out", "t.csv", "w16.txt", "a.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(file_content((dir_.path() / "t.csv").string()),
            "\xEF\xBB\xBF" "PATTERN,w16.txt,a.txt\nNEG,2,2\nQ,1,1\n");
  EXPECT_NE(result.err.find("quorvel-batch: w16.txt: detected as UTF-16LE.\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("quorvel-batch: a.txt: detected as UTF-8.\n"), std::string::npos) << result.err;

  // --help names every one of them.
  const std::string help = batch(dir_, {"--help"}).out;
  // Goes through the program's own list of choices, so an encoding added there without a word in
  // the help text fails this test.
  for (const CorpusEncoding encoding : encoding_choices()) {
    const std::string name(encoding_name(encoding));
    // A name counts only with a comma, a full stop or an opening bracket behind it. Otherwise a
    // name that is the beginning of a longer one would pass on the longer one's account.
    const auto named = [&](const char* after) { return help.find(name + after) != std::string::npos; };
    EXPECT_TRUE(named(",") || named(".") || named(" (")) << name;
  }
}

TEST_F(BatchCli, OnATerminalTheBarIsRedrawnInPlaceAndTheSummaryGetsItsOwnLine) {
  // This run takes place inside the test's own process, whose working folder is not the fixture's,
  // so each path has to be given in full.
  const std::string root = dir_.path().string() + "/";
  // The other tests capture a child's standard error, which is no terminal and gets plain lines.
  // Here the last argument asks for the terminal's form, which is why this test does not go
  // through batch().
  const testing::BatchRun result = testing::run_batch_in_process(
      {"--patterns", root + "patterns.txt", "--skip-invalid", "--out", root + "t.csv", root + "a.txt", root + "b.txt"},
      true);
  ASSERT_EQ(result.status, 0) << result.err;
  // \r goes back to the start of the line and ESC [ K erases to its end, so each state of the bar
  // overwrites the one before, even where the new text is shorter.
  EXPECT_NE(result.err.find("\r\033[K[........................] 0/2 files"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\r\033[K[########################] 2/2 files"), std::string::npos) << result.err;
  // No plain progress lines, and the bar's line ends before the summary.
  EXPECT_EQ(result.err.find("quorvel-batch: 2/2 files"), std::string::npos) << result.err;
  // The bar leaves the cursor on its own line. Without the line break in front, the summary would
  // be written straight after the bar's last state.
  EXPECT_NE(result.err.find("\nquorvel-batch: 2 files ("), std::string::npos) << result.err;
}

TEST_F(BatchCli, SavesTheDispersionTable) {
  // By hand: W = 9 + 7 + 0 words. NEG has 2 + 1 + 0 matches, so DP =
  // (|2/3 - 9/16| + |1/3 - 7/16| + 0) / 2 = 0.10417, and DPnorm the same (the
  // smallest file holds no words); Q has 1 + 2 + 0, DP = 0.22917. Labels
  // without matches have no DP.
  const ProcessRun result =
      batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--dispersion-out", "spread.csv"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The rate is over the whole corpus: 3 matches in 16 words are 187.5 per 1,000. RANGE counts the
  // files with a match out of all files searched, so the empty c.txt still belongs to the 3. The
  // one heading with a comma in it has to be quoted, or it would split into two columns.
  EXPECT_EQ(file_content((dir_.path() / "spread.csv").string()),
            "\xEF\xBB\xBF"
            "PATTERN,TOTAL,\"PER 1,000 WORDS\",RANGE,DP,DPNORM\n"
            "NEG,3,187.5,2 / 3,0.1042,0.1042\n"
            "Q,3,187.5,2 / 3,0.2292,0.2292\n"
            "BAD,0,0.0,0 / 3,,\n"
            "NONE,0,0.0,0 / 3,,\n");
  EXPECT_NE(result.err.find("; Results saved to t.csv; dispersion saved to spread.csv\n"), std::string::npos)
      << result.err;
  // A workbook when the name says so.
  ASSERT_EQ(batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--dispersion-out", "spread.xlsx"}))
                .status,
            0);
  EXPECT_EQ(file_content((dir_.path() / "spread.xlsx").string()).substr(0, 2), "PK");
}

class BatchComparison : public BatchCli {
 protected:
  BatchComparison() {
    // d.txt has 7 words and 2 NEG; e.txt 3 words and 1 Q.
    dir_.write("d.txt", "not a cat and not a dog");
    dir_.write("e.txt", "Is it? Yes.");
    // Ghost rows for files outside the run; d.txt without a value, e.txt
    // without a row.
    dir_.write("meta.tsv",
               "file\tl1\na.txt\tnative\nb.txt\tlearner\nc.txt\tlearner\nd.txt\t\n"
               "ghost.txt\tnative\nghost-2.txt\tlearner\n");
  }

  // The groups must follow --compare directly, as they are its two values. The extra options come
  // after the standard ones and so override them, and the files come last, after the last option
  // has its value.
  ProcessRun compare(std::vector<std::string> groups, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"--patterns", "patterns.txt", "--skip-invalid", "--out", "t.csv",
                                     "--metadata", "meta.tsv", "--group-by", "l1", "--compare"};
    args.insert(args.end(), groups.begin(), groups.end());
    args.insert(args.end(), {"--compare-out", "compared.txt"});
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    return batch(dir_, args);
  }
};

TEST_F(BatchComparison, ComparesTheGroupsOfTheMetadataColumn) {
  // learner is b.txt (7 words: NEG 1, Q 2) and c.txt (no words, so no rate);
  // native is a.txt (9 words: NEG 2, Q 1). G² and its p by hand (Python's
  // math.erfc for the chi-squared tail).
  for (const std::string group_b : {"native", "--rest"}) {
    SCOPED_TRACE(group_b);
    const ProcessRun result = compare({"learner", group_b});
    ASSERT_EQ(result.status, 0) << result.err;
    // The part of the headings that names group B. With --rest there is no value to name, so the
    // table says "all other files".
    const std::string b = group_b == "native" ? " (B: native)" : " (B: all other files)";
    const auto rows = rows_by_heading(file_content((dir_.path() / "compared.txt").string()));
    // One row for each label of the pattern file, NONE included; the three rows looked at below
    // come first, in the file's order.
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
      const char* label;
      const char* count_a;
      const char* rate_a;
      const char* count_b;
      const char* rate_b;
      const char* log_likelihood;
      const char* p;
    };
    // For NEG, 3 matches over 7 and 9 words give expected counts of 1.3125 and 1.6875, and 2 * (1
    // * ln(1 / 1.3125) + 2 * ln(2 / 1.6875)) = 0.136. The same numbers hold for --rest: d.txt and
    // e.txt have no group and are not among "all other files", or d.txt's two NEG would raise B to
    // 4.
    const std::vector<Expected> expected = {
        {"NEG", "1", "142.857", "2", "222.222", "0.136", "0.7126"},
        {"Q", "2", "285.714", "1", "111.111", "0.638", "0.4243"},
        {"BAD", "0", "0.0", "0", "0.0", "0.0", "1.0"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Expected& e = expected[i];
      // A copy, because operator[] on a map may insert and so is not allowed on the const rows. A
      // heading missing from the table reads as an empty string and fails against the expected
      // value.
      auto row = rows[i];
      SCOPED_TRACE(e.label);
      EXPECT_EQ(row["PATTERN"], e.label);
      EXPECT_EQ(row["COUNT (A: learner)"], e.count_a);
      EXPECT_EQ(row["PER 1,000 WORDS (A: learner)"], e.rate_a);
      EXPECT_EQ(row["MEAN RATE (A: learner)"], e.rate_a);  // one rated file
      // c.txt has no words and so no rate, which leaves b.txt alone in the group. One rate has a
      // mean but no standard deviation, and the cell stays empty instead of claiming a spread of
      // 0.
      EXPECT_EQ(row["SD (A: learner)"], "");
      EXPECT_EQ(row["COUNT" + b], e.count_b);
      EXPECT_EQ(row["PER 1,000 WORDS" + b], e.rate_b);
      EXPECT_EQ(row["LOG-LIKELIHOOD"], e.log_likelihood);
      EXPECT_EQ(row["P"], e.p);
    }
    // What the grouping left out goes to standard error: ghost rows counted,
    // files outside every group named.
    EXPECT_NE(result.err.find("quorvel-batch: 2 rows of the metadata file name files that are not selected; they "
                              "are ignored.\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("quorvel-batch: 1 selected file has no row in the metadata file and belongs to no "
                              "group: e.txt\n"),
              std::string::npos);
    EXPECT_NE(result.err.find("quorvel-batch: 1 selected file has no value for l1 and belongs to no group: d.txt\n"),
              std::string::npos);
    // Takes the name of group B out of the heading's suffix: " (B: " is 5 characters, and 6 with
    // the closing bracket. For " (B: native)", 12 characters long, that leaves the 6 of "native".
    EXPECT_NE(result.err.find("; comparison of learner with " + b.substr(5, b.size() - 6) +
                              " saved to compared.txt\n"),
              std::string::npos)
        << result.err;
  }
}

// The marks per test and the rates per million change the comparison only
// when asked for: without them the file is the one it has always been.
TEST_F(BatchComparison, MarksPerTestAndPerMillionOnlyWhenAsked) {
  ASSERT_EQ(compare({"learner", "native"}).status, 0);
  // Kept in memory, because each later run of compare() saves to the same compared.txt.
  const std::string plain = file_content((dir_.path() / "compared.txt").string());
  ASSERT_EQ(compare({"learner", "native"}, {"--compare-marks", "--compare-per-million"}).status, 0);
  const auto rows = rows_by_heading(file_content((dir_.path() / "compared.txt").string()));
  ASSERT_EQ(rows.size(), 4u);
  auto neg = rows[0];
  // 1 of 7 words and 2 of 9, per million.
  EXPECT_EQ(neg["PER MILLION WORDS (A: learner)"], "142857.143");
  EXPECT_EQ(neg["PER MILLION WORDS (B: native)"], "222222.222");
  // The p of NEG is 0.7126 by log-likelihood, far from significant, and each group has just one
  // file with a rate. So the columns must be there, one for each test, with nothing in them.
  for (const char* test : {"SIGNIFICANT (LOG-LIKELIHOOD)", "SIGNIFICANT (WELCH)", "SIGNIFICANT (MANN-WHITNEY)"}) {
    // This check has to come before the next one: operator[] inserts a missing heading, after
    // which contains() would be true in any case.
    EXPECT_TRUE(neg.contains(test)) << test;
    EXPECT_EQ(neg[test], "") << test;
  }
  // With several tests in one table, a column with no test's name would leave open which result it
  // marks.
  EXPECT_FALSE(neg.contains("SIGNIFICANT"));
  ASSERT_EQ(compare({"learner", "native"}).status, 0);
  // Run again after the marked comparison, without the options: the file must be the first one
  // byte for byte, so neither option leaves anything behind for later runs.
  EXPECT_EQ(file_content((dir_.path() / "compared.txt").string()), plain);
  // with_corpus() gives no --compare here, so the mark option has nothing to act on. That is
  // refused as a usage error instead of being passed over in silence.
  const ProcessRun alone = batch(dir_, with_corpus({"--patterns", "patterns.txt", "--out", "t.csv", "--compare-marks"}));
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--compare-marks and --compare-per-million go with --compare"), std::string::npos);
}

// What is wrong here shows only once the metadata has been read, so the status is 1 and not the 2
// of a wrong command line. It still has to be found before the search, which may take long on a
// large corpus.
TEST_F(BatchComparison, BadMetadataOrGroupsExitOneBeforeTheSearch) {
  dir_.write("quote.csv", "file,l1\na.txt,native\n\"b.txt,learner\n");
  dir_.write("twice.csv", "file,l1\na.txt,native\nb.txt,learner\na.txt,learner\n");
  dir_.write("only-native.csv", "file,l1\na.txt,native\n");
  struct Case {
    const char* name;
    std::vector<std::string> groups;
    std::vector<std::string> extra;  // later options win
    std::string message;
  };
  // Where a group does not exist, the message lists the values that do, so that a slip such as
  // "learners" is seen at once. In the last case only a.txt has a row; the other files have no
  // group and do not make up a "rest".
  const std::vector<Case> cases = {
      {"metadata missing", {"learner", "native"}, {"--metadata", "gone.csv"},
       "Failed to load metadata file: No such file or directory: gone.csv"},
      {"a quote left open", {"learner", "native"}, {"--metadata", "quote.csv"},
       "Failed to load metadata file: Line 3: "},
      {"a file in two rows", {"learner", "native"}, {"--metadata", "twice.csv"},
       "Failed to load metadata file: Line 4: "},
      {"no such column", {"learner", "native"}, {"--group-by", "decade"},
       "The metadata table has no column \"decade\"."},
      {"no such group", {"learners", "native"}, {},
       "no file has l1 learners among the corpus files (l1 has: native, learner)"},
      {"no such group B", {"learner", "German"}, {},
       "no file has l1 German among the corpus files (l1 has: native, learner)"},
      {"nothing else", {"native", "--rest"}, {"--metadata", "only-native.csv"},
       "no file has another l1 than native among the corpus files (l1 has: native)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun result = compare(c.groups, c.extra);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("quorvel-batch: " + c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("searched in"), std::string::npos) << "searched anyway: " << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "t.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "compared.txt"));
  }
}

TEST_F(BatchCli, FileListsAndShardsGiveTheTableOfTheSameFilesOnTheCommandLine) {
  // tf-idf is the mode that tests a merge best: its weights depend on how many files of the whole
  // corpus hold a label, which no single shard knows. Figures worked out shard by shard would
  // differ from this table.
  ASSERT_EQ(batch(dir_, with_corpus({"--patterns", "patterns.txt", "--mode", "tf-idf", "--out", "direct.csv"})).status, 0);
  // Blank lines and CR LF line ends are a list's own business.
  dir_.write("list.txt", "a.txt\r\n\r\nb.txt\nc.txt");
  ASSERT_EQ(batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", "--mode", "tf-idf", "--out", "listed.csv",
                         "--files-from", "list.txt"})
                .status,
            0);
  EXPECT_EQ(file_content((dir_.path() / "listed.csv").string()), file_content((dir_.path() / "direct.csv").string()));

  // Task ids 1..2, as `--array=1-2` numbers them.
  for (const std::string id : {"1", "2"}) {
    // The id is put in as it stands, so the shards are 1/2 and 2/2. No mode is given, because a
    // part holds counts and the command line refuses --mode together with --shard.
    const ProcessRun shard = batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", "--shard", id + "/2",
                                          "--out", "part-" + id + ".json", "--files-from", "list.txt"});
    ASSERT_EQ(shard.status, 0) << shard.err;
    EXPECT_NE(shard.err.find("partial result saved to part-" + id + ".json"), std::string::npos) << shard.err;
  }
  // The parts are given in reverse on purpose. The columns must still come out as a.txt, b.txt,
  // c.txt, so their order may not depend on the order of the parts on the command line.
  const ProcessRun merged = batch(dir_, {"merge", "part-2.json", "part-1.json", "--mode", "tf-idf", "--out", "merged.csv"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(file_content((dir_.path() / "merged.csv").string()), file_content((dir_.path() / "direct.csv").string()));
}

TEST_F(BatchCli, OutputsNeverReplaceInputsOrEachOther) {
  dir_.write("list.txt", "a.txt\nb.txt\n");
  // A link to the folder itself, so here/c.txt and c.txt are two paths to one file. Comparing the
  // paths as text, even with ./ removed, would miss that.
  std::filesystem::create_directory_symlink(".", dir_.path() / "here");
  std::filesystem::create_symlink("b.txt", dir_.path() / "link.csv");
  std::filesystem::create_symlink("o2.csv", dir_.path() / "dang.csv");  // o2.csv does not exist
  // One shard that is the whole corpus gives a real part, so that the merge cases below have an
  // input they could overwrite.
  ASSERT_EQ(batch(dir_, {"--patterns", "patterns.txt", "--skip-invalid", "--shard", "0/1", "--out", "p0.json", "a.txt"}).status, 0);
  dir_.write("meta.csv", "file,l1\na.txt,x\nb.txt,y\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // Each case gives an output that leads to an input or to another output by a different road: a
  // ./ in front, a full path, a linked file, a linked folder, or the very same name twice. The
  // dangling link is the hard one, since neither dang.csv nor its target exists when the two are
  // compared.
  const std::vector<Case> cases = {
      {"--out a corpus file spelled with ./",
       with_corpus({"--patterns", "patterns.txt", "--out", "./a.txt"}),
       "--out ./a.txt is the corpus file a.txt: an output never replaces an input"},
      {"--out a symbolic link to a corpus file", with_corpus({"--patterns", "patterns.txt", "--out", "link.csv"}),
       "--out link.csv is the corpus file b.txt"},
      {"--out a corpus file through a linked folder",
       with_corpus({"--patterns", "patterns.txt", "--out", "here/c.txt"}), "--out here/c.txt is the corpus file c.txt"},
      {"--out the pattern file", with_corpus({"--patterns", "patterns.txt", "--out", "{dir}/patterns.txt"}),
       "--out {dir}/patterns.txt is the pattern file patterns.txt"},
      {"--out the file list", {"--patterns", "patterns.txt", "--files-from", "list.txt", "--out", "./list.txt"},
       "--out ./list.txt is the file list list.txt"},
      {"a shard's --out a corpus file", with_corpus({"--patterns", "patterns.txt", "--shard", "0/2", "--out", "c.txt"}),
       "--out c.txt is the corpus file c.txt"},
      {"both outputs one new file",
       with_corpus({"--patterns", "patterns.txt", "--out", "t.txt", "--concordance", "NEG", "--concordance-out",
                    "here/t.txt"}),
       "--concordance-out here/t.txt is the same file as --out t.txt: each output needs a file of its own"},
      {"merge over its own part", {"merge", "p0.json", "--out", "./here/p0.json"},
       "--out ./here/p0.json is the partial result p0.json"},
      {"the dispersion over a corpus file", with_corpus({"--patterns", "patterns.txt", "--out", "t.txt",
                                                         "--dispersion-out", "here/b.txt"}),
       "--dispersion-out here/b.txt is the corpus file b.txt"},
      {"the comparison over its metadata",
       with_corpus({"--patterns", "patterns.txt", "--out", "t.txt", "--metadata", "meta.csv", "--group-by", "l1",
                    "--compare", "x", "--rest", "--compare-out", "./meta.csv"}),
       "--compare-out ./meta.csv is the metadata file meta.csv"},
      {"merge's dispersion over its table", {"merge", "p0.json", "--out", "t.txt", "--dispersion-out", "here/t.txt"},
       "--dispersion-out here/t.txt is the same file as --out t.txt"},
      {"a dangling link to another output",
       with_corpus({"--patterns", "patterns.txt", "--out", "o2.csv", "--dispersion-out", "dang.csv"}),
       "--dispersion-out dang.csv is the same file as --out o2.csv"},
      {"merge's comparison over its dispersion",
       {"merge", "p0.json", "--out", "table.csv", "--dispersion-out", "d.csv", "--metadata", "meta.csv",
        "--group-by", "l1", "--compare", "x", "--rest", "--compare-out", "d.csv"},
       "--compare-out d.csv is the same file as --dispersion-out d.csv"},
  };
  // Taken before the loop and compared after it. The message alone would not show that the file
  // had been left as it was, and the content of the part is not known beforehand.
  const std::string a_before = file_content((dir_.path() / "a.txt").string());
  const std::string part_before = file_content((dir_.path() / "p0.json").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) arg = replace_all(arg, "{dir}", dir_.path().string());
    const ProcessRun result = batch(dir_, args);
    // The clash is in the command line itself, so it is a usage error with status 2, unlike an
    // output that cannot be saved, which gives 1.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(replace_all(c.message, "{dir}", dir_.path().string())), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "t.txt"));
  }
  EXPECT_EQ(file_content((dir_.path() / "a.txt").string()), a_before);
  EXPECT_EQ(file_content((dir_.path() / "b.txt").string()), "Is it? Is it not?\r\nIt is.");
  EXPECT_EQ(file_content((dir_.path() / "c.txt").string()), "");
  EXPECT_EQ(file_content((dir_.path() / "p0.json").string()), part_before);
  // Saving by renaming a new file over the name would leave b.txt intact but put a plain file in
  // the link's place, so the links are checked as well as the files they lead to.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link.csv"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "dang.csv"));
  // Neither name of the clashing pair may have been written: the run has to stop before its first
  // output, not at the second.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "o2.csv"));
  EXPECT_EQ(file_content((dir_.path() / "meta.csv").string()), "file,l1\na.txt,x\nb.txt,y\n");
}

TEST_F(BatchCli, APartIsSavedOnlyOverAFileAndNeverThroughAPlantedLink) {
  // Devices and pipes are refused (a FIFO and /dev/null stand in for
  // /dev/full, which a run as root would have replaced by a plain file).
  ASSERT_EQ(::mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for writing waits until something reads from it. The kind of file has to be
  // looked at before it is opened, or this run would hang instead of failing.
  for (const std::string out : {"fifo", "/dev/null"}) {
    SCOPED_TRACE(out);
    const ProcessRun result =
        batch(dir_, with_corpus({"--patterns", "patterns.txt", "--shard", "0/1", "--out", out}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("--out cannot be saved: Not a regular file: " + out), std::string::npos) << result.err;
    // The refusal must come before the work: a long search whose result then cannot be saved would
    // be lost.
    EXPECT_EQ(result.err.find("searched in"), std::string::npos) << "searched anyway: " << result.err;
  }
  struct stat info {};
  ASSERT_EQ(::stat((dir_.path() / "fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // A save that renames a new file into place would turn the device into a plain file when run as
  // root. The check is on the type and not on the status of the run, which would not show it.
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  // A link planted where a fixed temporary name used to be.
  dir_.write("victim.txt", "precious");
  // A program that wrote its temporary file to a name made up from the output's would follow this
  // link and overwrite victim.txt. The run has to succeed, with the link and its target both as
  // they were.
  std::filesystem::create_symlink("victim.txt", dir_.path() / "part.json.partial");
  const ProcessRun saved = batch(dir_, with_corpus({"--patterns", "patterns.txt", "--shard", "0/1", "--out", "part.json"}));
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(file_content((dir_.path() / "victim.txt").string()), "precious");
  // rfind with position 0 looks at the start of the text alone, so this asks whether the part
  // begins as a JSON object.
  EXPECT_EQ(file_content((dir_.path() / "part.json").string()).rfind("{", 0), 0u);
  std::set<std::string> names;
  // The whole folder is listed and compared as a set, so a leftover file fails the test whatever
  // its name is; a check for one known temporary name would miss others.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.insert(entry.path().filename());
  names.erase(".stdout");  // the runner's own captures
  names.erase(".stderr");
  // No temporary left beside the fixture's files and what the test made.
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt", "fifo", "part.json", "part.json.partial",
                                          "patterns.txt", "victim.txt"}));
}

// Memory running out while the search compiles or searches ends it with a
// failure: batch exits 1 and saves no table (before, it exited 0 with a
// table of labels only), and the probe's notices end with the failure. A
// limit on the address space runs both short of memory; sanitizers reserve
// far more address space than any such limit, so they skip this.
TEST_F(BatchCli, ASearchThatRunsOutOfMemoryFailsAndSavesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  // 10,000 labels with two expressions each, each expression different from the rest, so that
  // compiling them takes far more memory than the fixture's few patterns would.
  std::string patterns;
  for (int i = 0; i < 10'000; ++i) {
    patterns += "L" + std::to_string(i) + "== \\bword" + std::to_string(i) + "(?:s|ed)?\\b; w" + std::to_string(i) + "x\n";
  }
  dir_.write("many.txt", patterns);
  // Well under what the search takes with the prefilter or without: near
  // 130 MB either one may just fit, by how the mappings fall.
  const std::string limit = "--as=100000000";

  // prlimit sets the limit, counted in bytes, and then starts the program named after it, so
  // batch's own exit status comes back. with_corpus() adds its files at the end, where they belong
  // to batch and not to prlimit.
  const ProcessRun searched = run(dir_, "prlimit", with_corpus({limit, QUORVEL_BATCH_PATH, "--patterns", "many.txt", "--out", "t.csv"}));
  EXPECT_EQ(searched.status, 1) << searched.err;
  EXPECT_NE(searched.err.find("quorvel-batch: search failed: Not enough memory"), std::string::npos) << searched.err;
  // A table at this point could hold labels with counts missing, which a script could not tell
  // from real zeros.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "t.csv"));

  const ProcessRun probed = run(dir_, "prlimit", {limit, QUORVEL_PROBE_PATH, "--patterns", "many.txt", "--corpus",
                                                 "a.txt", "--corpus", "b.txt", "--json", "probe.json"});
  EXPECT_EQ(probed.status, 0) << probed.err;  // the probe exits 0 whatever its steps reported
  const nlohmann::json report = nlohmann::json::parse(file_content((dir_.path() / "probe.json").string()));
  // The probe's exit status says nothing of the search, so its report has to be read. The failure
  // must be the last notice and the list of files empty, since back() is what is looked at below
  // and needs at least one notice.
  const nlohmann::json& notices = report.at("search").at("notices");
  ASSERT_FALSE(notices.empty());
  EXPECT_TRUE(notices.back().at("failure").get<std::string>().starts_with("Not enough memory")) << notices.dump();
  EXPECT_TRUE(report.at("search").at("files").empty());
}

// Judged matches of two files: a.txt has NEG at 0-3, 10-13 and 21-24, b.txt
// at 0-3 and 12-15. One judgement names offsets where no match is, one a
// file the run does not search: both are gone.
class BatchPrecision : public ::testing::Test {
 protected:
  // Offsets count characters from 0 with the end left out: in "not here, not there, not now" the
  // second "not" starts after "not here, " at 10 and ends before 13. The judgement at 4-8 covers
  // "here", which NEG does not match. The expressions are valid, so this fixture needs no
  // --skip-invalid.
  BatchPrecision() {
    dir_.write("p.txt", "NEG== \\bnot\\b\nCAT== cat\n");
    dir_.write("a.txt", "not here, not there, not now");
    dir_.write("b.txt", "not at all, not");
    dir_.write("meta.csv", "file,kind\na.txt,spoken\nb.txt,written\n");
    dir_.write("j.tsv",
               "file\tlabel\tstart\tend\tjudgement\tline\n"
               "a.txt\tNEG\t0\t3\tcorrect\t[not] here\n"
               "a.txt\tNEG\t10\t13\tcorrect\t[not] there\n"
               "a.txt\tNEG\t21\t24\twrong\t[not] now\n"
               "b.txt\tNEG\t0\t3\tcorrect\t[not] at all\n"
               "b.txt\tNEG\t12\t15\tunsure\t[not]\n"
               "a.txt\tNEG\t4\t8\tcorrect\t[here]\n"
               "ghost.txt\tNEG\t0\t3\twrong\t[not]\n");
  }

  // The extra options stand between the standard ones and the files, so a case can add a
  // concordance or a grouping without repeating the rest. The table goes to the same precision.csv
  // each time.
  ProcessRun precision(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--patterns", "p.txt", "--out", "t.csv", "--judgements", "j.tsv",
                                     "--precision-out", "precision.csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"a.txt", "b.txt"});
    return batch(dir_, args);
  }

  // Read anew at each call, so it gives the table of the latest run. The text is returned whole,
  // byte order mark included, because the cases compare it exactly.
  std::string table() const { return file_content((dir_.path() / "precision.csv").string()); }

  TempDir dir_;
};

// The Wilson bounds by hand (z = 1.959963984540054):
//   p = k/n; d = 1 + z*z/n; c = (p + z*z/(2n))/d; h = z/d*sqrt(p(1-p)/n + z*z/(4n*n))
//   3 of 4: 0.3006 .. 0.9544; 2 of 3: 0.2077 .. 0.9385; 1 of 1: 0.2065 .. 1.
// The corrected counts are the count times the precision and each bound.
TEST_F(BatchPrecision, CountsTheJudgementsStillFoundWithWilsonIntervals) {
  struct Case {
    std::vector<std::string> extra;
    std::string expected;
  };
  // Of 5 matches all are judged: 3 correct, 1 wrong, 1 unsure. The unsure one counts as judged but
  // not in the precision, which is 3 / (3 + 1) = 0.75, so the corrected count is 5 * 0.75 = 3.75,
  // between 5 * 0.3006 = 1.503 and 5 * 0.9544 = 4.772. CAT has no judgement to go by, so its
  // estimates are empty and not 0.
  const std::string by_label =
      "\xEF\xBB\xBFPATTERN,COUNT,JUDGED,CORRECT,WRONG,UNSURE,PRECISION,PRECISION LOW (95%),PRECISION HIGH (95%),"
      "CORRECTED COUNT (ESTIMATE),CORRECTED LOW (95%),CORRECTED HIGH (95%)\n"
      "NEG,5,5,3,1,1,0.75,0.3006,0.9544,3.75,1.503,4.772\n"
      "CAT,0,0,0,0,0,,,,,,\n";
  // The part shared by the tables by file and by group, from the third heading on. a.txt has 2
  // correct of 3, so 3 * 0.6667 gives 2.0; b.txt has 1 correct and 1 unsure, so its precision is 1
  // of 1, with a lower bound of only 0.2065.
  const std::string rest =
      "COUNT,JUDGED,CORRECT,WRONG,UNSURE,PRECISION,PRECISION LOW (95%),PRECISION HIGH (95%),"
      "CORRECTED COUNT (ESTIMATE),CORRECTED LOW (95%),CORRECTED HIGH (95%)\n"
      "NEG,a.txt,3,3,2,1,0,0.6667,0.2077,0.9385,2.0,0.623,2.816\n"
      "NEG,b.txt,2,2,1,0,1,1.0,0.2065,1.0,2.0,0.413,2.0\n";
  // Each group of meta.csv holds exactly one file, so the numbers are those of the table by file
  // and just the names in the second column change.
  std::string by_group = rest;
  by_group.replace(by_group.find("a.txt"), 5, "spoken");
  by_group.replace(by_group.find("b.txt"), 5, "written");
  const std::vector<Case> cases = {
      {{}, by_label},
      // Spans kept for a concordance: the judgements meet them directly.
      {{"--concordance", "NEG", "--concordance-out", "lines.txt"}, by_label},
      {{"--precision-by", "label"}, by_label},
      {{"--precision-by", "file"}, "\xEF\xBB\xBFPATTERN,FILE," + rest},
      {{"--precision-by", "group", "--metadata", "meta.csv", "--group-by", "kind"},
       "\xEF\xBB\xBFPATTERN,GROUP," + by_group},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    const ProcessRun result = precision(c.extra);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(table(), c.expected);
    // Judgements that no longer meet a match are named one by one, so that the user can see why
    // fewer are counted than the file has. Both kinds, the wrong offsets and the file outside the
    // run, are expected in each way of grouping.
    EXPECT_NE(result.err.find("judged match no longer found, not counted: a.txt NEG 4-8\n"), std::string::npos);
    EXPECT_NE(result.err.find("judged match no longer found, not counted: ghost.txt NEG 0-3\n"), std::string::npos);
    EXPECT_NE(result.err.find("; precision saved to precision.csv\n"), std::string::npos) << result.err;
  }
}

// Unlike the tables of errors above, each case has a status of its own: 2 where the options do not
// fit together, 1 for the judgement file whose content is at fault.
TEST_F(BatchPrecision, RefusesIncompleteOrFaultyPrecisionOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  dir_.write("bad.tsv", "file\tlabel\tstart\tend\tjudgement\tline\na.txt\tNEG\t0\t3\tyes\tx\n");
  // In the last case the precision table would be saved over the judgements it is made from. Those
  // are made by hand and cannot be computed again, so the command is refused before anything is
  // written.
  const std::vector<Case> cases = {
      {{"--patterns", "p.txt", "--out", "t.csv", "--judgements", "j.tsv", "a.txt"}, 2,
       "--judgements and --precision-out go together"},
      {{"--patterns", "p.txt", "--out", "t.csv", "--precision-out", "x.csv", "a.txt"}, 2,
       "--judgements and --precision-out go together"},
      {{"--patterns", "p.txt", "--out", "t.csv", "--judgements", "j.tsv", "--precision-out", "x.csv",
        "--precision-by", "group", "a.txt"},
       2, "--precision-by group needs --metadata and --group-by"},
      {{"--patterns", "p.txt", "--out", "t.csv", "--judgements", "j.tsv", "--precision-out", "x.csv",
        "--precision-by", "lemma", "a.txt"},
       2, "--precision-by takes label, group or file, not 'lemma'"},
      {{"--patterns", "p.txt", "--out", "part.json", "--shard", "0/2", "--judgements", "j.tsv", "--precision-out",
        "x.csv", "a.txt"},
       2, "give --precision-out to merge"},
      {{"--patterns", "p.txt", "--out", "t.csv", "--judgements", "bad.tsv", "--precision-out", "x.csv", "a.txt"}, 1,
       "bad.tsv: Line 2"},
      {{"--patterns", "p.txt", "--out", "t.csv", "--judgements", "j.tsv", "--precision-out", "j.tsv", "a.txt"}, 2,
       "j.tsv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessRun result = batch(dir_, c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(BatchPrecision, HelpNamesThePrecisionOptions) {
  const ProcessRun result = batch(dir_, {"--help"});
  // Looks for each option together with the name of its value, so the help must say what to give
  // and, for --precision-by, list the choices that are accepted.
  for (const char* option : {"--judgements FILE", "--precision-out TABLE", "--precision-by label|group|file"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quorvel
