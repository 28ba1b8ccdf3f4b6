// End to end through build/bin/quorvel-probe: small fixtures in a temporary
// directory, the probe's JSON parsed and compared member by member.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/shell_command.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::replace_all;

// A file that can't be opened reads as an empty string, with no error raised. run_probe relies on
// this when the probe has written no out.json.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// std::getline drops the line feeds, and a final one starts no further line: "a\nb\n" gives two
// lines. Empty text gives an empty list, so a silent stdout fits a case without
// stdout_line_starts.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// run_probe fills this by position, so reordering the members means changing its initialiser too.
struct ProbeRun {
  int exit_code;
  std::string stdout_text;
  std::string stderr_text;
  json document;  // null when no JSON was written
};

// Runs the probe in dir with args, where "{dir}" in an argument stands for
// the directory.
ProbeRun run_probe(const TempDir& dir, const std::vector<std::string>& args) {
  // The arguments go on with "{dir}" still in them; nothing in this function expands it.
  testing::ProgramRun result = testing::run_program_in(dir.path(), QUORVEL_PROBE_PATH, args);
  ProbeRun run{result.exit_code, std::move(result.out), std::move(result.err), nullptr};
  // The name is fixed: a test that wants a document has to pass --json {dir}/out.json. With
  // another name, or no --json, document stays null.
  const std::string document = read_file(dir.path() / "out.json");
  // json::parse throws on empty input, so the null from the initialiser is kept in that case.
  // Malformed JSON does throw, which fails the running test.
  if (!document.empty()) run.document = json::parse(document);
  return run;
}

// One run of the probe and what to look for in its document. The cases are written as positional
// initialisers, so a new member belongs at the end with a default, as stdout_line_starts has.
struct ProbeCase {
  // Becomes the last part of the test's name, where gtest accepts only letters, digits and
  // underscores and wants no duplicates within a suite.
  const char* name;
  // nullopt leaves out --patterns altogether, which differs from a file that holds no usable
  // label: "no label here" is still passed and loads 0 patterns.
  std::optional<std::string> patterns;  // the pattern file's bytes
  // Corpus files in selection order; nullopt bytes: the path does not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> corpus;
  // Placed after the pattern and corpus options and before --json. An option that takes a value
  // needs it as the next element.
  std::vector<std::string> extra_args;
  // JSON pointer -> expected value; "{dir}" in the expected text stands for
  // the fixture directory.
  std::vector<std::pair<std::string, std::string>> expected;
  // One prefix for each line expected on stdout, in order; the default demands that stdout is
  // empty. An invalid expression is reported once per file searched, so '(' over a.txt and b.txt
  // needs the same prefix twice.
  std::vector<std::string> stdout_line_starts = {};
};

// gtest prints a parameter through this operator; without it a failure would show the struct as a
// dump of raw bytes. It has to stay in the struct's namespace to be found.
std::ostream& operator<<(std::ostream& out, const ProbeCase& c) { return out << c.name; }

// Holds no state and only carries the parameter. The Search and Concordance suites below both feed
// it, so a change to the test body affects both.
class ProbeEndToEnd : public ::testing::TestWithParam<ProbeCase> {};

// Writes the fixture, builds the command line, runs the probe once and then checks only the JSON
// pointers that the case lists. Members of the document that a case doesn't name can change
// without failing it.
TEST_P(ProbeEndToEnd, ReportsWhatTheWindowWouldShow) {
  const ProbeCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args;
  // dir.write creates the file and returns the path that follows the option.
  if (c.patterns) args.insert(args.end(), {"--patterns", dir.write("patterns.txt", *c.patterns)});
  for (const auto& [name, bytes] : c.corpus) {
    // Corpus order is the order of these options, and the table's file columns follow it. For
    // nullopt the path is passed but no file is made, so the probe meets a missing file.
    args.insert(args.end(), {"--corpus", bytes ? dir.write(name, *bytes) : (dir.path() / name).string()});
  }
  args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
  args.insert(args.end(), {"--json", "{dir}/out.json"});

  const ProbeRun run = run_probe(dir, args);
  // Input that can't be read still ends with exit code 0 and is reported in the document, as in
  // second_of_three_missing. Another code means there may be no document to check, hence the
  // ASSERT.
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  for (const auto& [pointer, expected_text] : c.expected) {
    // The directory goes in before parsing, and the comparison is between JSON values, so spacing
    // and the order of keys in the expected text don't matter.
    const json expected = json::parse(replace_all(expected_text, "{dir}", dir.path().string()));
    const json::json_pointer where(pointer);
    // at() throws on a pointer that leads nowhere. Checking first gives a failure that shows the
    // whole document, and it also copes with a null document.
    ASSERT_TRUE(run.document.contains(where)) << pointer << " missing in " << run.document.dump();
    // Doubles have to match to the last bit. 33.33333333333333 is what 1.0 / 3 * 100 rounds to,
    // while 100.0 / 3 gives the next double up, 33.333333333333336; reordering the progress
    // arithmetic would therefore fail here.
    EXPECT_EQ(run.document.at(where), expected) << pointer;
  }
  // The reasons are the regex engine's wording; the line's form is ours.
  const std::vector<std::string> stdout_lines = lines_of(run.stdout_text);
  // The loop below indexes both lists by the same i, so unequal lengths have to stop the test
  // here.
  ASSERT_EQ(stdout_lines.size(), c.stdout_line_starts.size()) << run.stdout_text;
  for (std::size_t i = 0; i < stdout_lines.size(); ++i) {
    EXPECT_TRUE(stdout_lines[i].starts_with(c.stdout_line_starts[i])) << stdout_lines[i];
    // The line matched the prefix, so being longer than it shows that some reason follows the
    // colon.
    EXPECT_GT(stdout_lines[i].size(), c.stdout_line_starts[i].size()) << "no reason given";
  }
}

const std::string kCompleteAfterOneFile = R"([{"progress":0.0},{"progress":100.0},{"complete":true}])";

// Spans are half-open [start, end) offsets in code points of the decoded text. In the crlf case
// "\r\n" and "\r" each count as one character: the length is 3+1+3+1+3+1 = 12 and "end" lies at
// [8,11]. In the utf8 case the byte-order mark counts as one and the FF byte is dropped, which
// puts "café" at [5,9]. On "abxd", x* finds [2,3] and then the empty [3,3], because an empty match
// may begin where a longer one ended.
INSTANTIATE_TEST_SUITE_P(
    Search, ProbeEndToEnd,
    ::testing::Values(
        ProbeCase{"four_files_progress",
                  "X== x",
                  {{"a.txt", "x"}, {"b.txt", "x"}, {"c.txt", "x"}, {"d.txt", "x"}},
                  {},
                  {{"/search/notices",
                    R"([{"progress":0.0},{"progress":25.0},{"progress":50.0},{"progress":75.0},
                        {"progress":100.0},{"complete":true}])"},
                   {"/table/columns", R"(["PATTERN","a.txt","b.txt","c.txt","d.txt"])"},
                   {"/table/rows", R"([["X","1","1","1","1"]])"}}},
        ProbeCase{"empty_file_matches_empty_once",
                  "ANY== x*",
                  {{"empty.txt", ""}},
                  {},
                  {{"/search/files/0",
                    R"({"name":"empty.txt","words":0,"length":0,
                        "labels":[{"label":"ANY","count":1,"spans":[[0,0]]}]})"}}},
        ProbeCase{"match_iteration_after_empty_matches",
                  "STAR== x*\nLAZY== x*?",
                  {{"abxd.txt", "abxd"}},
                  {},
                  {{"/search/files/0/labels/0/spans", "[[0,0],[1,1],[2,3],[3,3],[4,4]]"},
                   {"/search/files/0/labels/1/spans", "[[0,0],[1,1],[2,2],[2,3],[3,3],[4,4]]"}}},
        ProbeCase{"case_insensitive_by_default",
                  "THE== the",
                  {{"a.txt", "The THE the"}},
                  {},
                  {{"/search/files/0/labels/0", R"({"label":"THE","count":3,"spans":[[0,3],[4,7],[8,11]]})"}}},
        ProbeCase{"case_box_ticked",
                  "THE== the",
                  {{"a.txt", "The THE the"}},
                  {"--case"},
                  {{"/search/files/0/labels/0", R"({"label":"THE","count":1,"spans":[[8,11]]})"}}},
        ProbeCase{"two_expressions_count_one_word_twice",
                  "NEG== \\bnot\\b; not",
                  {{"a.txt", "it is not so"}},
                  {},
                  {{"/search/files/0/labels/0", R"({"label":"NEG","count":2,"spans":[[6,9],[6,9]]})"}}},
        ProbeCase{"invalid_only_label_once_per_file",
                  "BAD== (\nOK== a",
                  {{"a.txt", "a"}, {"b.txt", "b"}},
                  {},
                  {{"/table/rows", R"([["BAD","0","0"],["OK","1","0"]])"},
                   {"/search/notices/3", R"({"complete":true})"}},
                  {"Regex error for pattern '(': ", "Regex error for pattern '(': "}},
        ProbeCase{"crlf_counts_one_character_per_line_end",
                  "END== end",
                  {{"a.txt", "one\r\ntwo\rend\r\n"}},
                  {"--concordance", "a.txt", "END"},
                  {{"/search/files/0/length", "12"},
                   {"/search/files/0/words", "3"},
                   {"/search/files/0/labels/0/spans", "[[8,11]]"},
                   {"/concordance/lines", R"([["a.txt","one two ","end"," "]])"}}},
        ProbeCase{"windows_1252",
                  "EURO== \xE2\x82\xAC\\d",
                  {{"a.txt", "\x80" "5 \x81" "a\xE9"}},
                  {"--encoding", "ANSI", "--concordance", "a.txt", "EURO"},
                  {{"/search/files/0/length", "5"},
                   {"/concordance/lines", "[[\"a.txt\",\"\",\"\xE2\x82\xAC" "5\",\" a\xC3\xA9\"]]"}}},
        // The window's other encodings by name, in any case: "Привет, мир"
        // in KOI8-R, and UTF-16LE without a byte-order mark under Detect.
        ProbeCase{"koi8_r_by_name",
                  "MIR== \xD0\xBC\xD0\xB8\xD1\x80",
                  {{"a.txt", "\xF0\xD2\xC9\xD7\xC5\xD4\x2C\x20\xCD\xC9\xD2"}},
                  {"--encoding", "koi8-r"},
                  {{"/search/files/0/length", "11"}, {"/search/files/0/labels/0/spans", "[[8,11]]"}}},
        ProbeCase{"utf16le_without_mark_detected",
                  "NOT== \\bnot\\b",
                  {{"a.txt", std::string("n\0o\0t\0 \0n\0o\0w\0\r\0\n\0", 18)}},
                  {"--encoding", "Detect"},
                  {{"/search/files/0/length", "8"},
                   {"/search/files/0/words", "2"},
                   {"/search/files/0/labels/0/spans", "[[0,3]]"}}},
        ProbeCase{"utf8_offsets_are_code_points_and_bad_bytes_go",
                  "CAFE== caf\xC3\xA9",
                  {{"a.txt", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9 \xFF" "caf\xC3\xA9"}},
                  {},
                  {{"/search/files/0/length", "9"},
                   {"/search/files/0/words", "2"},
                   {"/search/files/0/labels/0/spans", "[[5,9]]"}}},
        ProbeCase{"second_of_three_missing",
                  "X== x",
                  {{"a.txt", "x"}, {"b.txt", std::nullopt}, {"c.txt", "x"}},
                  {"--no-spans"},
                  {{"/search/notices",
                    R"([{"progress":0.0},{"progress":33.33333333333333},
                        {"failure":"No such file or directory: {dir}/b.txt"}])"},
                   {"/search/files",
                    R"([{"name":"a.txt","words":1,"length":1,"labels":[{"label":"X","count":1}]}])"}}},
        ProbeCase{"refused_without_patterns",
                  "no label here",
                  {{"a.txt", "x"}},
                  {"--concordance", "a.txt", "X"},
                  {{"/patterns", R"({"loaded":0})"},
                   {"/search", R"({"refused":"Please load pattern and corpus files first."})"},
                   {"/table", R"({"mode":"Counts","columns":[],"rows":[]})"},
                   {"/concordance", R"({"lines":[]})"}}},
        ProbeCase{"refused_without_corpus",
                  "X== x",
                  {},
                  {},
                  {{"/search", R"({"refused":"Please load pattern and corpus files first."})"}}},
        ProbeCase{"no_spans",
                  "X== x",
                  {{"a.txt", "xx"}},
                  {"--no-spans"},
                  {{"/search/files/0/labels", R"([{"label":"X","count":2}])"}}},
        ProbeCase{"reload_keeps_results_and_changes_rows",
                  "A== a\nB== b",
                  {{"f.txt", "ab b"}},
                  {"--reload-patterns", "{dir}/f.txt", "--mode", "Ratio"},
                  {{"/reload", R"({"loaded":0})"},
                   {"/search/files/0/labels/1/count", "2"},
                   {"/table", R"({"mode":"Ratio","columns":["PATTERN","f.txt"],"rows":[]})"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text of varied letters (never an x) with one "X" at position.
std::string text_with_x_at(std::size_t position, std::size_t length) {
  std::string text;
  // i % 20 yields only 'a' to 't'. A lower-case x would be a second match, since the search
  // ignores case by default. The changing letters also make a context that is cut one place off
  // differ from the expected one.
  for (std::size_t i = 0; i < length; ++i) text += i == position ? 'X' : static_cast<char>('a' + i % 20);
  return text;
}

// Context is at most 100 characters on each side. With the X at 30 of 200, all 30 before it appear
// and the right side is characters 31 to 130; with the X at 189, the left side is 89 to 188 and
// only the 10 from 190 on remain. Expected lines are built with dump() because the test parses
// them again. For "b; a" on "ab" the line for b comes first: lines follow the expressions, not the
// position in the text.
INSTANTIATE_TEST_SUITE_P(
    Concordance, ProbeEndToEnd,
    ::testing::Values(
        ProbeCase{"left_context_of_thirty",
                  "X== X",
                  {{"f.txt", text_with_x_at(30, 200)}},
                  {"--concordance", "f.txt", "X"},
                  {{"/concordance/lines/0",
                    json::array({"f.txt", text_with_x_at(30, 200).substr(0, 30), "X",
                                 text_with_x_at(30, 200).substr(31, 100)})
                        .dump()}}},
        ProbeCase{"right_context_of_ten",
                  "X== X",
                  {{"f.txt", text_with_x_at(189, 200)}},
                  {"--concordance", "f.txt", "X"},
                  {{"/concordance/lines/0",
                    json::array({"f.txt", text_with_x_at(189, 200).substr(89, 100), "X",
                                 text_with_x_at(189, 200).substr(190)})
                        .dump()}}},
        ProbeCase{"match_across_line_break",
                  "PAIR== cat\\ndog",
                  {{"f.txt", "a cat\ndog b"}},
                  {"--concordance", "f.txt", "PAIR"},
                  {{"/concordance", R"({"lines":[["f.txt","a ","cat dog"," b"]]})"}}},
        ProbeCase{"lines_in_stored_order",
                  "L== b; a",
                  {{"f.txt", "ab"}},
                  {"--concordance", "f.txt", "L"},
                  {{"/concordance/lines", R"([["f.txt","a","b",""],["f.txt","","a","b"]])"}}},
        ProbeCase{"digit_label",
                  "007== bond",
                  {{"f.txt", "bond"}},
                  {"--concordance", "f.txt", "007"},
                  {{"/concordance/lines", R"([["f.txt","","bond",""]])"}}},
        ProbeCase{"empty_text_warns",
                  "ANY== x*",
                  {{"empty.txt", ""}},
                  {"--concordance", "empty.txt", "ANY", "--save-concordance", "{dir}/c.txt"},
                  {{"/concordance",
                    R"({"warning":"Concordance data not found. Please try running the search again.","lines":[]})"},
                   {"/save_concordance", R"({"message":"No concordance lines to save."})"}}},
        ProbeCase{"misses_are_silent",
                  "X== x\nZ== z",
                  {{"f.txt", "x"}},
                  {"--concordance", "f.txt", "Z"},
                  {{"/concordance", R"({"lines":[]})"}}},
        ProbeCase{"unknown_file_column",
                  "X== x",
                  {{"f.txt", "x"}},
                  {"--concordance", "PATTERN", "X"},
                  {{"/concordance", R"({"lines":[]})"}}},
        ProbeCase{"save_without_results",
                  std::nullopt,
                  {},
                  {"--save-results", "{dir}/r.csv", "--save-concordance", "{dir}/c.txt"},
                  {{"/save_results", R"({"message":"No results to save."})"},
                   {"/save_concordance", R"({"message":"No concordance lines to save."})"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs that once hung the search or the pattern file command, or grew it to
// the memory limit. Each must end, promptly, with a failure naming the path;
// ctest's timeout bounds the run.
enum class Role { patterns, corpus };

// An input that can't be read as an ordinary file, tried either as the pattern file or as a corpus
// file.
struct BadInput {
  const char* name;
  Role role;
  // A function rather than a path, because the directory exists only once the test runs, long
  // after the suite's values are built.
  std::function<std::string(const TempDir&)> make;  // returns the path to use
  std::string failure;                              // "{dir}" stands for the fixture directory
  // Set where the end of the message isn't fixed, as with the memory figure for the 1 TiB file.
  bool failure_is_prefix = false;
};

std::ostream& operator<<(std::ostream& out, const BadInput& c) { return out << c.name; }

// Nothing opens the writing end, so a plain blocking open for reading would wait forever. The
// probe has to notice the file type instead.
std::string make_fifo(const TempDir& dir) {
  const std::string path = (dir.path() / "fifo.txt").string();
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  return path;
}

// Begins as a valid pattern file of 6 bytes. Growing it leaves a hole that reads as zero bytes and
// takes up almost no disk space where the file system supports sparse files.
std::string make_sparse(const TempDir& dir, std::uintmax_t size) {
  const std::string path = dir.write("sparse.txt", "X== x\n");
  std::filesystem::resize_file(path, size);
  return path;
}

// The link points at itself. It can be created because a link's target isn't resolved until the
// link is followed.
std::string make_loop(const TempDir& dir) {
  std::filesystem::create_symlink(dir.path() / "loop.txt", dir.path() / "loop.txt");
  return (dir.path() / "loop.txt").string();
}

// On Linux a directory can be opened for reading and only the read fails, so a successful open
// doesn't prove there is a file to read.
std::string make_folder(const TempDir& dir) {
  std::filesystem::create_directory(dir.path() / "folder.txt");
  return (dir.path() / "folder.txt").string();
}

class ProbeBadInput : public ::testing::TestWithParam<BadInput> {};

// Makes the bad input, runs the probe with it in its role and picks the failure text from the
// place where that role reports it. A hang shows up only as the timeout of the whole run.
TEST_P(ProbeBadInput, FailsPromptlyNamingThePath) {
  const BadInput& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  std::vector<std::string> args;
  if (c.role == Role::patterns) {
    args = {"--patterns", path};
  } else {
    // The corpus role needs a pattern that loads, or the search would be refused before it touched
    // the bad file.
    args = {"--patterns", dir.write("patterns.txt", "X== x"), "--corpus", path};
  }
  args.insert(args.end(), {"--json", "{dir}/out.json"});
  const ProbeRun run = run_probe(dir, args);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;

  const std::string expected = replace_all(c.failure, "{dir}", dir.path().string());
  std::string reported;
  if (c.role == Role::patterns) {
    // value() falls back to an empty text when there is no error, so the comparison below fails
    // with a readable message and no exception.
    reported = run.document.at("patterns").value("error", "");
    // A failed load still writes the set, as an empty array.
    EXPECT_EQ(run.document.at("pattern_set"), json::array());
  } else {
    const json& notices = run.document.at("/search/notices"_json_pointer);
    // back() on an empty array is undefined, so this has to stop the test.
    ASSERT_FALSE(notices.empty());
    // A failure ends the search, so it is the last notice, after any progress.
    reported = notices.back().value("failure", "");
  }
  if (c.failure_is_prefix) {
    EXPECT_TRUE(reported.starts_with(expected)) << reported;
  } else {
    EXPECT_EQ(reported, expected);
  }
}

// The cast comes before the shift because a plain int can't be shifted by 40. The result,
// 1099511627776, is the byte count quoted in the expected message.
constexpr std::uintmax_t kOneTebibyte = std::uintmax_t{1} << 40;

// Pattern failures carry the prefix "Failed to load pattern file: "; corpus failures start with
// the reason itself. 17 GiB is 18253611008 bytes, above the limit of 4 × (2^32 − 1) = 17179869180,
// so the size alone decides. The 1 TiB message is compared only up to "about ".
INSTANTIATE_TEST_SUITE_P(
    SpecialFiles, ProbeBadInput,
    ::testing::Values(
        BadInput{"fifo_corpus", Role::corpus, make_fifo, "Not a regular file: {dir}/fifo.txt"},
        BadInput{"fifo_patterns", Role::patterns, make_fifo,
                 "Failed to load pattern file: Not a regular file: {dir}/fifo.txt"},
        BadInput{"dev_zero_corpus", Role::corpus, [](const TempDir&) { return std::string("/dev/zero"); },
                 "Not a regular file: /dev/zero"},
        BadInput{"dev_zero_patterns", Role::patterns, [](const TempDir&) { return std::string("/dev/zero"); },
                 "Failed to load pattern file: Not a regular file: /dev/zero"},
        BadInput{"dev_urandom_corpus", Role::corpus, [](const TempDir&) { return std::string("/dev/urandom"); },
                 "Not a regular file: /dev/urandom"},
        BadInput{"directory_corpus", Role::corpus, make_folder, "Is a directory: {dir}/folder.txt"},
        BadInput{"symlink_loop_corpus", Role::corpus, make_loop, "Too many levels of symbolic links: {dir}/loop.txt"},
        // Four bytes per code point of the 2^32 - 1 span limit is the most any text could need.
        BadInput{"sparse_17_gib_corpus", Role::corpus,
                 [](const TempDir& dir) { return make_sparse(dir, std::uintmax_t{17} << 30); },
                 "File too large: {dir}/sparse.txt holds 18253611008 bytes; at most 17179869180 bytes can be read"},
        BadInput{"sparse_1_tib_patterns", Role::patterns,
                 [](const TempDir& dir) { return make_sparse(dir, kOneTebibyte); },
                 "Failed to load pattern file: Not enough memory to read {dir}/sparse.txt: it holds 1099511627776 "
                 "bytes and about ",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// A child process that appends to a file for as long as it lives, paced so
// that the file stays small over the test's short life. (The reader's rule
// itself, a file ends where it ended when opened, is tested directly in
// foundation_tests, with the file changed between chunks.)
class GrowingFile {
 public:
  // The parent returns only once the file has content; the child stays in its loop until it is
  // killed or a write fails. At 64 KiB per 2 ms or more, the file grows by at most about 33 MB a
  // second.
  explicit GrowingFile(const std::string& path) {
    const std::string block(1 << 16, 'y');  // made before the fork: the child only writes
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child creates the file, so the parent may look before it exists. That is why its wait
      // tests exists() before file_size(), which throws for a missing file.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      for (;;) {
        // _exit skips the exit handlers and leaves the output buffers copied from the parent
        // unflushed, so the child can't print gtest's pending output a second time.
        if (::write(fd, block.data(), block.size()) < 0) ::_exit(1);
        ::usleep(2000);
      }
    }
    // Wait until something is there, so the search reads a file under way.
    while (pid_ > 0 && (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0)) ::usleep(1000);
  }
  ~GrowingFile() {
    // After a failed fork pid_ is -1, and kill(-1, SIGKILL) would hit every process this user may
    // signal. Waiting after the kill reaps the child and makes sure the writing has stopped.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would kill and reap the same process id twice, and by then the id could belong to
  // another process.
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;
  // False when fork failed; the constructor then skips its wait, and the file may not exist.
  bool started() const { return pid_ > 0; }

 private:
  // The child's id in the parent, -1 if fork failed, and 0 only inside the child.
  pid_t pid_;
};

TEST(ProbeGrowingInput, AFileWrittenWhileSearchedIsSearchedAsItWasWhenOpened) {
  TempDir dir;
  const std::string path = (dir.path() / "growing.txt").string();
  // Declared after dir and so destroyed before it: the child is gone by the time the directory is
  // cleaned up.
  GrowingFile writer(path);
  ASSERT_TRUE(writer.started());
  // The file holds nothing but 'y', so Z has no match and the result stays small however far the
  // file has grown.
  const ProbeRun run = run_probe(dir, {"--patterns", dir.write("patterns.txt", "Z== z"), "--corpus", path,
                                       "--no-spans", "--json", "{dir}/out.json"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.document.at("/search/notices"_json_pointer).back(), json({{"complete", true}}));
  // The size at the moment of opening isn't known here, so the test can only ask for some text.
  EXPECT_GT(run.document.at("/search/files/0/length"_json_pointer).get<std::uint64_t>(), 0u);
}

TEST(ProbeSteps, AbsentStepsLeaveNoKeys) {
  TempDir dir;
  const ProbeRun run = run_probe(dir, {"--json", "{dir}/out.json"});
  ASSERT_EQ(run.exit_code, 0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : run.document.items()) keys.push_back(key);
  // Sorting keeps the test independent of the order in which the document stores its keys.
  std::sort(keys.begin(), keys.end());
  // Both keys are there although nothing was loaded or searched; the other steps add theirs only
  // when asked for.
  EXPECT_EQ(keys, (std::vector<std::string>{"search", "table"}));
}

TEST(ProbeSteps, PatternFileFailureIsTheErrorBoxText) {
  TempDir dir;
  const ProbeRun run = run_probe(dir, {"--patterns", "{dir}/none.txt", "--json", "{dir}/out.json"});
  ASSERT_EQ(run.exit_code, 0);
  // Only the start is compared below, because the reason after it isn't part of what this test
  // fixes.
  const std::string error = run.document.at("patterns").at("error");
  EXPECT_TRUE(error.starts_with("Failed to load pattern file: ")) << error;
  EXPECT_EQ(run.document.at("pattern_set"), json::array());
}

TEST(ProbeUsage, BadCommandLinesExitTwo) {
  // In order: an unknown option, an option without its value, --concordance with one of its two
  // values, and no --json at all. The last element differs in each, so args.back() tells them
  // apart in a failure.
  const std::vector<std::vector<std::string>> command_lines = {
      {"--json", "{dir}/out.json", "--frobnicate"},
      {"--json", "{dir}/out.json", "--patterns"},
      {"--json", "{dir}/out.json", "--concordance", "a.txt"},
      {"--patterns", "p.txt"},
  };
  for (const auto& args : command_lines) {
    // A directory for each command line, so that no out.json from an earlier one can be taken for
    // this one's.
    TempDir dir;
    const ProbeRun run = run_probe(dir, args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_FALSE(run.stderr_text.empty());
    // Three of these lines do name a valid output path, so the probe has to reject the command
    // line before it writes anything there.
    EXPECT_TRUE(run.document.is_null()) << "no document on a usage error";
  }
}

}  // namespace
}  // namespace quorvel
