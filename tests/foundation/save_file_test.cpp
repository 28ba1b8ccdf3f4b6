/*
 * Checks that saving replaces a target in one step or not at all. Each test creates a SaveFile for
 * a path, may write pieces to it and commit, then inspects the target's content and the folder
 * listing, where a leftover temporary would show up. A Result is true on success, but write and
 * commit return something true on failure, hence the ASSERT_FALSE around them. The later tests
 * cover permissions, symbolic links and targets that create must refuse.
 */
#include "core/io/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because directory iteration has no specified order. Hidden files are listed too, so a
// temporary cannot escape notice by its name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFile, ReplacesTheTargetOnlyOnCommit) {
  TempDir dir;
  const std::string target = dir.write("out.csv", "old");
  {
    Result<SaveFile> file = SaveFile::create(target);
    ASSERT_TRUE(file) << file.failure();
    ASSERT_FALSE(file.value().write("new "));
    ASSERT_FALSE(file.value().write("content"));
    EXPECT_EQ(content_of(target), "old") << "untouched until the commit";
    // The two names are out.csv and the temporary. Only the count is checked, so the test does not
    // depend on how the temporary is named.
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "the temporary sits beside the target";
    ASSERT_FALSE(file.value().commit());
  }
  EXPECT_EQ(content_of(target), "new content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(SaveFile, LeavesTheTargetAndNoTemporaryWhenNotCommitted) {
  TempDir dir;
  const std::string target = dir.write("out.csv", "old");
  {
    // The inner block ends the life of file without a commit, so its destructor has to remove the
    // temporary before the checks below run.
    Result<SaveFile> file = SaveFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file.value().write("half a file"));
  }
  EXPECT_EQ(content_of(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(SaveFile, ARefusedRenameLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path() / "out.csv";
  // The target does not exist yet, so create succeeds and the obstacle appears only at the commit.
  Result<SaveFile> file = SaveFile::create(target.string());
  ASSERT_TRUE(file) << file.failure();
  ASSERT_FALSE(file.value().write("new content"));
  // Meanwhile something else made the target a folder that holds a file: no
  // rename may replace it.
  fs::create_directory(target);
  dir.write("out.csv/kept.txt", "kept");

  const std::optional<Failure> failure = file.value().commit();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description, "Is a directory: " + target.string());
  EXPECT_EQ(content_of(target / "kept.txt"), "kept");
  // file is still alive here, so the failed commit itself must have removed the temporary; the
  // destructor has not run yet.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(SaveFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  const std::string target = dir.write("shared.csv", "old");
  // Set with chmod because the umask does not alter its result. 0640 also differs from the 0644 a
  // new file gets under the common umask 022, so the mode must have been carried over.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  Result<SaveFile> file = SaveFile::create(target);
  ASSERT_TRUE(file);
  ASSERT_FALSE(file.value().commit());
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SaveFile, WritesThroughASymbolicLinkEvenWhenItsFileIsMissing) {
  // The link stays a link and its file gets the content, whether that file
  // exists yet or not (a dangling link replaced by a plain file would leave
  // two outputs that looked different writing one file), through a chain of
  // links relative to their own folders.
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> content, made in order
    std::string written;                                      // the file that must get the bytes
  };
  const std::vector<Case> cases = {
      {"existing file", {{"link.csv", "real.csv"}}, "real.csv"},
      {"dangling", {{"dang.csv", "new.csv"}}, "new.csv"},
      {"dangling into a folder", {{"into.csv", "sub/deep.csv"}}, "sub/deep.csv"},
      {"chain relative to each link's folder", {{"sub/hop.csv", "../end.csv"}, {"chain.csv", "sub/hop.csv"}}, "end.csv"},
      {"absolute", {{"abs.csv", (dir.path() / "absolute.csv").string()}}, "absolute.csv"},
  };
  // The one link destination that exists beforehand; the other cases start from dangling links.
  dir.write("real.csv", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The content is stored as plain text and resolved from the link's own folder: chain.csv leads
    // to sub/hop.csv, whose "../end.csv" then means end.csv in the top directory.
    for (const auto& [link, content] : c.links) fs::create_symlink(content, dir.path() / link);
    // The last link made is the one to save through, which for the chain is its outer end.
    const fs::path link = dir.path() / c.links.back().first;
    Result<SaveFile> file = SaveFile::create(link.string());
    ASSERT_TRUE(file) << file.failure();
    ASSERT_FALSE(file.value().write("new"));
    ASSERT_FALSE(file.value().commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(content_of(dir.path() / c.written), "new");
  }
}

TEST(SaveFile, RefusesALoopOfLinks) {
  TempDir dir;
  // A symbolic link may be made before its destination exists, which is what allows the two to
  // point at each other.
  fs::create_symlink("b.csv", dir.path() / "a.csv");
  fs::create_symlink("a.csv", dir.path() / "b.csv");
  const std::string target = (dir.path() / "a.csv").string();
  Result<SaveFile> file = SaveFile::create(target);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.failure(), "Too many levels of symbolic links: " + target);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}

TEST(SaveFile, RefusesWhatItCannotReplace) {
  TempDir dir;
  const std::string folder = (dir.path() / "folder").string();
  fs::create_directory(folder);
  // The parent folder is missing too, so there is no place for a temporary beside the target.
  const std::string missing = (dir.path() / "missing" / "out.csv").string();
  struct Case {
    std::string target;
    std::string failure;
  };
  const Case cases[] = {
      {missing, "No such file or directory: " + missing},
      {folder, "Is a directory: " + folder},
      {"/dev/null", "Not a regular file: /dev/null"},
  };
  for (const Case& c : cases) {
    Result<SaveFile> file = SaveFile::create(c.target);
    ASSERT_FALSE(file) << c.target;
    EXPECT_EQ(file.failure(), c.failure);
  }
  // Run with enough rights, a rename could turn the device into a plain file, so its type is
  // checked again after the refusal.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace quorvel
