/*
 * Restricts folders and files to the owning user through chmod and fchmod, which set the mode
 * exactly, whatever the umask.
 */
#include "packages/tamsel/owner_only.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <cerrno>

namespace meridale {

namespace {

constexpr mode_t kOwnerOnlyFolder = S_IRWXU;
constexpr mode_t kOwnerOnlyFile = S_IRUSR | S_IWUSR;

}  // namespace

bool makeOwnerOnlyFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  return ::chmod(QFile::encodeName(path).constData(), kOwnerOnlyFolder) == 0;
}

bool makeOwnerOnlyFile(const QString& path) {
  // A missing file counts as success, since ENOENT means there is nothing to restrict.
  return ::chmod(QFile::encodeName(path).constData(), kOwnerOnlyFile) == 0 || errno == ENOENT;
}

bool makeOwnerOnly(int fd) { return ::fchmod(fd, kOwnerOnlyFile) == 0; }

}  // namespace meridale
