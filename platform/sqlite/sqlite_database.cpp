#include "platform/sqlite/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <mutex>
#include <stdexcept>

namespace meridale {

namespace {

constexpr mode_t kOwnerOnlyFile = S_IRUSR | S_IWUSR;
constexpr mode_t kOwnerOnlyFolder = S_IRWXU;

// Creates the file owner-only before SQLite sees it (SQLite gives its -wal and -shm files
// the main file's mode) and tightens one left readable by an older build. An existing file is
// never opened here: closing any descriptor of a file drops every POSIX lock this process holds
// on it, so another connection's locks would silently go and a second process could then
// checkpoint and remove the WAL under it. The mutex keeps a connection of another thread from
// opening the file between its creation and the close.
void makeOwnerOnly(const QByteArray& path) {
  static std::mutex creating;
  const std::lock_guard lock(creating);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnlyFile);
  if (fd >= 0) {
    ::close(fd);
  } else {
    ::chmod(path.constData(), kOwnerOnlyFile);
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    ::chmod((path + suffix).constData(), kOwnerOnlyFile);
}

// Each connection would otherwise take twenty pages of cache (about 90 KB) at once, read or
// not, and the app keeps several that read a page or two: pages are then taken as read.
// SQLite takes the setting only before its first use in the process; later the default stays.
void takeCachePagesAsRead() {
  static const bool configured =
      sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
  (void)configured;
}

}  // namespace

bool SqliteDatabase::makePrivateFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  return ::chmod(QFile::encodeName(path).constData(), kOwnerOnlyFolder) == 0;
}

SqliteDatabase::SqliteDatabase(const QString& path, FailureHandler onFailure, int busyTimeoutMs)
    : m_onFailure(std::move(onFailure)) {
  const QByteArray encoded = QFile::encodeName(path);
  takeCachePagesAsRead();
  makeOwnerOnly(encoded);
  if (sqlite3_open_v2(encoded.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    fail(message);
  }
  // Two connections may write at once; the later one waits for the earlier transaction.
  sqlite3_busy_timeout(m_db, busyTimeoutMs);
  try {
    exec("PRAGMA journal_mode=WAL");
  } catch (...) {
    sqlite3_close_v2(m_db);
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(m_db); }

void SqliteDatabase::exec(const char* sql) {
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

void SqliteDatabase::transaction(const std::function<void()>& body) {
  exec("BEGIN IMMEDIATE");
  try {
    body();
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteDatabase::fail() const { fail(sqlite3_errmsg(m_db)); }

void SqliteDatabase::fail(const std::string& message) const {
  if (m_onFailure) m_onFailure(message);
  throw std::runtime_error(message);
}

}  // namespace meridale
