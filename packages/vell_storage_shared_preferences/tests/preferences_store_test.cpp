#include "packages/vell_storage_shared_preferences/preferences_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <cmath>

#include "tests/support/test_environment.h"

using meridale::PreferencesStore;
using meridale::StoredValue;
using ::testing::ElementsAre;

namespace {

class PreferencesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path =
        QDir(meridale::test::tempRoot())
            .filePath(QString("prefs/%1.json")
                          .arg(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QFile::remove(m_path);
  }

  QByteArray fileBytes() const {
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QString m_path;
};

TEST_F(PreferencesStoreTest, ValuesKeepTheirTypesAcrossARestart) {
  {
    PreferencesStore store(m_path);
    store.setValue("text", QString("1"));
    store.setValue("int", qint64(1));
    store.setValue("big", qint64(-9007199254740993));
    store.setValue("double", 1.0);
    store.setValue("bool", true);
    store.setValue("nan", std::nan(""));
    store.setValue("inf", -HUGE_VAL);
  }
  PreferencesStore reopened(m_path);
  EXPECT_THAT(reopened.keys(), ElementsAre("text", "int", "big", "double", "bool", "nan", "inf"));
  EXPECT_EQ(reopened.value("text"), StoredValue(QString("1")));
  EXPECT_EQ(reopened.value("int"), StoredValue(qint64(1)));
  EXPECT_EQ(reopened.value("big"), StoredValue(qint64(-9007199254740993)));
  EXPECT_EQ(reopened.value("double"), StoredValue(1.0));
  EXPECT_EQ(reopened.value("bool"), StoredValue(true));
  EXPECT_TRUE(std::isnan(std::get<double>(*reopened.value("nan"))));
  EXPECT_EQ(reopened.value("inf"), StoredValue(-HUGE_VAL));
  EXPECT_EQ(reopened.value("missing"), std::nullopt);
}

TEST_F(PreferencesStoreTest, RemovesAndClears) {
  PreferencesStore store(m_path);
  for (const char* key : {"a", "b", "c"}) store.setValue(key, QString(key));
  store.setValue("a", QString("again"));  // keeps its place
  store.remove("b");
  EXPECT_THAT(store.keys(), ElementsAre("a", "c"));
  EXPECT_FALSE(store.contains("b"));
  const auto values = store.values({"c", "a", "zz"});
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values.begin()->first, "a");
  store.removeAll({"a", "zz"});
  EXPECT_THAT(store.keys(), ElementsAre("c"));
  store.clear();
  EXPECT_TRUE(store.keys().isEmpty());
}

TEST_F(PreferencesStoreTest, EveryCallReadsWhatIsOnDisk) {
  PreferencesStore first(m_path);
  PreferencesStore second(m_path);
  first.setValue("k", qint64(1));
  EXPECT_EQ(second.value("k"), StoredValue(qint64(1)));
  second.setValue("k", qint64(2));
  EXPECT_EQ(first.value("k"), StoredValue(qint64(2)));
}

TEST_F(PreferencesStoreTest, AnUnreadableFileCountsAsEmptyAndIsReplaced) {
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  QFile file(m_path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"cut\": {\"type\": \"str");
  file.close();
  PreferencesStore store(m_path);
  EXPECT_TRUE(store.keys().isEmpty());
  store.setValue("k", true);
  EXPECT_EQ(PreferencesStore(m_path).value("k"), StoredValue(true));
}

// An integer beyond 64 bits signed is an entry of an unknown shape, not a wrapped number.
TEST_F(PreferencesStoreTest, AnIntegerBeyondSigned64BitsReadsAsAbsent) {
  PreferencesStore store(m_path);
  store.setValue("k", true);  // makes the folder
  QFile file(m_path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"big": {"type": "int", "value": 18446744073709551615},
                 "edge": {"type": "int", "value": 9223372036854775808}})");
  file.close();
  EXPECT_EQ(store.value("big"), std::nullopt);
  EXPECT_EQ(store.value("edge"), std::nullopt);
}

TEST_F(PreferencesStoreTest, LivesInTheApplicationConfigFolder) {
  const PreferencesStore store;
  EXPECT_EQ(store.filePath(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                  "/preferences.json");
  EXPECT_TRUE(store.filePath().startsWith(meridale::test::tempRoot()));
}

TEST_F(PreferencesStoreTest, TwoThreadsWritingLoseNothing) {
  constexpr int kPerThread = 50;
  auto writer = [this](const QString& prefix) {
    return QThread::create([this, prefix] {
      PreferencesStore store(m_path);
      for (int i = 0; i < kPerThread; ++i) store.setValue(prefix + QString::number(i), qint64(i));
    });
  };
  std::unique_ptr<QThread> a(writer("a")), b(writer("b"));
  a->start();
  b->start();
  a->wait();
  b->wait();
  EXPECT_EQ(PreferencesStore(m_path).keys().size(), 2 * kPerThread);
}

TEST_F(PreferencesStoreTest, TwoProcessesWritingLoseNothing) {
  constexpr int kPerProcess = 50;
  QProcess a, b;
  a.start(PREFERENCES_WRITER_PATH, {m_path, "count", "a", QString::number(kPerProcess)});
  b.start(PREFERENCES_WRITER_PATH, {m_path, "count", "b", QString::number(kPerProcess)});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_EQ(b.exitCode(), 0);
  EXPECT_EQ(PreferencesStore(m_path).keys().size(), 2 * kPerProcess);
}

// A writer killed at a random moment leaves the old or the new file, never a torn one.
TEST_F(PreferencesStoreTest, AWriterKilledMidWriteLeavesAWholeFile) {
  for (int round = 0; round < 5; ++round) {
    QProcess writer;
    writer.start(PREFERENCES_WRITER_PATH, {m_path, "loop"});
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(30000));

    const auto parsed = nlohmann::json::parse(fileBytes().toStdString(), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "round " << round;
    PreferencesStore store(m_path);
    ASSERT_TRUE(std::holds_alternative<qint64>(*store.value("counter")));
    const QString payload = std::get<QString>(*store.value("payload"));
    ASSERT_EQ(payload.size(), 20000);
    EXPECT_EQ(payload.count(payload.front()), payload.size());
  }
}

}  // namespace
