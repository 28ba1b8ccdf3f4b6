// Building shell command lines for tests that run the program's executables.
#pragma once

#include <string>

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

}  // namespace quorvel::testing
