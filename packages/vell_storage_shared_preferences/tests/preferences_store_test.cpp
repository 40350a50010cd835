/*
 * Checks the JSON preferences store against a real file: typed values, exact bytes, copies of
 * damaged files, permissions, locking and kills in mid-write. The fixture gives each test its own
 * path and clears what an earlier run left there. Results are checked through the same store,
 * through a second store opened on the path, which sees only what reached the disk, and through
 * the raw bytes. The process tests start a helper program that writes the same file until it ends
 * or is killed.
 */
#include "packages/vell_storage_shared_preferences/preferences_store.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>

#include "packages/vell_storage_shared_preferences/preferences_parser.h"
#include "tests/support/full_disk.h"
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
    // The test's name is in the path, so tests do not share a file. The pattern below also matches
    // the folders that some tests put in place of a copy or the lock, hence the two ways of
    // removing.
    const QFileInfo info(m_path);
    // Copies, temporaries and the lock of an earlier run of this test go too.
    for (const QFileInfo& entry : info.absoluteDir().entryInfoList({info.fileName() + "*"}))
      entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
  }

  QByteArray fileBytes(const QString& path = {}) const {
    QFile file(path.isEmpty() ? m_path : path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Overwrites the file in place, without the store's lock or rename. A failed ASSERT leaves only
  // this helper, not the calling test.
  void writeFile(const QByteArray& bytes, const QString& path = {}) const {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(path.isEmpty() ? m_path : path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  QString m_path;
};

TEST_F(PreferencesStoreTest, ValuesKeepTheirTypesAcrossARestart) {
  {
    PreferencesStore store(m_path);
    store.setValue("text", QString("1"));
    store.setValue("int", qint64(1));
    // This is -(2^53 + 1), which a double cannot hold, so it comes back exact only if the integer
    // never passes through one.
    store.setValue("big", qint64(-9007199254740993));
    store.setValue("double", 1.0);
    store.setValue("bool", true);
    // JSON has no literal for NaN or infinity, and NaN differs from itself, so it is checked with
    // isnan below.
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

// Each real write replaces the file through a rename, so the file keeps its inode exactly when
// nothing was written.
TEST_F(PreferencesStoreTest, AChangeThatChangesNothingWritesNothing) {
  PreferencesStore store(m_path);
  store.setValue("a", QString("1"));
  const auto inode = [&] {
    struct stat info {};
    return ::stat(QFile::encodeName(m_path).constData(), &info) == 0 ? info.st_ino : 0;
  };
  const auto written = inode();
  ASSERT_NE(written, 0u);
  store.setValue("a", QString("1"));
  store.remove("missing");
  EXPECT_EQ(inode(), written);
  store.setValue("a", QString("2"));
  EXPECT_NE(inode(), written);
  EXPECT_EQ(PreferencesStore(m_path).value("a"), StoredValue(QString("2")));
}

// A change writes the other entries back as they were read, without decoding them: the cached
// records of a long list cost a copy of their bytes, not a parse and a serialisation each.
TEST_F(PreferencesStoreTest, AChangeKeepsTheOtherEntriesAsWritten) {
  // The odd blanks and the escaped letter mark this text: a parse and a reprint would lose them.
  const QByteArray kept =
      R"("cached": { "type" : "string", "value": "{\"id\":\"e\u00e9\\\"1\"}" })";
  const QByteArray unknown = R"("later": {"type": "colour", "value": [1, 2]})";
  writeFile("{" + kept + ",\n" + unknown + "}");
  PreferencesStore store(m_path);
  EXPECT_EQ(store.value("cached"), StoredValue(QString::fromUtf8("{\"id\":\"e\xC3\xA9\\\"1\"}")));
  // A type the store does not know is hidden from keys() but must still be written back, as the
  // expected bytes below show. Only the text around the values is normalised: the newline between
  // members and the blank after each key's colon go, while a value keeps its own blanks.
  EXPECT_THAT(store.keys(), ElementsAre("cached"));
  store.setValue("counter", qint64(1));
  EXPECT_EQ(fileBytes(), R"({"cached":{ "type" : "string", "value": "{\"id\":\"e\u00e9\\\"1\"}" },)"
                         R"("later":{"type": "colour", "value": [1, 2]},)"
                         R"("counter":{"type":"int","value":1}})");
  EXPECT_EQ(PreferencesStore(m_path).value("cached"), store.value("cached"));
}

TEST_F(PreferencesStoreTest, AValueAlreadyStoredDoesNotWaitForAnotherWriter) {
  PreferencesStore store(m_path);
  // This first write also creates the lock file, which the open below needs because it does not
  // pass O_CREAT.
  store.setValue("a", QString("1"));
  // Another writer holds the lock, as a second copy of the app rewriting the file would.
  const int held = ::open(QFile::encodeName(m_path + ".lock").constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // flock binds to the open file description, so this lock holds off the store's own descriptor
  // even within one process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto same = std::async(std::launch::async, [&] { store.setValue("a", QString("1")); });
  EXPECT_EQ(same.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto changed = std::async(std::launch::async, [&] { store.setValue("a", QString("2")); });
  // Still waiting after 100 ms shows that a real change needs the lock. The descriptor must be
  // closed before get(), which would otherwise wait forever.
  EXPECT_EQ(changed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ::close(held);
  changed.get();
  same.get();
  EXPECT_EQ(PreferencesStore(m_path).value("a"), StoredValue(QString("2")));
}

TEST_F(PreferencesStoreTest, RemovesAndClears) {
  PreferencesStore store(m_path);
  for (const char* key : {"a", "b", "c"}) store.setValue(key, QString(key));
  store.setValue("a", QString("again"));  // keeps its place
  store.remove("b");
  EXPECT_THAT(store.keys(), ElementsAre("a", "c"));
  EXPECT_FALSE(store.contains("b"));
  // Results come in stored order, not in the order asked, and a missing key is left out: c, a, zz
  // gives a, c.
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

// A bad entry costs only itself, and the damaged bytes survive the write that replaces them.
TEST_F(PreferencesStoreTest, ADamagedFileKeepsItsReadableEntriesAndACopy) {
  // Three entries cannot be read, for three reasons: a lone surrogate, nesting far too deep and a
  // number beyond the range of double. The ledger entry between them must survive.
  const QByteArray damaged = R"({"account": {"type": "string", "value": "{\"id\": 1}"},
      "bad": {"type": "string", "value": "\ud800"}, "ledger": {"type": "int", "value": 7},
      "deep": )" + QByteArray(100000, '[') +
                             QByteArray(100000, ']') +
                             R"(, "huge": {"type": "double", "value": 1e400}})";
  writeFile(damaged);
  PreferencesStore store(m_path);
  EXPECT_THAT(store.keys(), ElementsAre("account", "ledger"));
  EXPECT_EQ(fileBytes(), damaged);  // reading changes nothing

  // The first real change writes the damaged bytes to a numbered copy, then replaces the file with
  // the readable entries and the new one.
  store.setValue("k", true);
  EXPECT_THAT(PreferencesStore(m_path).keys(), ElementsAre("account", "ledger", "k"));
  EXPECT_EQ(fileBytes(m_path + ".corrupt-1"), damaged);
  store.setValue("k", false);  // the file is whole again: no second copy
  EXPECT_FALSE(QFile::exists(m_path + ".corrupt-2"));
}

TEST_F(PreferencesStoreTest, KeepsTheNewestFewCopiesOnce) {
  PreferencesStore store(m_path);
  // Each round brings damage with new bytes, which earns a new number; the repeat inside the round
  // must not. Five rounds thus end at number 5, and if K copies are kept, those numbered above 5 -
  // K remain: with K = 3 these would be 3, 4 and 5.
  for (int i = 1; i <= 5; ++i) {
    const QByteArray damaged = "{\"n\": " + QByteArray::number(i) + ", torn";
    writeFile(damaged);
    store.setValue("k", qint64(i));
    writeFile(damaged);  // the same damage again, as after a writer killed past the copy
    store.setValue("k", qint64(i));
  }
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(QFile::exists(m_path + ".corrupt-" + QString::number(n)),
              n > 5 - PreferencesStore::kCorruptCopiesKept)
        << n;
  EXPECT_EQ(fileBytes(m_path + ".corrupt-5"), "{\"n\": 5, torn");
}

// Whatever the umask, and whatever an older build left, only the user reads the preferences.
TEST_F(PreferencesStoreTest, ThePreferencesAreReadableByTheirOwnerAlone) {
  // With this mask a plain create gives 0666 & ~022 = 0644, so 0600 can only come from the store.
  const mode_t previous = ::umask(022);
  const auto mode = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
  };
  const QString fresh = QFileInfo(m_path).absolutePath() + "/fresh-" +
                        QFileInfo(m_path).completeBaseName() + "/preferences.json";
  // The fixture's pattern does not match this folder, and it must be absent so that the store
  // makes it itself.
  QDir(QFileInfo(fresh).absolutePath()).removeRecursively();
  writeFile("{\"a\": 1e400");  // left by an older build, and damaged
  ASSERT_EQ(mode(m_path), 0644u);
  PreferencesStore old(m_path);
  EXPECT_EQ(mode(m_path), 0600u) << "an existing file is tightened at start";
  old.setValue("k", true);
  PreferencesStore(fresh).setValue("k", true);
  ::umask(previous);
  for (const QString& folder : {QFileInfo(m_path).absolutePath(), QFileInfo(fresh).absolutePath()})
    EXPECT_EQ(mode(folder), 0700u) << folder.toStdString();
  for (const QString& file : {m_path, m_path + ".corrupt-1", m_path + ".lock", fresh})
    EXPECT_EQ(mode(file), 0600u) << file.toStdString();
}

// Without its copy a damaged file is not replaced at all.
TEST_F(PreferencesStoreTest, ADamagedFileStaysWhenItsCopyCannotBeWritten) {
  writeFile("{\"a\": 1e400");
  // A folder under the name of the first copy makes that copy impossible to write, so the change
  // must fail with the old bytes still in place.
  ASSERT_TRUE(QDir().mkpath(m_path + ".corrupt-1"));
  PreferencesStore store(m_path);
  EXPECT_THROW(store.setValue("k", true), std::runtime_error);
  EXPECT_EQ(fileBytes(), "{\"a\": 1e400");
}

// Qt says "Unknown error" for a write a full disk cut short; the message says the system's
// reason, and the file stays as it was.
TEST_F(PreferencesStoreTest, AFailedWriteSaysWhy) {
  PreferencesStore store(m_path);
  store.setValue("kept", true);
  const QByteArray before = fileBytes();
  {
    std::string why;
    {
      meridale::test::FullDisk full;
      try {
        store.setValue("k", QString(100, 'x'));
      } catch (const std::runtime_error& error) {
        why = error.what();
      }
    }
    EXPECT_THAT(why, ::testing::HasSubstr(std::strerror(EFBIG)));
  }
  EXPECT_EQ(fileBytes(), before);

  // A lock file that cannot be opened (here: a folder stands in its place) says why too.
  ASSERT_TRUE(QFile::remove(m_path + ".lock"));
  // Opening a folder for writing fails with EISDIR. The earlier lock file has to go first, as the
  // folder needs its name.
  ASSERT_TRUE(QDir().mkpath(m_path + ".lock"));
  try {
    store.setValue("k", true);
    ADD_FAILURE() << "the write went through without its lock";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr(std::strerror(EISDIR)));
  }
}

TEST_F(PreferencesStoreTest, OpeningRemovesTemporariesOfKilledWriters) {
  writeFile("{}");
  // A temporary is the file's or a copy's name plus a dot and six letters or digits. The names
  // kept miss this: five characters after the dot, a different base name, or a finished copy.
  const QString stale[] = {m_path + ".Ab12Zx", m_path + ".corrupt-2.q9W8e7"};
  const QString kept[] = {m_path + ".corrupt-1", m_path + ".notes", m_path + ".Ab12Z",
                          m_path + "x.Ab12Zx"};
  for (const auto& path : stale) writeFile("x", path);
  for (const auto& path : kept) writeFile("x", path);
  PreferencesStore store(m_path);
  for (const auto& path : stale) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  for (const auto& path : kept) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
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
  // Wrapped to 64 bits signed, the first would become -1 and the second, one above the maximum,
  // the minimum. Both must read as absent instead.
  EXPECT_EQ(store.value("big"), std::nullopt);
  EXPECT_EQ(store.value("edge"), std::nullopt);
}

TEST_F(PreferencesStoreTest, LivesInTheApplicationConfigFolder) {
  const PreferencesStore store;
  EXPECT_EQ(store.filePath(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                  "/preferences.json");
  // Guards the user's real settings: the default path must lie under the tests' temporary root.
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
  // A change writes the whole file anew from what was read, so a write that missed the other
  // thread's would drop a key and leave fewer than 100.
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
    // The helper prints only after its first pass, so both keys exist before it can be killed.
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(30000));

    const auto parsed = nlohmann::json::parse(fileBytes().toStdString(), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "round " << round;
    PreferencesStore store(m_path);
    ASSERT_TRUE(std::holds_alternative<qint64>(*store.value("counter")));
    const QString payload = std::get<QString>(*store.value("payload"));
    // The helper's payload is 20000 copies of one digit, so a cut or a mix would show. It is not
    // compared with the counter, since a kill between the two writes leaves the counter one ahead.
    ASSERT_EQ(payload.size(), 20000);
    EXPECT_EQ(payload.count(payload.front()), payload.size());
  }
}

// Killed while it keeps a copy of a damaged file: the file and every copy are whole.
TEST_F(PreferencesStoreTest, AWriterKilledWhileCopyingADamagedFileLosesNothing) {
  // Reads through parsePreferences because the file may be the damaged one, which a strict parse
  // would reject.
  const auto uniformPayload = [](const QByteArray& bytes) {
    const auto parsed = meridale::parsePreferences(bytes.toStdString());
    const auto entry = std::find_if(parsed.members.begin(), parsed.members.end(),
                                    [](const auto& member) { return member.key == "payload"; });
    if (entry == parsed.members.end()) return false;
    const auto text = nlohmann::json::parse(entry->text).at("value").get<std::string>();
    return text.size() == 200000 && text.find_first_not_of(text.front()) == std::string::npos;
  };
  for (int round = 0; round < 5; ++round) {
    QProcess writer;
    writer.start(PREFERENCES_WRITER_PATH, {m_path, "damaged"});
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(30000));

    ASSERT_TRUE(uniformPayload(fileBytes())) << "round " << round;
    // Opening the store sweeps away temporaries of the killed writer, so it must come before the
    // folder is listed; after it only copies and the lock may remain.
    PreferencesStore store(m_path);
    const QFileInfo info(m_path);
    const QStringList left = info.absoluteDir().entryList({info.fileName() + ".*"});
    for (const QString& entry : left) {
      ASSERT_TRUE(entry.contains(".corrupt-") || entry.endsWith(".lock")) << entry.toStdString();
      if (!entry.contains(".corrupt-")) continue;
      const QByteArray copy = fileBytes(info.absoluteDir().filePath(entry));
      // The tail shows that the copy reaches the end of the damaged bytes, and the payload that
      // nothing before it was cut or mixed.
      EXPECT_TRUE(copy.endsWith(R"("}, "bad": 1e400})") && uniformPayload(copy))
          << entry.toStdString();
    }
  }
}

}  // namespace
