// The session file: a session reopens as it was saved, a folder moved whole
// still opens its own files, a session moved alone still finds them where
// they were, and a newer or damaged file is refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/session_file.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A study folder with its pattern file, two corpus files, a metadata table
// and judgements, and a session that names them all.
struct Study {
  fs::path root;
  Session session;

  // Builds everything under a subfolder of the given folder, not in the folder itself, so a test
  // can rename the study as a whole and still have room beside it for the destination.
  explicit Study(const fs::path& folder) : root(folder / "study") {
    // Creates root and corpus in one call, and must come before the loop: an ofstream makes no
    // missing folders and would fail silently.
    fs::create_directories(root / "corpus");
    for (const char* name : {"patterns.txt", "corpus/a.txt", "corpus/b.txt", "meta.csv", "study.judgements.tsv"}) {
      std::ofstream(root / name) << "x";
    }
    session.pattern_file = (root / "patterns.txt").string();
    // Listed with b before a, so code that sorted the corpus files on saving or reading would fail
    // the comparisons.
    session.corpus_files = {(root / "corpus/b.txt").string(), (root / "corpus/a.txt").string()};
    session.encoding = CorpusEncoding::windows_1251;
    session.case_sensitive = true;
    session.metadata_file = (root / "meta.csv").string();
    session.metadata_column = "l1";
    session.group_a = "German";
    session.group_b = "all other files";
    session.display_mode = DisplayMode::tf_idf;
    session.judgements_file = (root / "study.judgements.tsv").string();
    // The values are positional and follow the member order of SessionSample. The seed is the
    // largest 32-bit unsigned number, which a detour through a signed 32-bit integer would not
    // keep, and the matches also stand out of file name order.
    session.sample = SessionSample{"NOUN",
                                   "",
                                   "German",
                                   SampleStrata::file,
                                   50,
                                   4294967295u,
                                   {{"b.txt", "NOUN", 3, 7}, {"a.txt", "NOUN", 12, 15}}};
  }
  // Lies directly in root, so relative paths in the session start there and renaming root takes
  // the session along.
  std::string session_path() const { return (root / "study.quorvel").string(); }
};

TEST(SessionFile, ReopensAsItWasSaved) {
  testing::TempDir folder;
  const Study study(folder.path());
  ASSERT_EQ(save_session(study.session_path(), study.session), std::nullopt);
  const auto reopened = read_session(study.session_path());
  ASSERT_TRUE(reopened) << reopened.failure();
  EXPECT_EQ(reopened.value(), study.session);

  Session bare;  // no files, no metadata, no sample
  // Saves over the file written above, so the second save has to replace the first one's content
  // entirely.
  ASSERT_EQ(save_session(study.session_path(), bare), std::nullopt);
  EXPECT_EQ(read_session(study.session_path()).value(), bare);
}

TEST(SessionFile, KeepsEachPathAbsoluteAndRelative) {
  testing::TempDir folder;
  const Study study(folder.path());
  const auto text = session_text(study.session, study.session_path());
  ASSERT_TRUE(text) << text.failure();
  // These searches match the exact spacing of the JSON text, so a change of layout fails them even
  // when the data is the same.
  EXPECT_NE(text.value().find("\"version\": 1"), std::string::npos);
  EXPECT_NE(text.value().find("\"relative\": \"corpus/b.txt\""), std::string::npos) << text.value();
  // The path is inserted unescaped, which matches only while it holds no character that JSON
  // escapes, such as a backslash.
  EXPECT_NE(text.value().find("\"absolute\": \"" + (study.root / "corpus/b.txt").string() + "\""), std::string::npos);
}

TEST(SessionFile, AFolderMovedWholeOpensItsOwnFiles) {
  testing::TempDir folder;
  const Study study(folder.path());
  ASSERT_EQ(save_session(study.session_path(), study.session), std::nullopt);
  const fs::path moved = folder.path() / "elsewhere" / "study";
  // Only the parent is created, because rename needs it to exist and itself brings the study
  // folder into place.
  fs::create_directories(moved.parent_path());
  // From here on the saved absolute paths name nothing, so only the relative ones can lead to the
  // files.
  fs::rename(study.root, moved);

  const auto reopened = read_session((moved / "study.quorvel").string());
  ASSERT_TRUE(reopened) << reopened.failure();
  EXPECT_EQ(reopened.value().pattern_file, (moved / "patterns.txt").string());
  EXPECT_EQ(reopened.value().corpus_files,
            (std::vector<std::string>{(moved / "corpus/b.txt").string(), (moved / "corpus/a.txt").string()}));
  EXPECT_EQ(reopened.value().metadata_file, (moved / "meta.csv").string());
  EXPECT_EQ(reopened.value().judgements_file, (moved / "study.judgements.tsv").string());
}

TEST(SessionFile, ASessionMovedAloneFindsItsFilesWhereTheyWere) {
  testing::TempDir folder;
  const Study study(folder.path());
  ASSERT_EQ(save_session(study.session_path(), study.session), std::nullopt);
  // Beside this new place there is no corpus folder or patterns.txt, so the relative paths lead
  // nowhere and the absolute ones must serve.
  const fs::path alone = folder.path() / "desk" / "deeper" / "study.quorvel";
  fs::create_directories(alone.parent_path());
  fs::rename(study.session_path(), alone);

  const auto reopened = read_session(alone.string());
  ASSERT_TRUE(reopened) << reopened.failure();
  EXPECT_EQ(reopened.value().corpus_files, study.session.corpus_files);
  EXPECT_EQ(reopened.value().pattern_file, study.session.pattern_file);
}

TEST(SessionFile, RefusesANewerOrDamagedFile) {
  struct Case {
    std::string text;
    std::string failure;
  };
  const std::string rest =
      R"("pattern_file": null, "corpus_files": [], "encoding": "UTF-8", "case_sensitive": false,
         "display_mode": "Counts", "metadata": null, "judgements_file": null, "sample": null)";
  // Several texts stop right after the faulty field, so the expected failures also fix the order
  // of the checks: the "Klingon" text lacks "case_sensitive" too, yet the encoding must be
  // reported. The last case cuts the four characters of the final null from rest and puts a sample
  // object there, so rest must keep ending in null.
  const std::vector<Case> cases{
      {"{\"version\": 2, " + rest + "}",
       "The session was saved by a newer Quorvel (session version 2); this one reads version 1."},
      {"{" + rest + "}", "The file is not a Quorvel session: it has no version."},
      {"{\"version\": 1, ", "The file is not a Quorvel session: it is not JSON text."},
      {"[1]", "The file is not a Quorvel session."},
      {R"({"version": 1, "corpus_files": []})", "The session file has no \"pattern_file\"."},
      {R"({"version": 1, "pattern_file": null, "corpus_files": [], "encoding": "Klingon"})",
       "The session file names an unknown encoding \"Klingon\"."},
      {R"({"version": 1, "pattern_file": null, "corpus_files": [], "encoding": "UTF-8", "case_sensitive": "yes"})",
       "The session file's \"case_sensitive\" is not true or false."},
      {R"({"version": 1, "pattern_file": null, "corpus_files": [], "encoding": "UTF-8", "case_sensitive": true,
           "display_mode": "Fancy"})",
       "The session file names an unknown display mode \"Fancy\"."},
      {"{\"version\": 1, " + rest.substr(0, rest.size() - 4) +
           R"({"label": "X", "file": "", "group": "", "strata": "none", "size": -3, "seed": 1, "matches": []}})",
       "The session file's \"size\" is not a whole number."},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_session(c.text, "/tmp/s.quorvel");
    // A text that is wrongly accepted ends the whole test here, since failure() below needs a
    // failed result.
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.failure(), c.failure);
  }
}

TEST(SessionFile, RefusesToSaveANameJsonCannotHold) {
  testing::TempDir folder;
  Session session;
  // In UTF-8 the byte E9 opens a three-byte sequence, but a full stop follows it, so the name is
  // invalid.
  session.corpus_files = {(folder.path() / "caf\xE9.txt").string()};  // Latin-1 bytes
  const std::string path = (folder.path() / "s.quorvel").string();
  const auto failure = save_session(path, session);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->description.find("is not UTF-8 text"), std::string::npos) << failure->description;
  // A refused save must leave no empty or partial file behind.
  EXPECT_FALSE(fs::exists(path));
}

TEST(SessionFile, KeepsItsJudgementsBesideIt) {
  // The session's extension is replaced, while a name without one just gains the ending, so both
  // names lead to the same judgements file.
  EXPECT_EQ(judgements_path_beside("/x/study.quorvel"), "/x/study.judgements.tsv");
  EXPECT_EQ(judgements_path_beside("/x/study"), "/x/study.judgements.tsv");
}

}  // namespace
}  // namespace quorvel
