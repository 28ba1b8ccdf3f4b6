// One search through build/bin/quorvel-probe, the way a user runs it: a
// pattern file and corpus files written to a temporary directory, the
// probe's JSON read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/foundation/shell_command.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel::testing {

struct ProbeSearch {
  std::string stdout_text;  // the program's "Regex error for pattern ..." lines
  nlohmann::json search;    // the document's "search" member
};

// Searches the files (name, text) with the pattern file's text, Case unticked
// and UTF-8, as the window's defaults are.
inline ProbeSearch probe_search(const std::string& patterns,
                                const std::vector<std::pair<std::string, std::string>>& files) {
  TempDir dir;
  std::vector<std::string> args{"--patterns", dir.write("patterns.txt", patterns)};
  for (const auto& [name, text] : files) {
    args.push_back("--corpus");
    args.push_back(dir.write(name, text));
  }
  args.push_back("--json");
  args.push_back((dir.path() / "out.json").string());
  ProgramRun run = run_program_in(dir.path(), QUORVEL_PROBE_PATH, args);
  std::ifstream json_file(dir.path() / "out.json");
  std::stringstream json_text;
  json_text << json_file.rdbuf();
  if (run.exit_code != 0 || json_text.str().empty()) {
    throw std::runtime_error("quorvel-probe failed: " + run.err);
  }
  return {run.out, nlohmann::json::parse(json_text.str())["search"]};
}

}  // namespace quorvel::testing
