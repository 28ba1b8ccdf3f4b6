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
#include "core/search/analysis_state.h"

namespace quorvel::batch {

// The window's encoding drop-down.
enum class Encoding { utf8, ansi };

// The texts the window's drop-downs hold, which the core takes.
std::string encoding_text(Encoding encoding);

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

  bool any() const { return dispersion_out || metadata || group_by || compare || compare_out; }
};

struct SearchOptions {
  std::string patterns;
  std::vector<std::string> files;       // FILE arguments, in order
  std::vector<std::string> file_lists;  // --files-from, read after the FILEs
  Encoding encoding = Encoding::utf8;
  bool case_sensitive = false;
  DisplayMode mode = DisplayMode::counts;
  bool transpose = false;
  std::optional<ShardChoice> shard;  // a partial result instead of a table
  std::string out;
  std::optional<std::string> concordance_label;
  std::optional<std::string> concordance_out;
  FollowUpOptions follow_up;
};

struct MergeOptions {
  std::vector<std::string> parts;
  DisplayMode mode = DisplayMode::counts;
  bool transpose = false;
  std::string out;
  FollowUpOptions follow_up;
};

struct HelpRequest {};

using BatchCommand = std::variant<HelpRequest, SearchOptions, MergeOptions>;

// The command of args (argv without the program name), or what is wrong
// with it.
Result<BatchCommand> parse_batch_command(const std::vector<std::string>& args);

// "i/n" with 1 <= n and 0 <= i <= n. i is taken modulo n, so that the task
// ids of both `--array=0-(n-1)` and `--array=1-n` name every shard once.
Result<ShardChoice> parse_shard(std::string_view text);

inline constexpr std::string_view kBatchUsage =
    "usage: quorvel-batch --patterns FILE [--encoding UTF-8|ANSI] [--case]\n"
    "                     [--mode counts|ratio|tf-idf] [--transpose] --out TABLE\n"
    "                     [--concordance LABEL --concordance-out LINES] [--dispersion-out TABLE]\n"
    "                     [--metadata FILE --group-by COLUMN --compare A B|--rest --compare-out TABLE]\n"
    "                     [--files-from LIST]... [--] [FILE]...\n"
    "       quorvel-batch --patterns FILE [--encoding ...] [--case] --shard I/N --out PART.json\n"
    "                     [--files-from LIST]... [FILE]...\n"
    "       quorvel-batch merge PART.json... [--mode counts|ratio|tf-idf] [--transpose] --out TABLE\n"
    "                     [--dispersion-out TABLE] [--metadata ... --compare-out TABLE]\n"
    "       quorvel-batch --version\n"
    "\n"
    "Searches the corpus files with the pattern file exactly as the window's Search does and\n"
    "saves the table of the display mode as the window's Save does, in the format Save gives\n"
    "TABLE's name (.csv: commas, .txt: tabs). --concordance saves every line of LABEL over all\n"
    "files, file by file, to LINES (.xlsx: a workbook, else tab-separated).\n"
    "--files-from reads one path per line (\"-\" is standard input).\n"
    "\n"
    "--dispersion-out saves each label's total, rate, range, DP and DPnorm over the files.\n"
    "--compare A B compares, label by label, the files whose COLUMN of the metadata table FILE\n"
    "(CSV or tab-separated, a heading row, a \"file\" column of file names) is A with those where\n"
    "it is B, or for --rest with every other file that has a value there, and saves the\n"
    "comparison to --compare-out. Their names pick the format as TABLE's does; .xlsx: a workbook.\n"
    "merge takes these options too and writes the same tables from the parts.\n"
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
    "\n"
    "Exit status: 0 done, 1 a file could not be read, searched or saved, or the metadata does\n"
    "not give both groups, 2 usage error.\n"
    "\n"
    "Examples:\n"
    "  quorvel-batch --patterns neg.txt --mode ratio --out table.csv corpus/*.txt\n"
    "  quorvel-batch --patterns neg.txt --files-from list.txt --shard 0/4 --out part-0.json\n"
    "  quorvel-batch merge part-*.json --mode tf-idf --transpose --out table.csv\n"
    "  quorvel-batch --patterns neg.txt --out table.csv --dispersion-out spread.csv \\\n"
    "                --metadata meta.csv --group-by l1 --compare German --rest --compare-out l1.xlsx corpus/*.txt\n";

}  // namespace quorvel::batch
