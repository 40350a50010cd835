/*
 * Checks the embedded store against real files in a temporary folder, with u1 signed in until a
 * test clears uid. Uploads move only while events are processed, so the tests drive them by hand:
 * settle spins the loop until an upload stops running, and single rounds leave one midway to be
 * canceled or inspected. Results are judged by the reported state and by the files left on disk.
 */
#include "platform/file_store/embedded_file_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::failureAs;
using test::runTask;

class EmbeddedFileStoreTest : public ::testing::Test {
 protected:
  // Runs the event loop until the task leaves the running state.
  static UploadSnapshot settle(UploadTask& task) {
    while (task.current().state == UploadState::running) QCoreApplication::processEvents();
    return task.current();
  }

  // Declared before store, whose initializer reads the folder's path. The lambda reads uid at each
  // call, so a test can sign out later by resetting it.
  QTemporaryDir dir;
  std::optional<std::string> uid = "u1";
  EmbeddedFileStore store{dir.path(), [this] { return uid; }};
  const FileMetadata meta{"image/png", {{"uploaded_by", "acc"}}};
};

TEST_F(EmbeddedFileStoreTest, StoresInChunksThenRenamesWithMetadata) {
  // 3 * 65536 + 10 = 196618 bytes, which takes three full chunks and a last one of 10.
  const QByteArray data(3 * EmbeddedFileStore::kChunkBytes + 10, 'x');
  auto task = store.putData("profilePictures/u1/entities/a.png", data, meta);
  std::vector<UploadSnapshot> seen;
  QObject::connect(task.get(), &UploadTask::snapshot,
                   [&](const UploadSnapshot& s) { seen.push_back(s); });
  const QString file = store.filePath("profilePictures/u1/entities/a.png");

  while (seen.size() < 2) QCoreApplication::processEvents();
  EXPECT_FALSE(QFile::exists(file)) << "a partial object must never be visible";
  ASSERT_EQ(settle(*task).state, UploadState::success);

  std::vector<qint64> progress;
  for (const auto& s : seen) progress.push_back(s.bytesTransferred);
  const qint64 c = EmbeddedFileStore::kChunkBytes;
  // Four snapshots for four chunks: 65536, 131072, 196608 and 196618. The last one is the success
  // snapshot, as the final chunk sends none of its own.
  EXPECT_EQ(progress, (std::vector<qint64>{c, 2 * c, 3 * c, data.size()}));
  EXPECT_EQ(seen.back().totalBytes, data.size());

  QFile stored(file);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), data);
  EXPECT_EQ(runTask(store.metadata("profilePictures/u1/entities/a.png")), meta);
  EXPECT_EQ(QUrl(runTask(store.downloadUrl("profilePictures/u1/entities/a.png"))).toLocalFile(),
            file);
}

TEST_F(EmbeddedFileStoreTest, AReplacedObjectGetsANewAddress) {
  const std::string path = "profilePictures/u1/entities/a.png";
  // The temporary pointer keeps the task alive until settle has returned.
  ASSERT_EQ(settle(*store.putData(path, "first", meta)).state, UploadState::success);
  const QString first = runTask(store.downloadUrl(path));
  EXPECT_EQ(runTask(store.downloadUrl(path)), first) << "the same version keeps its address";
  // A later write, as a second upload of the picture would be.
  QFile written(store.filePath(path));
  ASSERT_TRUE(written.open(QIODevice::ReadWrite));
  // Moving the file's time back by 5 seconds makes the next upload's time differ; two quick writes
  // could fall into the same millisecond and get the same address.
  ASSERT_TRUE(written.setFileTime(QFileInfo(written).lastModified().addSecs(-5),
                                  QFileDevice::FileModificationTime));
  written.close();
  const QString older = runTask(store.downloadUrl(path));
  ASSERT_EQ(settle(*store.putData(path, "second", meta)).state, UploadState::success);
  const QString second = runTask(store.downloadUrl(path));
  EXPECT_NE(second, older);
  EXPECT_EQ(QUrl(second).toLocalFile(), store.filePath(path));
}

TEST_F(EmbeddedFileStoreTest, RefusesOtherFoldersAndUnsafePaths) {
  for (const std::string path :
       {"profilePictures/u2/entities/a.png", "profilePictures/u1", "other/u1/a.png",
        "profilePictures/u1/../u2/a.png", "profilePictures/u1/x/../../u2/a.png",
        "profilePictures/u1//a.png", "profilePictures/u1/a b.png",
        "profilePictures/u1/a.png.metadata.json", "/profilePictures/u1/a.png"}) {
    // The refusal comes in begin, on a later turn, so the connection below is in place before
    // failed is emitted.
    auto task = store.putData(path, "data", meta);
    bool failed = false;
    QObject::connect(task.get(), &UploadTask::failed, [&] { failed = true; });
    EXPECT_EQ(settle(*task).state, UploadState::error) << path;
    EXPECT_TRUE(failed) << path;
  }
  // Not even a folder may appear, which holds because the check runs before mkpath.
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

  uid.reset();
  auto signedOut = store.putData("profilePictures/u1/a.png", "data", meta);
  EXPECT_EQ(settle(*signedOut).state, UploadState::error);
}

TEST_F(EmbeddedFileStoreTest, PauseResumeAndCancelKeepNothingPartial) {
  const QByteArray data(2 * EmbeddedFileStore::kChunkBytes, 'y');
  auto task = store.putData("profilePictures/u1/a.png", data, meta);
  // Paused before begin has run: it still opens the temporary file but queues no step, so 20
  // rounds of events store nothing.
  ASSERT_TRUE(task->pause());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(task->current().state, UploadState::paused);
  EXPECT_EQ(task->current().bytesTransferred, 0);
  EXPECT_FALSE(task->pause());
  ASSERT_TRUE(task->resume());
  EXPECT_EQ(settle(*task).state, UploadState::success);
  EXPECT_FALSE(runTask(task->cancel())) << "a finished upload cannot be canceled";

  auto second = store.putData("profilePictures/u1/b.png", data, meta);
  QCoreApplication::processEvents();
  EXPECT_TRUE(runTask(second->cancel()));
  EXPECT_EQ(second->current().state, UploadState::canceled);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(QFile::exists(store.filePath("profilePictures/u1/b.png")));
  // A temporary file left by the canceled upload would be in this folder too and make the count 3.
  EXPECT_EQ(QDir(store.filePath("profilePictures/u1")).entryList(QDir::Files).size(), 2)
      << "only a.png and its sidecar";
}

TEST_F(EmbeddedFileStoreTest, FaultMidwayLeavesOldObjectAndReportsError) {
  auto first = store.putData("profilePictures/u1/a.png", "old", meta);
  ASSERT_EQ(settle(*first).state, UploadState::success);
  // The first chunk at offset 0 passes and the second at 65536 fails, so the fault comes with half
  // the data already written to the temporary file.
  store.setFaultHook([](const std::string&, qint64 offset) { return offset > 0; });
  auto task = store.putData("profilePictures/u1/a.png",
                            QByteArray(2 * EmbeddedFileStore::kChunkBytes, 'z'), meta);
  EXPECT_EQ(settle(*task).state, UploadState::error);
  QFile stored(store.filePath("profilePictures/u1/a.png"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), "old");
}

TEST_F(EmbeddedFileStoreTest, MissingAndForeignObjects) {
  EXPECT_EQ(
      failureAs<FileStoreError>(test::failureOf(store.downloadUrl("profilePictures/u1/x.png")))
          ->code(),
      "object-not-found");
  // This object does not exist either: the permission check comes first, so the answer does not
  // tell whether a foreign object is there.
  EXPECT_EQ(
      failureAs<FileStoreError>(test::failureOf(store.remove("profilePictures/u2/x.png")))->code(),
      "unauthorized");
  auto task = store.putData("profilePictures/u1/a.png", "data", meta);
  ASSERT_EQ(settle(*task).state, UploadState::success);
  runTask(store.remove("profilePictures/u1/a.png"));
  // Empty only if the sidecar went with the object.
  EXPECT_TRUE(QDir(store.filePath("profilePictures/u1")).isEmpty());
}

TEST_F(EmbeddedFileStoreTest, AFolderDeleteTakesOnlyTheUsersOwnObjects) {
  for (const std::string path :
       {"profilePictures/u1/user_u1.png", "profilePictures/u1/entities/e1.png"}) {
    auto task = store.putData(path, "data", meta);
    ASSERT_EQ(settle(*task).state, UploadState::success);
  }
  // Another user's folder, the parent of the users' folders, and a path that climbs back to that
  // parent.
  for (const std::string folder : {"profilePictures/u2", "profilePictures", "profilePictures/u1/.."})
    EXPECT_TRUE(failureAs<FileStoreError>(test::failureOf(store.removeFolder(folder)))) << folder;
  // Takes the nested entities folder along with the files directly inside.
  runTask(store.removeFolder("profilePictures/u1"));
  EXPECT_FALSE(QDir(store.filePath("profilePictures/u1")).exists());
  // Again, with nothing left: a retry of an interrupted deletion.
  runTask(store.removeFolder("profilePictures/u1"));
}

}  // namespace
}  // namespace meridale
