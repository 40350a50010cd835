/*
 * Drives boxes through a real BoxStore in a temporary folder and judges them twice: by what the
 * Box returns and by the exact bytes in its files. Tasks are run to their end with runTask, so the
 * file can be inspected right after a call. Many tests then reopen the box, which drops the state
 * in memory and proves that the file alone rebuilds it. Beside NAME.box the store uses NAME.boxc
 * for a compaction in progress, NAME.box.corrupt-1 for a copy of damaged data and NAME.lock
 * against a second opener.
 */
#include "platform/box_store/box.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <cstdio>
#include <functional>

#include "packages/tamsel/errors.h"
#include "platform/box_store/box_frame.h"
#include "platform/box_store/box_store.h"
#include "platform/box_store/box_store_error.h"
#include "platform/box_store/tests/box_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using meridale::test::LogCapture;
using meridale::test::runTask;

namespace {

class BoxTest : public ::testing::Test {
 protected:
  // A subfolder that does not exist at first, so that the code under test creates it unless
  // write() has done so before.
  QString folder() const { return m_dir.path() + "/Meridale"; }
  QString path(const QString& file) const { return folder() + "/" + file; }

  BoxStore& store() {
    // Made on first use, so a test can put files in place before anything opens them, and made
    // anew after a test resets m_store.
    if (!m_store) m_store = std::make_unique<BoxStore>(folder());
    return *m_store;
  }
  Box& open(const QString& name = "test") { return *runTask(store().openBox(name)); }
  // Closes every box, as a new launch would find them.
  Box& reopen(const QString& name = "test") {
    // Box objects go with their store: a Box& obtained before this call must not be used after it.
    m_store.reset();
    return open(name);
  }

  QByteArray bytes(const QString& file = "test.box") const {
    QFile f(path(file));
    // A missing file also gives an empty array, so a test that expects an empty file must check
    // that it exists too.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void write(const QString& file, const QByteArray& content) {
    QDir().mkpath(folder());
    QFile f(path(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  void append(const QString& file, const QByteArray& content) {
    QFile f(path(file));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(content);
  }

  // Declared before m_store and so destroyed after it: the store closes its files while the folder
  // still exists.
  QTemporaryDir m_dir{meridale::test::tempRoot() + "/box-XXXXXX"};
  std::unique_ptr<BoxStore> m_store;
};

QByteArray frame(const QString& key, const QVariant& value) {
  return BoxFrame::encodeValue(key, value);
}

}  // namespace

TEST_F(BoxTest, PutOfTrueOnAFreshBoxAppendsExactlyOneFrame) {
  runTask(open().put(QString("a"), true));
  EXPECT_EQ(bytes().toHex(' '), "0d 00 00 00 01 01 61 03 01 6e 7f a5 87");
}

TEST_F(BoxTest, KeepsValuesAndTheirTypesAcrossReopening) {
  Box& box = open();
  runTask(box.put(QString("flag"), true));
  runTask(box.put(QString("steps"), 96));
  runTask(box.put(QString("volume"), 0.5));
  runTask(box.put(QString("zone"), QString("UTC")));
  // The value went in as an int and is a qint64 before any reopening, so callers see one type
  // whether the box was just written or read from disk.
  EXPECT_EQ(box.get(QString("steps")).metaType().id(), QMetaType::LongLong);

  Box& again = reopen();
  EXPECT_EQ(again.get(QString("flag")), QVariant(true));
  EXPECT_EQ(again.get(QString("steps")), QVariant::fromValue(qint64{96}));
  EXPECT_EQ(again.get(QString("volume")).metaType().id(), QMetaType::Double);
  EXPECT_EQ(again.get(QString("zone")), QVariant(QString("UTC")));
  EXPECT_EQ(again.get(QString("missing"), 7), QVariant(7));
  EXPECT_FALSE(again.get(QString("missing")).isValid());
}

TEST_F(BoxTest, OrdersIntegerKeysFirstThenTextsByCodeUnit) {
  Box& box = open();
  for (const BoxKey& key :
       {BoxKey(QString("b")), BoxKey(10u), BoxKey(QString("B")), BoxKey(2u), BoxKey(QString("ä"))})
    runTask(box.put(key, 1));
  // Integers compare as numbers, so 2 comes before 10; texts compare by code unit, 0x42 for B,
  // 0x62 for b and 0xe4 for ä, not by alphabet.
  const QList<BoxKey> expected{2u, 10u, QString("B"), QString("b"), QString("ä")};
  EXPECT_EQ(box.keys(), expected);
  EXPECT_EQ(reopen().keys(), expected);
}

TEST_F(BoxTest, DeletesWithOneFrameForEachStoredKey) {
  Box& box = open();
  runTask(box.put(QString("a"), 1));
  runTask(box.put(QString("b"), 2));
  runTask(box.put(QString("c"), 3));
  const qsizetype before = bytes().size();

  runTask(box.deleteAll({QString("a"), QString("missing"), QString("c")}));
  // The missing key writes nothing, so three requested keys add two frames of 11 bytes.
  EXPECT_EQ(bytes().size(), before + 2 * BoxFrame::encodeDeletion(QString("a")).size());
  runTask(box.deleteKey(QString("missing")));
  EXPECT_EQ(bytes().size(), before + 2 * BoxFrame::encodeDeletion(QString("a")).size());
  EXPECT_EQ(box.keys(), QList<BoxKey>{QString("b")});
  EXPECT_EQ(box.values(), QVariantList{QVariant::fromValue(qint64{2})});

  Box& again = reopen();
  EXPECT_FALSE(again.containsKey(QString("a")));
  EXPECT_TRUE(again.containsKey(QString("b")));
}

TEST_F(BoxTest, ClearEmptiesTheBoxAndTruncatesItsFile) {
  Box& box = open();
  runTask(box.put(QString("a"), 1));
  runTask(box.clear());
  EXPECT_EQ(box.length(), 0);
  EXPECT_TRUE(QFile::exists(path("test.box")));
  EXPECT_EQ(bytes().size(), 0);
  // Writing must restart at offset 0 after the truncation; a stale position would leave a gap that
  // reopening could not read.
  runTask(box.put(QString("b"), 1));
  EXPECT_EQ(reopen().keys(), QList<BoxKey>{QString("b")});
}

TEST_F(BoxTest, ListenersHearTheirKeysOnly) {
  Box& box = open();
  int heard = 0;
  QList<BoxEvent> events;
  QObject context;
  box.listen({QString("a"), QString("b")}, &context, [&] { ++heard; });
  box.watch(QString("a"), &context, [&](const BoxEvent& e) { events.append(e); });

  runTask(box.put(QString("a"), 1));
  runTask(box.put(QString("b"), 2));
  runTask(box.put(QString("c"), 3));
  runTask(box.deleteKey(QString("a")));
  runTask(box.clear());  // deletes "b" and "c"
  // Four: the puts of a and b, the deletion of a, and the clear, which reaches this listener once
  // for b. The clear brings no third event for a, which was already gone.
  EXPECT_EQ(heard, 4);
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].value, QVariant::fromValue(qint64{1}));
  EXPECT_FALSE(events[0].deleted);
  EXPECT_TRUE(events[1].deleted);
}

TEST_F(BoxTest, AFileCutInsideItsLastFrameKeepsTheEarlierOnes) {
  const QByteArray first = frame("a", 1) + frame("b", QString("two"));
  // The frame for c is 20 bytes long: 4 of length, 3 of key, 9 of value and 4 of checksum. With 9
  // present, its length field points past the end of the file.
  write("test.box", first + frame("c", 3).first(9));
  LogCapture log;
  Box& box = open();
  EXPECT_TRUE(log.contains("Recovering corrupted box."));
  EXPECT_EQ(box.keys(), (QList<BoxKey>{QString("a"), QString("b")}));
  EXPECT_EQ(bytes(), first);
  // New writes go on from the cut.
  runTask(box.put(QString("c"), 3));
  EXPECT_EQ(reopen().length(), 3);
}

TEST_F(BoxTest, ADamagedChecksumHidesEveryLaterFrame) {
  QByteArray damaged = frame("b", 2);
  // Flips one bit in the checksum and leaves the length intact. The frame for c is whole, yet it
  // goes too, since reading stops at the first bad frame.
  damaged[damaged.size() - 1] = damaged[damaged.size() - 1] ^ 0x40;
  write("test.box", frame("a", 1) + damaged + frame("c", 3));
  LogCapture log;
  Box& box = open();
  EXPECT_TRUE(log.contains("Recovering corrupted box."));
  EXPECT_EQ(box.keys(), QList<BoxKey>{QString("a")});
  EXPECT_EQ(bytes(), frame("a", 1));
  // The cut-off frames are gone from the box, not from the disk.
  EXPECT_EQ(bytes("test.box.corrupt-1"), frame("a", 1) + damaged + frame("c", 3));
  EXPECT_TRUE(log.contains("Kept a copy of the damaged box file."));
}

// Whatever the umask, and whatever an older build left, only the user reads the boxes.
TEST_F(BoxTest, BoxesAreReadableByTheirOwnerAlone) {
  // Under this umask the folder and file written by the test are readable by others, which the
  // assertion below confirms for the folder; without that start the later mode checks would prove
  // nothing about what an older build left.
  const mode_t previous = ::umask(022);
  QByteArray damaged = frame("b", 2);
  damaged[damaged.size() - 1] = damaged[damaged.size() - 1] ^ 0x40;
  write("old.box", frame("a", 1) + damaged);
  ASSERT_EQ(QFileInfo(folder()).permissions() & QFile::ReadOther, QFile::ReadOther);
  const auto mode = [this](const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file.isEmpty() ? folder() : path(file)).constData(), &info) == 0
               ? info.st_mode & 0777
               : 0;
  };
  open("old");
  Box& fresh = open("fresh");
  // The compacted copy replaces the data file, so it needs the narrow mode as well; the byte check
  // at the end shows that compaction did run.
  for (int i = 0; i < 62; ++i) runTask(fresh.put(QString("k"), i));  // compacts once
  ::umask(previous);
  EXPECT_EQ(mode({}), 0700u);
  for (const char* file : {"old.box", "old.box.corrupt-1", "old.lock", "fresh.box", "fresh.lock"})
    EXPECT_EQ(mode(file), 0600u) << file;
  EXPECT_EQ(bytes("fresh.box"), frame("k", 61));
}

TEST_F(BoxTest, ADamagedFileThatCannotBeKeptIsNotCut) {
  const QByteArray damaged = frame("a", 1) + frame("b", 2).first(7);
  write("test.box", damaged);
  // A folder in the place of the backup blocks the copy. Cutting the file then would destroy the
  // only record of the damaged part, so opening has to fail and leave the bytes as they are.
  ASSERT_TRUE(QDir().mkpath(path("test.box.corrupt-1")));
  EXPECT_THROW(open(), BoxStoreError);
  EXPECT_EQ(bytes(), damaged);
}

// Another program cut or replaced the file: the next put reads it anew and goes on from its end.
TEST_F(BoxTest, AFileChangedUnderAnOpenBoxIsReadAgainBeforeAWrite) {
  const struct {
    const char* name;
    std::function<void()> change;
    QList<BoxKey> keys;
  } cases[] = {
      {"truncated",
       [this] { QFile::resize(path("test.box"), frame("a", 1).size()); },
       {QString("a"), QString("c")}},
      {"replaced",
       [this] {
         write("other.box", frame("x", 9));
         ASSERT_TRUE(std::rename(QFile::encodeName(path("other.box")).constData(),
                                 QFile::encodeName(path("test.box")).constData()) == 0);
       },
       {QString("c"), QString("x")}},
      {"extended",
       [this] { append("test.box", frame("y", 1)); },
       {QString("a"), QString("b"), QString("c"), QString("y")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_store.reset();
    QFile::remove(path("test.box"));
    Box& box = open();
    runTask(box.put(QString("a"), 1));
    runTask(box.put(QString("b"), 2));
    c.change();
    QList<BoxKey> heard;
    QObject context;
    box.watch(QString("b"), &context, [&](const BoxEvent& event) { heard.append(event.key); });
    LogCapture log;
    runTask(box.put(QString("c"), 3));
    EXPECT_TRUE(log.contains("Box file was changed by another program; reloading."));
    EXPECT_EQ(box.keys(), c.keys);
    // A key that vanished in the reload is announced to its watchers: b is lost in the first two
    // cases and kept in the third.
    EXPECT_EQ(heard.size(), c.keys.contains(BoxKey(QString("b"))) ? 0 : 1);
    EXPECT_EQ(reopen().keys(), c.keys);
  }
}

TEST_F(BoxTest, ADataFileDeletedByAnotherProgramIsReportedWithTheKeysItLost) {
  Box& box = open();
  runTask(box.put(QString("a"), 1));
  runTask(box.put(QString("b"), 2));
  ASSERT_TRUE(QFile::remove(path("test.box")));
  LogCapture log;
  runTask(box.put(QString("c"), 3));
  EXPECT_EQ(log.dataOf("Box data file was deleted by another program; its keys are lost."),
            QStringList{R"({"box":"test","keysLost":2})"});
  EXPECT_EQ(box.keys(), QList<BoxKey>{QString("c")});
  EXPECT_EQ(reopen().keys(), QList<BoxKey>{QString("c")});
}

// A hostile file cannot make the box hold many times its size; such a value is read when asked.
TEST_F(BoxTest, ACostlyValueIsReadFromTheFileWhenAskedFor) {
  QByteArray nulls = QByteArray::fromHex("01016c0a") + QByteArray(4, '\0') + QByteArray(5000, '\0');
  // Offset 4 is the item count: it follows three bytes of key and the type byte 0a. The items are
  // 5000 zero bytes, each a null of its own.
  qToLittleEndian<quint32>(5000, nulls.data() + 4);
  write("test.box", meridale::test::frameOf(nulls));
  Box& box = open();
  EXPECT_EQ(box.get(QString("l")).toList().size(), 5000);
  for (int i = 0; i < 62; ++i) runTask(box.put(QString("n"), i));  // compacts: it moves
  EXPECT_EQ(box.values().front().toList().size(), 5000);
  EXPECT_EQ(reopen().get(QString("l")).toList().size(), 5000);
}

TEST_F(BoxTest, AValueBeyondTheDecodingCeilingReadsAsMissing) {
  // A list of nulls: one byte each in the file, a whole QVariant each decoded.
  const quint32 count = quint32(BoxFrame::kMaxDecodedBytes / sizeof(QVariant)) + 1;
  QByteArray nulls =
      QByteArray::fromHex("01016c0a") + QByteArray(4, '\0') + QByteArray(count, '\0');
  qToLittleEndian<quint32>(count, nulls.data() + 4);
  write("test.box", meridale::test::frameOf(nulls) + frame("k", 1));
  Box& box = open();
  LogCapture log;
  EXPECT_EQ(box.get(QString("l"), QString("missing")), QVariant(QString("missing")));
  EXPECT_TRUE(
      log.contains("A stored value would take too much memory to read; it reads as missing."));
  // The entry itself stays and its value is withheld, so getting the fallback does not mean that
  // the key is absent.
  EXPECT_TRUE(box.containsKey(QString("l")));
  EXPECT_EQ(box.get(QString("k")), QVariant(qint64(1)));
}

// On a full disk compaction fails once, then waits for the file to grow instead of warning on
// every write; the warning says why.
TEST_F(BoxTest, AFailedCompactionWaitsForTheFileToGrow) {
  Box& box = open();
  // /dev/full opens normally and fails writes with ENOSPC. The link is renewed before each put
  // because a failed compaction may have removed it; if it is still there, the call changes
  // nothing.
  const auto fillDisk = [this] { QFile::link("/dev/full", path("test.boxc")); };
  LogCapture log;
  for (int i = 0; i < 150; ++i) {
    fillDisk();
    runTask(box.put(QString("k"), i));
  }
  const QStringList failures = log.dataOf("Cannot compact box.");
  // The 62nd put passes the limit of 60 dead entries and fails to compact; the 88 puts after it
  // must add no second warning.
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].contains("No space left on device")) << failures[0].toStdString();
  QFile::remove(path("test.boxc"));  // space again
  for (int i = 0; i < 300 && bytes().size() > 62 * frame("k", 0).size(); ++i)
    runTask(box.put(QString("k"), i));
  EXPECT_LE(bytes().size(), 62 * frame("k", 0).size());  // compacted once the file grew
  EXPECT_EQ(reopen().length(), 1);
}

TEST_F(BoxTest, OpensInEachStateACompactionCanLeave) {
  const QByteArray live = frame("a", 1);
  // While the data file exists it wins and the copy is discarded, however much of it was written.
  // Without a data file the copy is taken as finished and takes its place. A nullopt stands for a
  // file that does not exist, not for an empty one.
  const struct {
    const char* name;
    std::optional<QByteArray> data, compaction;
    QList<BoxKey> keys;
    bool restoring;
  } cases[] = {
      {"copy unfinished", live + frame("a", 2), QByteArray("half a fra"), {QString("a")}, false},
      {"rename unfinished", std::nullopt, live, {QString("a")}, true},
      {"fresh box", std::nullopt, std::nullopt, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_store.reset();
    QFile::remove(path("test.box"));
    if (c.data) write("test.box", *c.data);
    if (c.compaction) write("test.boxc", *c.compaction);
    LogCapture log;
    Box& box = open();
    EXPECT_EQ(box.keys(), c.keys);
    EXPECT_EQ(log.contains("Restoring compacted file."), c.restoring);
    EXPECT_FALSE(log.contains("Recovering corrupted box."));
    EXPECT_FALSE(QFile::exists(path("test.boxc")));
    EXPECT_TRUE(QFile::exists(path("test.box")));
  }
}

TEST_F(BoxTest, CompactsOnceDeadEntriesPassSixty) {
  Box& box = open();
  const qsizetype frameSize = frame("k", 0).size();
  for (int i = 0; i < 100; ++i) {
    runTask(box.put(QString("k"), i));
    // 61 puts leave 60 dead entries, not yet more than 60; the 62nd compacts.
    if (i == 60) {
      EXPECT_EQ(bytes().size(), 61 * frameSize);
    }
    if (i == 61) {
      EXPECT_EQ(bytes(), frame("k", 61));
    }
  }
  // One frame left by the compaction at the 62nd put and 38 puts after it: 38 dead entries do not
  // reach the limit again.
  EXPECT_EQ(bytes().size(), 39 * frameSize);
  EXPECT_EQ(reopen().get(QString("k")), QVariant::fromValue(qint64{99}));
}

TEST_F(BoxTest, CompactionCopiesLiveFramesUnchangedInFileOrder) {
  // A value of a registered kind (type byte 232) that this build does not read: kept as it is.
  const QByteArray foreign = meridale::test::frameOf(QByteArray::fromHex("01016ae80102"));
  write("test.box", foreign);
  Box& box = open();
  EXPECT_TRUE(box.containsKey(QString("j")));
  EXPECT_EQ(box.get(QString("j"), 5), QVariant(5));

  runTask(box.put(QString("z"), true));
  for (int i = 0; i < 62; ++i) runTask(box.put(QString("n"), i));
  runTask(box.put(QString("a"), true));
  // File order is kept, not key order: j, z and n were copied by the compaction at the 62nd put of
  // n, and a was appended later. Sorted by key, a would come first.
  EXPECT_EQ(bytes(), foreign + frame("z", true) + frame("n", 61) + frame("a", true));
}

TEST_F(BoxTest, AFailedWriteRollsBackAndReports) {
  Box& box = open();
  runTask(box.put(QString("a"), 1));
  const QByteArray before = bytes();

  // Let the file grow by a few bytes only: the next frame is written in part, then fails.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tight = old;
  // Five bytes fit after the frame already there, fewer than the 11 of the deletion tried below,
  // so both the put and the deletion fail.
  tight.rlim_cur = before.size() + 5;
  setrlimit(RLIMIT_FSIZE, &tight);
  int heard = 0;
  QObject context;
  box.listen({QString("a"), QString("b")}, &context, [&] { ++heard; });
  const auto failure = meridale::test::failureOf(box.put(QString("a"), QString(100, 'x')));
  ASSERT_TRUE(failure);
  // The system's own reason, not Qt's "Unknown error" for a short write.
  EXPECT_NE(meridale::test::whatOf(failure).find("File too large"), std::string::npos)
      << meridale::test::whatOf(failure);
  EXPECT_THROW(runTask(box.deleteAll({QString("a")})), BoxStoreError);
  // Only the soft limit was lowered, so it can be raised again; it applies to the whole process
  // and must be lifted before the last put.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(heard, 0);
  EXPECT_EQ(box.get(QString("a")), QVariant::fromValue(qint64{1}));
  // The part that did reach the disk is cut off again. Left in place, it would hide the frame for
  // b from the next opening.
  EXPECT_EQ(bytes(), before);
  runTask(box.put(QString("b"), 2));
  EXPECT_EQ(reopen().length(), 2);
}

TEST_F(BoxTest, RefusesUnwritableValuesBeforeChangingAnything) {
  Box& box = open();
  EXPECT_THROW(runTask(box.put(QString("a"), QVariant(QSize(1, 1)))), UnsupportedError);
  EXPECT_THROW(runTask(box.put(QString(300, 'k'), 1)), std::invalid_argument);
  EXPECT_EQ(box.length(), 0);
  EXPECT_EQ(bytes().size(), 0);
}

TEST_F(BoxTest, OpeningSharesOneBoxPerName) {
  // Both openings are requested before either result is awaited, so the second must join the first
  // instead of meeting its lock.
  QCoro::Task<Box*> first = store().openBox("Settings");
  QCoro::Task<Box*> second = store().openBox("settings");
  Box* a = runTask(std::move(first));
  Box* b = runTask(std::move(second));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->name(), "settings");
  EXPECT_TRUE(store().isBoxOpen("SETTINGS"));
  EXPECT_EQ(&store().box("settings"), a);
  EXPECT_FALSE(store().isBoxOpen("general"));
  EXPECT_THROW(store().box("general"), BadStateError);
  EXPECT_TRUE(QFile::exists(path("settings.box")));
}

TEST_F(BoxTest, ALockedBoxCannotBeOpenedTwice) {
  open();
  EXPECT_EQ(bytes("test.lock"), R"({"isolated":false})");
  BoxStore other(folder());
  try {
    runTask(other.openBox("test"));
    ADD_FAILURE() << "opened a locked box";
  } catch (const BoxStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("is open in another process"), std::string::npos)
        << e.what();
  }
  m_store.reset();
  EXPECT_FALSE(QFile::exists(path("test.lock")));
  EXPECT_NO_THROW(runTask(other.openBox("test")));
}

TEST_F(BoxTest, WarnsAboutALockFileLeftByIsolatedWorkers) {
  // The file has content but nobody holds its lock, so the box opens, warns once and rewrites the
  // content.
  write("test.lock", R"({"isolated": true})");
  LogCapture log;
  open();
  EXPECT_EQ(log.messages().filter("isolated workers").size(), 1);
  EXPECT_EQ(log.loggerNames().filter("BoxStore").size(), 1);
  EXPECT_EQ(bytes("test.lock"), R"({"isolated":false})");
}
