// Files for the export tests: a private directory per test, and the bytes
// that a save left behind.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/delimited_text.h"

namespace quorvel::testing {

// A fresh directory, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-export-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a delimited export of these lines holds: the byte-order mark, then
// every line with the platform's terminator.
inline std::string delimited_content(const std::vector<std::string>& lines) {
  std::string content(kUtf8ByteOrderMark);
  for (const auto& line : lines) {
    content += line;
    content += kLineTerminator;
  }
  return content;
}

// One member of a zip file, through the unzip tool (scripts/install-deps
// installs it), so the workbook is read by something other than its writer.
inline std::string unzip_member(const std::string& zip_path, const std::string& member) {
  std::string command = "unzip -p '" + zip_path + "' '" + member + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string output;
  std::array<char, 65536> chunk;
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) output.append(chunk.data(), got);
  return output;
}

}  // namespace quorvel::testing
