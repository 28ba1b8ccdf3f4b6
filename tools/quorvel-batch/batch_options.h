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

namespace quorvel::batch {

// The window's display drop-down.
enum class DisplayMode { counts, ratio, tf_idf };
// The window's encoding drop-down.
enum class Encoding { utf8, ansi };

// The texts the window's drop-downs hold, which the core takes.
std::string display_mode_text(DisplayMode mode);
std::string encoding_text(Encoding encoding);

// One share of the corpus: index in 0..count-1.
struct ShardChoice {
  std::size_t index = 0;
  std::size_t count = 1;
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
};

struct MergeOptions {
  std::vector<std::string> parts;
  DisplayMode mode = DisplayMode::counts;
  bool transpose = false;
  std::string out;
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
    "                     [--concordance LABEL --concordance-out LINES]\n"
    "                     [--files-from LIST]... [--] [FILE]...\n"
    "       quorvel-batch --patterns FILE [--encoding ...] [--case] --shard I/N --out PART.json\n"
    "                     [--files-from LIST]... [FILE]...\n"
    "       quorvel-batch merge PART.json... [--mode counts|ratio|tf-idf] [--transpose] --out TABLE\n"
    "       quorvel-batch --version\n"
    "\n"
    "Searches the corpus files with the pattern file exactly as the window's Search does and\n"
    "saves the table of the display mode as the window's Save does, in the format Save gives\n"
    "TABLE's name (.csv: commas, .txt: tabs). --concordance saves every line of LABEL over all\n"
    "files, file by file, to LINES (.xlsx: a workbook, else tab-separated).\n"
    "--files-from reads one path per line (\"-\" is standard input).\n"
    "\n"
    "--shard I/N searches only the I-th of N shares of the files (balanced by size; I counts\n"
    "from 0 or from 1, taken modulo N, so Slurm's $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT\n"
    "fits both --array=0-(N-1) and --array=1-N) and saves a partial result; merge checks the\n"
    "parts against each other and writes the table one run over all files would write.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read, searched or saved, 2 usage error.\n"
    "\n"
    "Examples:\n"
    "  quorvel-batch --patterns neg.txt --mode ratio --out table.csv corpus/*.txt\n"
    "  quorvel-batch --patterns neg.txt --files-from list.txt --shard 0/4 --out part-0.json\n"
    "  quorvel-batch merge part-*.json --mode tf-idf --transpose --out table.csv\n";

}  // namespace quorvel::batch
