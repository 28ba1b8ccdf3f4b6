// Saves on a full disk: a small tmpfs mounted by the test (root only; the
// tests skip with a message otherwise). Whatever stage runs out of space,
// no save reports success and the file it would replace stays byte for byte.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/concordance_export.h"
#include "export/results_export.h"
#include "export/workbook_check.h"
#include "export_test_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::save_results_to;
using testing::save_concordance_lines_to;
using testing::read_file;
using testing::TempDir;

// A tmpfs of size_kib mounted on a private directory, in a mount namespace
// of this process's own where the system allows one, so that nothing is left
// mounted even if the test dies.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t size_kib) {
    if (::geteuid() != 0) {
      why_not_ = "mounting a small tmpfs needs root";
      return;
    }
    if (::unshare(CLONE_NEWNS) == 0) (void)::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const std::string options = "size=" + std::to_string(size_kib) + "k";
    if (::mount("tmpfs", root_.file("").c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(root_.file("").c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::optional<std::string>& why_not() const { return why_not_; }
  std::string file(const std::string& name) const { return root_.file(name); }

  // Fills the disk until at most free_bytes are left.
  void fill_leaving(std::size_t free_bytes) const {
    const std::string filler = file("filler");
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (fs::space(root_.file("")).available > free_bytes && out.write(block.data(), block.size())) out.flush();
  }

  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_.file(""))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir root_;
  bool mounted_ = false;
  std::optional<std::string> why_not_;
};

// Enough lines that every writer needs far more than the disk has.
ConcordanceLines many_lines() {
  return {20'000, [](std::size_t i) {
            return ConcordanceLine{"file-" + std::to_string(i % 7) + ".txt",
                                   "left context of line " + std::to_string(i), "node",
                                   "right context " + std::to_string(i * 7919)};
          }};
}

testing::SavedTable many_results() {
  testing::SavedTable table;
  for (int label = 0; label < 3000; ++label) table.labels.push_back("LABEL" + std::to_string(label));
  for (int file = 0; file < 30; ++file) {
    testing::FileFixture counts{"file-" + std::to_string(file) + ".txt", 0, {}};
    for (int label = 0; label < 3000; ++label) {
      counts.counts.push_back({table.labels[label], static_cast<std::uint64_t>(label * 1000 + file)});
    }
    table.files.push_back(std::move(counts));
  }
  return table;
}

struct Writer {
  const char* name;
  const char* target;
  std::function<UserMessage(const std::string&)> save;
};

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all{
      {"concordance text", "c.txt", [](const std::string& path) { return save_concordance_lines_to(many_lines(), path); }},
      {"concordance workbook", "c.xlsx",
       [](const std::string& path) { return save_concordance_lines_to(many_lines(), path); }},
      {"results text", "r.csv", [](const std::string& path) { return save_results_to(many_results(), path, false); }},
      {"results workbook", "r.xlsx",
       [](const std::string& path) { return save_results_to(many_results(), path, true); }},
  };
  return all;
}

TEST(SaveOnAFullDisk, NeverReportsSuccessAndKeepsTheOldFile) {
  // From no room at all to room for the first temporaries but not the file.
  for (const std::size_t free_kib : {0, 8, 48, 160}) {
    for (const Writer& writer : writers()) {
      SCOPED_TRACE(std::string(writer.name) + " with " + std::to_string(free_kib) + " KiB free");
      SmallDisk disk(512);
      if (disk.why_not()) GTEST_SKIP() << *disk.why_not();
      const std::string target = disk.file(writer.target);
      const std::string old_content = "the good file\n\x01\x02 that must survive";
      { std::ofstream(target, std::ios::binary) << old_content; }
      disk.fill_leaving(free_kib * 1024);

      const UserMessage message = writer.save(target);
      EXPECT_EQ(message.kind, UserMessage::Kind::error) << message.text;
      EXPECT_TRUE(message.text.starts_with("Failed to save ")) << message.text;
      EXPECT_TRUE(read_file(target) == old_content) << "the old file changed";
      std::vector<std::string> expected_names{writer.target, "filler"};
      std::sort(expected_names.begin(), expected_names.end());
      EXPECT_EQ(disk.names(), expected_names) << "no temporary is left behind";
    }
  }
}

// The library's temporaries go beside the target, not to a small /tmp.
TEST(SaveOnAFullDisk, AWorkbookDoesNotDependOnTheTemporaryFolder) {
  TempDir roomy;  // before TMPDIR changes: it lives there
  SmallDisk full_tmp(64);
  if (full_tmp.why_not()) GTEST_SKIP() << *full_tmp.why_not();
  full_tmp.fill_leaving(0);
  const char* saved_tmpdir = std::getenv("TMPDIR");
  const std::string previous = saved_tmpdir ? saved_tmpdir : "";
  ::setenv("TMPDIR", full_tmp.file("").c_str(), 1);

  const std::string target = roomy.file("c.xlsx");
  const UserMessage message = save_concordance_lines_to(many_lines(), target);

  if (saved_tmpdir) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_EQ(message.text, "Concordance saved to " + target);
  EXPECT_NE(testing::sheet_xml(target).find(R"(<row r="20001")"), std::string::npos);
}


// The library does not report every failed write of its temporary files, so
// each finished workbook is read back; these are the faults that check sees.
TEST(WorkbookCheck, FindsAShortOrDamagedWorkbook) {
  TempDir dir;
  const std::string good = dir.file("good.xlsx");
  ASSERT_EQ(save_concordance_lines_to(many_lines(), good).kind, UserMessage::Kind::information);
  const std::string bytes = read_file(good);
  const std::string sheet = "xl/worksheets/sheet1.xml";
  ASSERT_EQ(workbook_damage(good, sheet, 20'001), "");

  const auto damaged = [&](const std::string& name, const std::string& content) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  std::string flipped = bytes;
  flipped[bytes.size() / 3] = static_cast<char>(flipped[bytes.size() / 3] ^ 0x20);
  struct Case {
    std::string name;
    std::string path;
    std::string member;
    std::size_t rows;
    std::string damage;  // empty: any description
  };
  const Case cases[] = {
      {"one row missing", good, sheet, 20'002, "the sheet holds 20001 of 20002 rows"},
      {"cut short", damaged("cut.xlsx", bytes.substr(0, bytes.size() / 2)), sheet, 20'001, "no central directory"},
      {"empty", damaged("empty.xlsx", ""), sheet, 20'001, "not a zip file"},
      {"a flipped bit", damaged("flipped.xlsx", flipped), sheet, 20'001, ""},
      {"no such sheet", good, "xl/worksheets/sheet2.xml", 0, "no xl/worksheets/sheet2.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string found = workbook_damage(c.path, c.member, c.rows);
    EXPECT_NE(found, "");
    if (!c.damage.empty()) {
      EXPECT_EQ(found, c.damage);
    }
  }
}

}  // namespace
}  // namespace quorvel
