#include "platform/sqlite/sqlite_database.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <stdexcept>

#include "platform/sqlite/damaged_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

struct OwnError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  QString freshPath() const {
    return test::tempRoot() + "/sqlite-" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           ".sqlite";
  }
  static void raise(const std::string& message) { throw OwnError(message); }
};

TEST_F(SqliteDatabaseTest, FailuresThrowTheOwnersError) {
  EXPECT_THROW(SqliteDatabase(test::tempRoot() + "/missing-folder/x.sqlite", raise), OwnError);

  SqliteDatabase database(freshPath(), raise);
  EXPECT_THROW(database.exec("NOT SQL"), OwnError);
  EXPECT_THROW(SqliteStatement(database, "SELECT * FROM nowhere"), OwnError);
  database.exec("CREATE TABLE t (k TEXT PRIMARY KEY)");
  SqliteStatement(database, "INSERT INTO t VALUES (?1)").bind(1, std::string("a")).step();
  SqliteStatement duplicate(database, "INSERT INTO t VALUES (?1)");
  duplicate.bind(1, std::string("a"));
  EXPECT_THROW(duplicate.step(), OwnError);

  // Without a handler the failure is still an exception.
  SqliteDatabase plain(freshPath(), nullptr);
  EXPECT_THROW(plain.exec("NOT SQL"), std::runtime_error);
}

TEST_F(SqliteDatabaseTest, TransactionCommitsOrRollsBackAsAWhole) {
  SqliteDatabase database(freshPath(), raise);
  database.exec("CREATE TABLE t (k TEXT, n INTEGER)");
  auto insert = [&](const std::string& key, qint64 n) {
    SqliteStatement(database, "INSERT INTO t VALUES (?1, ?2)").bind(1, key).bind(2, n).step();
  };
  database.transaction([&] {
    insert("kept", 1);
    insert("kept", 2);
  });
  EXPECT_THROW(database.transaction([&] {
    insert("dropped", 3);
    throw OwnError("stop");
  }),
               OwnError);

  SqliteStatement rows(database, "SELECT k, SUM(n) FROM t GROUP BY k");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.text(0), "kept");
  EXPECT_EQ(rows.integer(1), 3);
  EXPECT_FALSE(rows.step());

  SqliteStatement(database, "INSERT INTO t VALUES (?1, ?2)")
      .bind(1, std::string("null"))
      .bindNull(2)
      .step();
  SqliteStatement null(database, "SELECT n FROM t WHERE k = 'null'");
  ASSERT_TRUE(null.step());
  EXPECT_TRUE(null.isNull(0));
}

// True while some connection holds SQLite's shared lock on the file that `fd` is open on. An
// open-file-description lock query conflicts with this process's own POSIX locks too, so it
// sees them. (The probe keeps its descriptor open: closing one would drop the locks.)
bool sharedLockHeld(int fd) {
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0x40000002;  // SQLite's shared-lock range: past the pending and reserved bytes
  query.l_len = 510;
  return ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

// A second connection to a file must not take away the first one's locks: without them another
// process may checkpoint and delete the WAL while the first still reads it, and from then on it
// sees none of that process's writes.
TEST_F(SqliteDatabaseTest, ASecondConnectionKeepsTheFirstOnesLocks) {
  const QString path = freshPath();
  SqliteDatabase first(path, raise);
  first.exec("CREATE TABLE t (k TEXT)");
  const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(sharedLockHeld(probe)) << "a connection in WAL mode holds the shared lock";
  {
    SqliteDatabase second(path, raise);
    EXPECT_TRUE(sharedLockHeld(probe)) << "kept while the second opens";
    second.exec("SELECT COUNT(*) FROM t");
  }
  EXPECT_TRUE(sharedLockHeld(probe)) << "kept after the second closes";
  ::close(probe);
}

int modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return info.st_mode & 0777;
}

TEST_F(SqliteDatabaseTest, FilesAndFoldersAreOwnerOnlyUnderAnOpenUmask) {
  const mode_t previous = ::umask(022);
  const QString folder = test::tempRoot() + "/private-" + QUuid::createUuid().toString();
  ASSERT_TRUE(SqliteDatabase::makePrivateFolder(folder + "/inner"));
  EXPECT_EQ(modeOf(folder + "/inner"), 0700);
  QFile::setPermissions(folder + "/inner", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther);
  ASSERT_TRUE(SqliteDatabase::makePrivateFolder(folder + "/inner"));
  EXPECT_EQ(modeOf(folder + "/inner"), 0700);

  const QString path = folder + "/inner/new.sqlite";
  {
    SqliteDatabase database(path, raise);
    database.exec("CREATE TABLE t (k TEXT)");
    for (const char* suffix : {"", "-wal", "-shm"})
      EXPECT_EQ(modeOf(path + suffix), 0600) << suffix;
  }

  // A file an older build left readable by everyone is tightened at open.
  const QString old = folder + "/inner/old.sqlite";
  {
    SqliteDatabase database(old, raise);
    database.exec("CREATE TABLE t (k TEXT)");
  }
  ::chmod(QFile::encodeName(old).constData(), 0644);
  SqliteDatabase reopened(old, raise);
  EXPECT_EQ(modeOf(old), 0600);
  ::umask(previous);
}

// Only damage counts: a file merely missing or held by another connection must never be
// taken for damaged and set aside.
TEST_F(SqliteDatabaseTest, OnlyADamagedFileIsSetAsideAndTheNewestCopiesAreKept) {
  const QString path = freshPath();
  EXPECT_FALSE(isDamagedDatabase(path)) << "missing";
  {
    SqliteDatabase db(path, raise);
    db.exec("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept')");
    EXPECT_FALSE(isDamagedDatabase(path)) << "open elsewhere";
    db.exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");
    EXPECT_FALSE(isDamagedDatabase(path)) << "locked elsewhere";
    db.exec("COMMIT");
  }
  EXPECT_FALSE(isDamagedDatabase(path)) << "healthy";

  for (int n = 1; n <= 5; ++n) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, char('0' + n)));
    file.close();
    ASSERT_TRUE(isDamagedDatabase(path)) << "not a database";
    EXPECT_EQ(setAsideDamagedDatabase(path), path + ".corrupt-" + QString::number(n));
    EXPECT_FALSE(QFile::exists(path));
  }
  // The three newest are kept.
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(QFile::exists(path + ".corrupt-" + QString::number(n)), n >= 3) << n;
}

}  // namespace
}  // namespace meridale
