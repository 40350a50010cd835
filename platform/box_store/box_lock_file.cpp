/*
 * Reserves a box for one owner by holding an exclusive flock on its lock file. The constructor
 * opens and locks the file, starts over if the path no longer names the locked file, then looks at
 * the content an earlier owner left before writing its own. The destructor deletes the file and
 * then closes the descriptor, which gives up the lock.
 */
#include "platform/box_store/box_lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/box_store/box_store_error.h"
#include "platform/box_store/box_store_log.h"

namespace meridale {

namespace {

constexpr const char* kLockContent = R"({"isolated":false})";
constexpr const char* kIsolatedWarning =
    "The box was opened from several isolated workers; access is not synchronised.";

std::string failure(const QString& what, const QString& path) {
  return QString("%1 (%2): %3")
      .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)))
      .toStdString();
}

// True when the locked descriptor still names the file at path, i.e. no closing owner deleted the
// file between our open and our lock.
bool stillLinked(int fd, const QString& path) {
  struct stat opened {};
  struct stat named {};
  // Inode numbers are unique only within one device, so both are compared. A path that is gone
  // makes stat fail, which also counts as not linked.
  return ::fstat(fd, &opened) == 0 && ::stat(path.toLocal8Bit().constData(), &named) == 0 &&
         opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

}  // namespace

BoxLockFile::BoxLockFile(const QString& path, const QString& boxName) : m_path(path) {
  const QByteArray nativePath = path.toLocal8Bit();
  for (;;) {
    // Without O_TRUNC the old content survives for warnWhenIsolated. O_CLOEXEC keeps programs
    // started from here from inheriting the descriptor and, with it, the lock.
    m_fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
      throw BoxStoreError(
          failure(QString("Cannot create the lock file of box \"%1\"").arg(boxName), path));
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      // errno is read and the message built before close, which may overwrite it.
      const bool busy = errno == EWOULDBLOCK;
      const std::string message =
          busy ? QString(
                     "The box \"%1\" is open in another process (lock file %2 is held); "
                     "is another copy of the application running?")
                     .arg(boxName, path)
                     .toStdString()
               : failure(QString("Cannot lock the lock file of box \"%1\"").arg(boxName), path);
      ::close(m_fd);
      m_fd = -1;
      throw BoxStoreError(message);
    }
    if (stillLinked(m_fd, path)) break;
    ::close(m_fd);
  }

  // Must run before ftruncate wipes the content it reads.
  warnWhenIsolated(boxName);
  const std::size_t size = std::strlen(kLockContent);
  if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, kLockContent, size, 0) != ssize_t(size)) {
    // A constructor that throws runs no destructor, so the file is deleted and closed here, again
    // while the lock is held.
    const std::string message =
        failure(QString("Cannot write the lock file of box \"%1\"").arg(boxName), path);
    ::unlink(nativePath.constData());
    ::close(m_fd);
    m_fd = -1;
    throw BoxStoreError(message);
  }
}

BoxLockFile::~BoxLockFile() {
  if (m_fd < 0) return;
  // Delete while still holding the lock, so nobody locks a file that is about to vanish.
  ::unlink(m_path.toLocal8Bit().constData());
  ::close(m_fd);
}

void BoxLockFile::warnWhenIsolated(const QString& boxName) {
  char buffer[256];
  const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, 0);
  if (n <= 0) return;
  // The last argument turns exceptions off: malformed text gives a discarded value, which fails
  // the is_object test.
  const auto json = nlohmann::json::parse(buffer, buffer + n, nullptr, false);
  if (!json.is_object()) return;
  const auto isolated = json.find("isolated");
  if (isolated != json.end() && isolated->is_boolean() && isolated->get<bool>())
    VellLogger::warning<BoxStore>(kIsolatedWarning,
                                  {.data = nlohmann::ordered_json{{"box", boxName.toStdString()}}});
}

}  // namespace meridale
