#include "tools/quorvel-batch/output_clash.h"

#include <sys/stat.h>

#include <functional>
#include <unordered_map>

#include "core/io/save_file.h"

namespace quorvel::batch {

namespace {

// A file as the file system knows it. For a file that does not exist yet,
// the folder it would be made in and its name there.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name_in_folder;  // empty for an existing file

  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& file) const {
    return std::hash<ino_t>()(file.inode) ^ (std::hash<dev_t>()(file.device) << 1) ^
           (std::hash<std::string>()(file.name_in_folder) << 2);
  }
};

std::optional<FileIdentity> existing_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, {}};
}

// Known as the file its save will write: a symbolic link, even a dangling
// one, by the file it points to.
std::optional<FileIdentity> output_identity(const std::string& output) {
  const Result<std::string> destination = save_destination(output);
  if (!destination) return std::nullopt;  // a loop of links: saving will say so
  const std::string& path = destination.value();
  if (std::optional<FileIdentity> existing = existing_identity(path)) return existing;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::optional<FileIdentity> in_folder = existing_identity(folder);
  if (!in_folder) return std::nullopt;  // nowhere to make it: saving will say so
  in_folder->name_in_folder = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return in_folder;
}

std::string described(const RolePath& file) { return file.role + " " + file.path; }

}  // namespace

std::optional<Failure> output_clash(const std::vector<RolePath>& outputs, const std::vector<RolePath>& inputs) {
  std::unordered_map<FileIdentity, const RolePath*, FileIdentityHash> inputs_by_file;
  for (const RolePath& input : inputs) {
    if (std::optional<FileIdentity> file = existing_identity(input.path)) inputs_by_file.emplace(*file, &input);
  }
  std::unordered_map<FileIdentity, const RolePath*, FileIdentityHash> outputs_by_file;
  for (const RolePath& output : outputs) {
    const std::optional<FileIdentity> file = output_identity(output.path);
    if (!file) continue;
    if (const auto input = inputs_by_file.find(*file); input != inputs_by_file.end()) {
      return Failure{described(output) + " is the " + described(*input->second) +
                     ": an output never replaces an input"};
    }
    if (const auto earlier = outputs_by_file.find(*file); earlier != outputs_by_file.end()) {
      return Failure{described(output) + " is the same file as " + described(*earlier->second) +
                     ": each output needs a file of its own"};
    }
    outputs_by_file.emplace(*file, &output);
  }
  return std::nullopt;
}

std::optional<Failure> unwritable_output(const std::vector<RolePath>& outputs) {
  for (const RolePath& output : outputs) {
    const Result<SaveFile> trial = SaveFile::create(output.path);
    if (!trial) return Failure{output.role + " cannot be saved: " + trial.failure()};
  }
  return std::nullopt;
}

}  // namespace quorvel::batch
