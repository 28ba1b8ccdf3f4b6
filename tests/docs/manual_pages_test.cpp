// The manual pages against the programs: every paragraph of a program's
// --help is in its built page, the page names no option the help does not,
// and every option the program's command-line code takes is in the help.
// A page that was not rebuilt, a help block the generator drops or an option
// added to the code without a word in the help fails here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Program {
  const char* name;
  const char* executable;
  const char* page;               // built from the template and the help
  std::vector<const char*> command_line_code;  // the sources that parse the options
};

// Test names and failure messages name the program.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const std::array<Program, 2> kPrograms{{
    {"quorvel", QUORVEL_WINDOW_PATH, QUORVEL_MAN_DIR "/quorvel.1", {QUORVEL_SOURCE_DIR "/ui/main.cpp"}},
    {"quorvel-batch", QUORVEL_BATCH_PATH, QUORVEL_MAN_DIR "/quorvel-batch.1",
     {QUORVEL_SOURCE_DIR "/tools/quorvel-batch/batch_options.cpp",
      QUORVEL_SOURCE_DIR "/tools/quorvel-batch/word_table_options.cpp"}},
}};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string help_of(const Program& program) {
  const std::string command = std::string(program.executable) + " --help";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_TRUE(pipe) << command;
  std::string text;
  std::array<char, 4096> buffer;
  for (std::size_t n; pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
    text.append(buffer.data(), n);
  }
  return text;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string collapsed_spaces(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// What a reader sees of a page: the text lines, without requests, comments
// and font changes, escapes resolved, spaces collapsed.
std::string page_words(const std::string& roff) {
  std::istringstream lines(roff);
  std::string words;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".") || line.starts_with("'")) {
      // .B and its kind carry text; other requests only lay it out.
      static const std::regex font_request(R"(^\.(B|I|BR|RB|IR|RI)\s+(.*)$)");
      std::smatch match;
      if (!std::regex_match(line, match, font_request)) continue;
      line = match[2];
    }
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = replace_all(line, "\\&", "");
    line = replace_all(line, "\\-", "-");
    line = replace_all(line, "\\e", "\\");
    words += line + "\n";
  }
  return collapsed_spaces(words);
}

// "--long-option" and "-h" names standing on their own.
std::set<std::string> option_names(const std::string& text) {
  static const std::regex option(R"((^|[^\w-])(--?[A-Za-z][A-Za-z0-9-]*))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[2]);
  }
  return names;
}

// The option names the command-line code compares arguments with.
std::set<std::string> options_in_code(const std::string& source) {
  static const std::regex literal(R"re("(--?[A-Za-z][A-Za-z0-9-]*)")re");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> blocks;
  std::string block;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(' ') == std::string::npos) {
      if (!block.empty()) blocks.push_back(block);
      block.clear();
    } else {
      block += line + "\n";
    }
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

class ManualPage : public testing::TestWithParam<Program> {};

TEST_P(ManualPage, HoldsEveryParagraphOfTheHelp) {
  const std::string help = help_of(GetParam());
  ASSERT_NE(help.find("usage: "), std::string::npos) << help;
  const std::string page = page_words(file_text(GetParam().page));
  for (std::string paragraph : paragraphs(help)) {
    if (paragraph.starts_with("usage: ")) paragraph.erase(0, 7);
    // A block that opens with a title ("Exit status:", "Examples:") becomes a
    // section under that title, upper-cased.
    paragraph = std::regex_replace(paragraph, std::regex(R"(^[A-Z][a-z]+(?: [a-z]+)?:\s*)"), "");
    const std::string words = collapsed_spaces(paragraph);
    EXPECT_NE(page.find(words.substr(words.find_first_not_of(' '))), std::string::npos)
        << GetParam().page << " lacks this paragraph of --help:\n" << paragraph;
  }
}

TEST_P(ManualPage, NamesTheOptionsOfTheHelpAndNoOthers) {
  const std::set<std::string> in_help = option_names(help_of(GetParam()));
  const std::set<std::string> in_page = option_names(page_words(file_text(GetParam().page)));
  EXPECT_EQ(in_page, in_help);
}

TEST_P(ManualPage, HelpNamesEveryOptionTheProgramTakes) {
  const std::set<std::string> in_help = option_names(help_of(GetParam()));
  for (const char* source : GetParam().command_line_code) {
    for (const std::string& option : options_in_code(file_text(source))) {
      EXPECT_TRUE(in_help.contains(option)) << GetParam().name << " takes " << option << " but --help does not say so";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           return replace_all(info.param.name, "-", "_");
                         });

}  // namespace
