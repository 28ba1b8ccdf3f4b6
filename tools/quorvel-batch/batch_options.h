// quorvel-batch's command line: a search (whole or one shard), a merge of
// shards, or a request for help. Parsing only; nothing here touches a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/failure.h"
#include "core/model/comparison_table.h"
#include "core/model/display_mode.h"
#include "core/model/precision.h"
#include "core/search/analysis_state.h"
#include "export/delimited_text.h"
#include "tools/quorvel-batch/word_table_options.h"

namespace quorvel::batch {

// One share of the corpus: index in 0..count-1.
struct ShardChoice {
  std::size_t index = 0;
  std::size_t count = 1;
};

// Group A against group B, or against every other file of the grouping.
struct ComparedGroupNames {
  std::string group_a;
  std::optional<std::string> group_b;  // nullopt: --rest
};

// The tables that follow from the counts, which a whole run and a merge both
// write: every field is given on the command line or absent.
struct FollowUpOptions {
  std::optional<std::string> dispersion_out;
  std::optional<std::string> metadata;
  std::optional<std::string> group_by;
  std::optional<ComparedGroupNames> compare;
  std::optional<std::string> compare_out;
  // --compare-marks, --compare-per-million; the defaults keep the table's
  // bytes as they always were.
  ComparisonColumns compare_columns;

  bool any() const { return dispersion_out || metadata || group_by || compare || compare_out; }
};

// Precision from judged matches. A run holds the judgements file against
// its own matches; a shard keeps in its part those of its files, and merge
// builds the table from the parts' as one run would.
struct PrecisionOptions {
  std::optional<std::string> judgements;     // a run or a shard
  std::optional<std::string> precision_out;  // a run or merge
  PrecisionBreakdown breakdown = PrecisionBreakdown::label;
};

// How a file list separates its paths: one a line (--files-from), or a NUL
// after each, as `find -print0` writes them (--files-from0).
enum class ListSeparator { line, nul };

struct FileList {
  std::string path;  // "-": standard input
  ListSeparator separator = ListSeparator::line;
};

// Every line of label over all files, saved to out.
struct ConcordanceRequest {
  std::string label;
  std::string out;
};

struct SearchOptions {
  std::string patterns;
  std::vector<std::string> files;     // FILE arguments, in order
  std::vector<FileList> file_lists;   // read after the FILEs, in order
  CorpusEncoding encoding = CorpusEncoding::utf8;
  bool case_sensitive = false;
  DisplayMode mode = DisplayMode::counts;
  bool transpose = false;
  // An invalid expression stops the run before any file is searched unless
  // it is skipped (it then counts 0 in every file, as in the window).
  bool skip_invalid = false;
  std::optional<ShardChoice> shard;  // a partial result instead of a table
  std::string out;
  FormulaGuard formula_guard = FormulaGuard::off;
  std::vector<ConcordanceRequest> concordances;  // pairs in the order given
  FollowUpOptions follow_up;
  PrecisionOptions precision;
  WordTableOptions words;
};

struct MergeOptions {
  std::vector<std::string> parts;
  DisplayMode mode = DisplayMode::counts;
  bool transpose = false;
  std::string out;
  FormulaGuard formula_guard = FormulaGuard::off;
  FollowUpOptions follow_up;
  PrecisionOptions precision;
  WordTableOptions words;
};

struct HelpRequest {};

using BatchCommand = std::variant<HelpRequest, SearchOptions, MergeOptions>;

// The command of args (argv without the program name), or what is wrong
// with it.
Result<BatchCommand> parse_batch_command(const std::vector<std::string>& args);

// The most shards a run may have, as a partial result records them.
inline constexpr std::size_t kMaxShards = 4'294'967'295;

// "i/n" with 1 <= n <= kMaxShards and 0 <= i <= n. i is taken modulo n, so that the task
// ids of both `--array=0-(n-1)` and `--array=1-n` name every shard once.
Result<ShardChoice> parse_shard(std::string_view text);

inline constexpr std::string_view kBatchUsage =
    "usage: quorvel-batch --patterns FILE [--encoding NAME] [--case] [--skip-invalid]\n"
    "                     [--mode counts|ratio|tf-idf] [--transpose] [--guard-formulas] --out TABLE\n"
    "                     [--concordance LABEL --concordance-out LINES]... [--dispersion-out TABLE]\n"
    "                     [--metadata FILE --group-by COLUMN --compare A B|--rest --compare-out TABLE\n"
    "                      [--compare-marks] [--compare-per-million]]\n"
    "                     [--judgements FILE --precision-out TABLE [--precision-by label|group|file]]\n"
    "                     [--wordlist-out TABLE [--wordlist-min N]] [--forms-out TABLE]\n"
    "                     [--keywords A B|--rest | --keywords-reference [--reference FILE]...\n"
    "                      [--reference-from LIST]...] [--keywords-out TABLE [--keywords-min N]]\n"
    "                     [--clusters LABEL --cluster-span L,R --clusters-out TABLE]\n"
    "                     [--collocates LABEL [--window L,R] [--collocates-min N]\n"
    "                      [--collocates-min-frequency N] --collocates-out TABLE]\n"
    "                     [--files-from LIST]... [--files-from0 LIST]... [--] [FILE]...\n"
    "       quorvel-batch --patterns FILE [--encoding ...] [--case] [--skip-invalid] --shard I/N\n"
    "                     --out PART.json [--judgements FILE] [--gather-words] [--clusters LABEL --cluster-span L,R]\n"
    "                     [--collocates LABEL [--window L,R]] [--keywords-reference --reference FILE...]\n"
    "                     [--files-from LIST]... [--files-from0 LIST]... [FILE]...\n"
    "       quorvel-batch merge PART.json... [--mode counts|ratio|tf-idf] [--transpose] [--guard-formulas]\n"
    "                     --out TABLE [--dispersion-out TABLE] [--metadata ... --compare-out TABLE]\n"
    "                     [--precision-out TABLE [--precision-by label|group|file]]\n"
    "                     [the word tables' options, without --reference and --reference-from]\n"
    "       quorvel-batch --version\n"
    "\n"
    "Searches the corpus files with the pattern file exactly as the window's Search does and\n"
    "saves the table of the display mode as the window's Save does, in the format Save gives\n"
    "TABLE's name (.csv: commas, .txt: tabs). --concordance saves every line of LABEL over all\n"
    "files, file by file, to LINES (.xlsx: a workbook, else tab-separated); give it once per\n"
    "label, each --concordance with the --concordance-out that follows it in order.\n"
    "--files-from reads one path per line (\"-\" is standard input); --files-from0 reads paths\n"
    "each ended by a NUL, as find -print0 writes them. A path with a control character is refused.\n"
    "Standard input holds one list at most (of --files-from, --files-from0, --reference-from).\n"
    "\n"
    "An expression of the pattern file that is invalid stops the run before any file is searched\n"
    "(exit 2, every invalid expression listed); --skip-invalid searches without them instead,\n"
    "lists them on standard error and counts them as 0, as the window does.\n"
    "--guard-formulas puts an apostrophe before every text cell of a CSV or tab-separated file\n"
    "that starts with =, +, - or @, so that a spreadsheet does not run it as a formula; without\n"
    "it the cells keep the exact text. Workbooks hold text cells, never formulas, and need none.\n"
    "\n"
    "--encoding takes the names of the window's Encoding list, in any case: UTF-8 (the default),\n"
    "ANSI (Windows-1252), Detect (each file's own, named on standard error), UTF-16LE, UTF-16BE,\n"
    "ISO-8859-1, ISO-8859-15, Windows-1250, ISO-8859-2, Windows-1251, KOI8-R, ISO-8859-5,\n"
    "Windows-1253, ISO-8859-7, Windows-1254, ISO-8859-9, Windows-1255, ISO-8859-8, Windows-1256,\n"
    "ISO-8859-6, Shift_JIS, EUC-JP, GB18030, Big5, EUC-KR, UTF-32LE, UTF-32BE.\n"
    "\n"
    "--dispersion-out saves each label's total, rate, range, DP and DPnorm over the files.\n"
    "--compare A B compares, label by label, the files whose COLUMN of the metadata table FILE\n"
    "(CSV, tab- or semicolon-separated, a heading row, a \"file\" column of file names) is A with\n"
    "those where it is B, or for --rest with every other file that has a value there, and saves\n"
    "the comparison to --compare-out. --compare-marks puts a mark per test (log-likelihood, Welch,\n"
    "Mann-Whitney; each p Bonferroni-adjusted over the labels) instead of one SIGNIFICANT column;\n"
    "--compare-per-million gives the rates, means and deviations per million words instead of\n"
    "per 1,000. Their names pick the format as TABLE's does; .xlsx: a\n"
    "workbook. merge takes these options too and writes the same tables from the parts.\n"
    "\n"
    "--judgements reads a judgements file saved by the window (file, label, start, end, judgement,\n"
    "line) and holds each judged match against the run's own matches, exactly as the window does:\n"
    "a judgement whose match is no longer there (other pattern, other file) is listed on standard\n"
    "error and never counted. --precision-out saves per label the judged, correct, wrong and\n"
    "unsure lines, the precision correct / (correct + wrong) with its Wilson 95% interval, and\n"
    "the count corrected by it (an estimate, with its interval); --precision-by group splits each\n"
    "label by the groups of --metadata and --group-by, file by file. A run that keeps counts only\n"
    "reads the judged labels' files again to find their matches. A shard given --judgements keeps\n"
    "its files' judged matches in its part, and merge --precision-out writes the table one run\n"
    "would.\n"
    "\n"
    "The word tables count tokens (runs of word characters) by type, lowercased unless --case.\n"
    "--wordlist-out saves every type with at least --wordlist-min tokens (default 1): frequency,\n"
    "range and rate per 1,000 tokens. --forms-out saves every label's forms (its matches' text)\n"
    "with frequency, range and share. --clusters LABEL --cluster-span L,R (L and R from 0 to 4)\n"
    "saves to --clusters-out each match of LABEL with the L tokens before and the R after.\n"
    "--collocates LABEL saves to --collocates-out the types within --window L,R tokens of its\n"
    "matches (L and R from 1 to 20, default 5,5) by log-Dice, with MI, t-score and log-likelihood,\n"
    "those seen at least --collocates-min times there (default 3) and --collocates-min-frequency\n"
    "times in the corpus (default 3). --keywords A B|--rest compares the types of two groups of\n"
    "--metadata and --group-by as --compare chooses them; --keywords-reference compares the\n"
    "searched files with a reference corpus, the --reference files and the paths of each\n"
    "--reference-from list (one a line), decoded with --encoding. --keywords-out saves the types\n"
    "with at least --keywords-min tokens in both together (default 5), by log-likelihood; a group\n"
    "or reference corpus without tokens saves no keywords and exits 1. A LABEL the pattern file\n"
    "lacks exits 2.\n"
    "\n"
    "--mode, --transpose and --case are the window's Display, Transpose and Case choices: counts,\n"
    "matches per 1,000 words (ratio) or tf-idf; files as rows; case-sensitive matching (by default\n"
    "case is ignored). --encoding is how the corpus files are decoded (default UTF-8; ANSI is\n"
    "Windows-1252). --version prints the versions of Quorvel, PCRE2 and ICU; -h or --help this text.\n"
    "\n"
    "--shard I/N searches only the I-th of N shares of the files (balanced by size; I counts\n"
    "from 0 or from 1, taken modulo N, so Slurm's $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT\n"
    "fits both --array=0-(N-1) and --array=1-N) and saves a partial result; merge checks the\n"
    "parts against each other and writes the table one run over all files would write.\n"
    "A shard's part holds its files' words only as asked: --gather-words every file's types and\n"
    "every label's forms (for --wordlist-out, --keywords-out and --forms-out), --clusters with\n"
    "--cluster-span and --collocates with --window those of one label (the collocates take the\n"
    "types too), --keywords-reference with --reference or --reference-from the types of the\n"
    "shard's share of the reference corpus, split by size as the corpus files are. merge refuses\n"
    "(exit 2) a word table its parts did not gather, or gathered for another label, span or window.\n"
    "\n"
    "Every output is checked before the search: it must not be an input or another output, and\n"
    "its folder must take a new file (a device, a pipe or a folder is refused).\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read, searched or saved, or the metadata does\n"
    "not give both groups, or a keyword group has no tokens, 2 usage error or an invalid\n"
    "expression.\n"
    "\n"
    "Examples:\n"
    "  quorvel-batch --patterns neg.txt --mode ratio --out table.csv corpus/*.txt\n"
    "  find corpus -name '*.txt' -print0 | quorvel-batch --patterns neg.txt --files-from0 - --out table.csv\n"
    "  quorvel-batch --patterns neg.txt --files-from list.txt --shard 0/4 --out part-0.json\n"
    "  quorvel-batch merge part-*.json --mode tf-idf --transpose --out table.csv\n"
    "  quorvel-batch --patterns neg.txt --out table.csv --wordlist-out words.csv --clusters NEG \\\n"
    "                --cluster-span 1,2 --clusters-out neg-clusters.csv --keywords-reference \\\n"
    "                --reference-from reference.txt --keywords-out keywords.xlsx corpus/*.txt\n"
    "  quorvel-batch --patterns neg.txt --out table.csv --dispersion-out spread.csv \\\n"
    "                --metadata meta.csv --group-by l1 --compare German --rest --compare-out l1.xlsx corpus/*.txt\n";

}  // namespace quorvel::batch
