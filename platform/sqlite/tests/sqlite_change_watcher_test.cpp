#include "platform/sqlite/sqlite_change_watcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <stdexcept>

#include "platform/sqlite/sqlite_database.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

void throwWatchedFailure(const std::string& message) { throw std::runtime_error(message); }

// A second connection's commit wakes the watcher, and nothing else does: with a fallback
// interval of a minute, a timer could not have fired within the test.
TEST(SqliteChangeWatcherTest, WakesOnAnotherConnectionsCommitsOnly) {
  const QString path = test::tempRoot() + "/watched-" +
                       QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite";
  SqliteDatabase reader(path, throwWatchedFailure);
  reader.exec("CREATE TABLE t (n INTEGER)");
  SqliteChangeWatcher watcher(path, 60'000);
  ASSERT_TRUE(watcher.followsFileNotifications());
  QSignalSpy woken(&watcher, &SqliteChangeWatcher::mayHaveChanged);
  QTest::qWait(50);
  EXPECT_EQ(woken.count(), 0);

  SqliteDatabase writer(path, throwWatchedFailure);
  for (int i = 1; i <= 3; ++i) {
    woken.clear();
    writer.exec("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(woken.wait(2000)) << "commit " << i;
  }
  // A checkpoint that resets the WAL is a change of the main file; watching goes on.
  writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  QTest::qWait(50);
  woken.clear();
  writer.exec("INSERT INTO t VALUES (2)");
  EXPECT_TRUE(woken.wait(2000));
}

}  // namespace
}  // namespace meridale
