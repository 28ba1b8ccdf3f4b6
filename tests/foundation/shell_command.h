// Running the program's executables from tests, through /bin/sh.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::testing {

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// arg as one word for /bin/sh, whatever it holds.
// (Built with += because GCC 12 warns falsely on "'" + std::string.)
inline std::string shell_quoted(const std::string& arg) {
  std::string quoted = "'";
  quoted += replace_all(arg, "'", "'\\''");
  quoted += "'";
  return quoted;
}

struct ProgramRun {
  int exit_code;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program in dir with args and no standard input; "{dir}" in an
// argument stands for dir. Its output is kept in dir/.stdout and dir/.stderr.
inline ProgramRun run_program_in(const std::filesystem::path& dir, const std::string& program,
                                 const std::vector<std::string>& args) {
  const std::string root = dir.string();
  std::string command = "cd ";
  command += shell_quoted(root);
  command += " && ";
  command += shell_quoted(program);
  for (const std::string& arg : args) {
    command += ' ';
    command += shell_quoted(replace_all(arg, "{dir}", root));
  }
  command += " >";
  command += shell_quoted(root + "/.stdout");
  command += " 2>";
  command += shell_quoted(root + "/.stderr");
  command += " </dev/null";
  const int status = std::system(command.c_str());
  const auto content = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, content(dir / ".stdout"), content(dir / ".stderr")};
}

}  // namespace quorvel::testing
