// A file that replaces its target whole or not at all.
//
// The bytes go to a temporary file in the target's folder (so that the final
// rename stays on one file system and is atomic); commit() flushes them to the
// disk and renames the temporary over the target. Until then the target is
// untouched, and on every path that does not commit (a failure, an exception,
// an early return) the destructor removes the temporary. A full disk or a
// crash therefore never costs the user the file they had.
//
// One SaveFile belongs to one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/failure.h"

namespace quorvel {

// The file a save to target replaces: target itself, or for a symbolic link
// the file it points to, through any chain of links, whether or not that
// file exists yet (a dangling link is saved through, as QSaveFile does, not
// replaced by a plain file). Fails on a loop of links.
Result<std::string> save_destination(const std::string& target);

class SaveFile {
 public:
  // Creates the temporary beside target. The failure names target ("No such
  // file or directory: /x/out.csv"), since that is the path the user chose.
  static Result<SaveFile> create(const std::string& target);

  SaveFile(SaveFile&& other) noexcept;
  SaveFile& operator=(SaveFile&&) = delete;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  ~SaveFile();

  // Where the bytes go until commit(). Writers that open files themselves (the
  // workbook library) write here by name.
  const std::string& temporary_path() const { return temporary_path_; }
  const std::string& target() const { return target_; }
  // The folder that holds the temporary and the target.
  std::string folder() const;

  // Appends bytes to the temporary, all of them or a failure.
  std::optional<Failure> write(std::string_view bytes);

  // Syncs the temporary and renames it over the target. After a failure the
  // temporary is gone and the target is as it was.
  std::optional<Failure> commit();

 private:
  SaveFile(std::string target, std::string destination, std::string temporary_path, int descriptor)
      : target_(std::move(target)),
        destination_(std::move(destination)),
        temporary_path_(std::move(temporary_path)),
        descriptor_(descriptor) {}
  void discard();

  std::string target_;       // as the user gave it, for messages
  std::string destination_;  // the file replaced: target_ with a symbolic link resolved
  std::string temporary_path_;
  int descriptor_ = -1;  // open on the temporary until commit or discard
};

}  // namespace quorvel
