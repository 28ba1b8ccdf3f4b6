// Runs quorvel-batch in-process and reads what it wrote: the property tests
// drive hundreds of runs, which as processes would take minutes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/quorvel-batch/batch_run.h"

namespace quorvel::testing {

struct BatchRun {
  int status;
  std::string out;
  std::string err;
};

inline BatchRun run_batch_in_process(const std::vector<std::string>& args, bool err_is_terminal = false) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = batch::run_batch(args, {out, err, err_is_terminal});
  return {status, out.str(), err.str()};
}

inline std::string file_content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace quorvel::testing
