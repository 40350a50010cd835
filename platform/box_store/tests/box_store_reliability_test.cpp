// A child process writes into a box in a loop and is killed at random moments; every reopen must
// hold a prefix of its writes.
#include <gtest/gtest.h>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>

#include "platform/box_store/box_store.h"
#include "platform/box_store/box_store_error.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using meridale::test::runTask;

namespace {

constexpr int kKills = 50;

// Starts the writer on folder and waits until it has opened its box.
bool startWriter(QProcess& writer, const QString& folder) {
  writer.start(BOX_STORE_WRITER_PATH, {folder, "stress"});
  return writer.waitForStarted(5000) && writer.waitForReadyRead(5000) &&
         writer.readLine().trimmed() == "ready";
}

}  // namespace

TEST(BoxStoreReliability, EveryKillLeavesAPrefixOfTheWrites) {
  QTemporaryDir dir(meridale::test::tempRoot() + "/stress-XXXXXX");
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed);

  qint64 survived = 0;
  for (int run = 0; run < kKills; ++run) {
    QProcess writer;
    ASSERT_TRUE(startWriter(writer, dir.path())) << writer.readAllStandardError().constData();
    QThread::usleep(random.bounded(1000, 20000));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(5000));

    BoxStore store(dir.path());
    Box* box = runTask(store.openBox("stress"));
    // Each round puts "k<i>" = i, then "last" = i; a kill may fall between the two.
    const qint64 count = box->length() - (box->containsKey(QString("last")) ? 1 : 0);
    for (qint64 i = 0; i < count; ++i)
      ASSERT_EQ(box->get(QString("k%1").arg(i)), QVariant::fromValue(i)) << "run " << run;
    if (count > 0) {
      const qint64 last = box->get(QString("last")).toLongLong();
      EXPECT_TRUE(last == count - 1 || last == count - 2) << "run " << run << " last " << last;
    }
    EXPECT_GT(count, survived - 1) << "run " << run;  // an earlier run's writes never vanish
    survived = count;
  }
  std::cout << "[ reliability ] " << kKills << " kills, " << survived
            << " rounds of two puts survived\n";
}

TEST(BoxStoreReliability, ASecondProcessCannotOpenALockedBox) {
  QTemporaryDir dir(meridale::test::tempRoot() + "/locked-XXXXXX");
  QProcess writer;
  ASSERT_TRUE(startWriter(writer, dir.path()));
  BoxStore store(dir.path());
  EXPECT_THROW(runTask(store.openBox("stress")), BoxStoreError);
  writer.kill();
  writer.waitForFinished(5000);
  // The kernel drops the dead process's lock; its lock file stays behind but is free.
  EXPECT_NO_THROW(runTask(store.openBox("stress")));
}
