// quorvel-batch: the window's search and Save from the command line, whole
// or sharded over a cluster's job array; see batch_options.h for the usage.
#include <unistd.h>

#include <iostream>

#include "frontend/version_info.h"
#include "tools/quorvel-batch/batch_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args == std::vector<std::string>{"--version"}) {
    std::cout << quorvel::version_lines(quorvel::runtime_versions());
    return 0;
  }
  return quorvel::batch::run_batch(args, {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
