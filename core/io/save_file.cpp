#include "core/io/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/io/file_io.h"

namespace quorvel {

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a link points to, read from the link itself, which works whether or
// not that file exists yet.
Result<std::string> link_content(const std::string& link) {
  std::string content(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), content.data(), content.size());
  if (length < 0) return system_failure(errno, link);
  if (static_cast<std::size_t>(length) >= content.size()) return system_failure(ENAMETOOLONG, link);
  content.resize(static_cast<std::size_t>(length));
  return content;
}

// A hidden name beside the target that tells whose it is if a crash leaves it
// behind; the name is cut so that the temporary's name stays within the
// file system's limit whenever the target's does.
std::string temporary_name(const std::string& target, unsigned random_part) {
  const std::size_t slash = target.find_last_of('/');
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(prefix.size()).substr(0, 64);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".quorvel-%08x.tmp", random_part);
  return prefix + "." + name + suffix;
}

}  // namespace

Result<std::string> save_destination(const std::string& target) {
  // The kernel's own bound on links followed in one path.
  constexpr int kMaxLinks = 40;
  std::string path = target;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    Result<std::string> content = link_content(path);
    if (!content) return Failure{content.failure()};
    const std::string& next = content.value();
    path = next.starts_with('/') ? next : folder_of(path) + "/" + next;
  }
  return system_failure(ELOOP, target);
}

Result<SaveFile> SaveFile::create(const std::string& target) {
  Result<std::string> resolved = save_destination(target);
  if (!resolved) return Failure{resolved.failure()};
  const std::string& destination = resolved.value();
  // Renaming over a device or a pipe would replace it with a plain file (and
  // put the temporary beside it, in /dev say): only files are replaced.
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return system_failure(EISDIR, target);
    return Failure{"Not a regular file: " + target};
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporary_name(destination, random());
    // 0666 lets the user's umask decide, as it would for a newly created target.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return system_failure(errno, target);
    }
    // A replaced file keeps its permissions (a shared folder's group access,
    // say); failing to copy them is no reason to refuse the save.
    if (::stat(destination.c_str(), &existing) == 0) (void)::fchmod(descriptor, existing.st_mode & 07777);
    return SaveFile(target, destination, std::move(temporary), descriptor);
  }
  return system_failure(EEXIST, target);
}

SaveFile::SaveFile(SaveFile&& other) noexcept
    : target_(std::move(other.target_)),
      destination_(std::move(other.destination_)),
      temporary_path_(std::move(other.temporary_path_)),
      descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
  other.temporary_path_.clear();
}

SaveFile::~SaveFile() { discard(); }

std::string SaveFile::folder() const { return folder_of(destination_); }

void SaveFile::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
}

std::optional<Failure> SaveFile::write(std::string_view bytes) {
  if (descriptor_ < 0) return system_failure(EBADF, target_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno, target_);
    }
    // Writing nothing without an error happens only when the device is full.
    if (written == 0) return system_failure(ENOSPC, target_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<Failure> SaveFile::commit() {
  if (descriptor_ < 0) return system_failure(EBADF, target_);
  // Without the sync a crash right after the rename could leave the target
  // empty: the rename may reach the disk before the data does.
  if (::fsync(descriptor_) != 0) {
    const int error = errno;
    discard();
    return system_failure(error, target_);
  }
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) {
    const int error = errno;
    discard();
    return system_failure(error, target_);
  }
  if (::rename(temporary_path_.c_str(), destination_.c_str()) != 0) {
    const int error = errno;
    discard();
    return system_failure(error, target_);
  }
  temporary_path_.clear();
  // The rename itself lives in the folder; syncing it is best effort, as some
  // file systems refuse to sync a folder and the file is in place regardless.
  const int folder = ::open(folder_of(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return std::nullopt;
}

}  // namespace quorvel
