// The probe's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"

namespace quorvel::probe {

struct ConcordanceClick {
  std::string file_name;
  std::string label;
};

// An empty optional means that its step was not asked for, and run_steps then skips it. The other
// members start with the values used when their option is absent.
struct ProbeOptions {
  std::optional<std::string> patterns;
  // One entry for each --corpus, in command-line order.
  std::vector<std::string> corpus;
  std::string encoding = "UTF-8";
  bool case_sensitive = false;
  std::optional<std::string> reload_patterns;
  std::string mode = "Counts";
  bool transpose = false;
  std::optional<std::string> save_results;
  std::optional<ConcordanceClick> concordance;
  std::optional<std::string> save_concordance;
  bool with_spans = true;
  // Has no usable default: parsing fails unless --json supplied it, so a successful result always
  // has it set from the command line.
  std::string json_path;
};

// The options of argv[1..argc), or what is wrong with them.
Result<ProbeOptions> parse_probe_options(int argc, const char* const* argv);

// Ends with a line break of its own; run prints it straight after the failure message.
inline constexpr const char* kProbeUsage =
    "usage: quorvel-probe --patterns FILE [--corpus FILE]... [--encoding UTF-8|ANSI] [--case]\n"
    "                     [--reload-patterns FILE] [--mode Counts|Ratio|tf-idf] [--transpose]\n"
    "                     [--save-results PATH] [--concordance FILE_NAME LABEL] [--save-concordance PATH]\n"
    "                     [--no-spans] --json OUT\n";

}  // namespace quorvel::probe
