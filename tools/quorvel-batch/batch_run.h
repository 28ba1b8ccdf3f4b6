// quorvel-batch's commands from argument list to exit status: the window's
// road (pattern file, corpus selection, search, display mode, Save, the
// Concordance tab's lines, Save concordance) through the same core calls,
// a shard's partial result, and the merge of partial results.
//
// One run owns its analysis state and drives its search from the calling
// thread, so runs on different threads do not meet; the core's own lines
// ("Regex error for pattern ...") go to standard output as the window
// writes them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quorvel::batch {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageError = 2 };

struct Console {
  std::ostream& out;   // --help
  std::ostream& err;   // progress, failures, summary
  bool err_is_terminal = false;
};

// Runs the command of args (argv without the program name).
int run_batch(const std::vector<std::string>& args, const Console& console);

}  // namespace quorvel::batch
