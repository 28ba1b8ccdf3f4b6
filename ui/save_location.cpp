#include "ui/save_location.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace quorvel {

namespace {

// The kernel's own file systems: their "files" are views of its state, and
// reading one may block for good.
bool on_kernel_file_system(const QString& folder) {
  struct statfs about {};
  if (statfs(QFile::encodeName(folder).constData(), &about) != 0) return true;  // cannot tell: not offered
  constexpr std::array kKernelFileSystems = {
      static_cast<unsigned long>(PROC_SUPER_MAGIC),  static_cast<unsigned long>(SYSFS_MAGIC),
      static_cast<unsigned long>(DEBUGFS_MAGIC),     static_cast<unsigned long>(TRACEFS_MAGIC),
      static_cast<unsigned long>(SECURITYFS_MAGIC),  static_cast<unsigned long>(CGROUP_SUPER_MAGIC),
      static_cast<unsigned long>(CGROUP2_SUPER_MAGIC), static_cast<unsigned long>(DEVPTS_SUPER_MAGIC),
      static_cast<unsigned long>(BPF_FS_MAGIC),      static_cast<unsigned long>(PSTOREFS_MAGIC),
  };
  const auto type = static_cast<unsigned long>(about.f_type);
  for (const unsigned long kernel : kKernelFileSystems) {
    if (type == kernel) return true;
  }
  return false;
}

}  // namespace

QString usable_start_folder(const QString& remembered) {
  if (!remembered.isEmpty()) {
    const QFileInfo folder(remembered);
    if (folder.isDir() && !on_kernel_file_system(folder.absoluteFilePath())) return folder.absoluteFilePath();
  }
  return QDir::homePath();
}

bool can_write_file_at(const QString& path) {
  const QFileInfo file(path);
  // Settings and saves replace a file through a new one beside it, so the
  // folder must be writable even when the file is.
  if (file.exists() && !file.isWritable()) return false;
  QFileInfo folder(file.absolutePath());
  while (!folder.exists()) {
    const QString parent = folder.absolutePath();
    if (parent == folder.absoluteFilePath()) return false;
    folder = QFileInfo(parent);
  }
  return folder.isDir() && folder.isWritable();
}

QString filter_extension(const QString& filter) {
  static const QRegularExpression first_pattern(QStringLiteral("\\*\\.([^\\s;)]+)"));
  return first_pattern.match(filter).captured(1);
}

QString with_filter_extension(const QString& path, const QString& filter) {
  const QString extension = filter_extension(filter);
  if (path.isEmpty() || extension.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  return path.endsWith(QLatin1Char('.')) ? path + extension : path + QLatin1Char('.') + extension;
}

}  // namespace quorvel
