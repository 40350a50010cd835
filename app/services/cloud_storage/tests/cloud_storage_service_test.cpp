/*
 * Runs the upload service against an embedded file store in a temporary directory. A picture goes
 * in as bytes, the service prepares it and hands an upload task to a callback standing for the
 * progress sheet, and that callback waits for the task and runs the follow-up that yields the
 * address. The fixture records how often the sheet was shown and which addresses were warmed, so
 * tests can check the steps that must not happen as well as the stored files.
 */
#include "app/services/cloud_storage/cloud_storage_service.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "app/services/cloud_storage/image_encoding.h"
#include "app/services/cloud_storage/tests/many_frames_gif.h"
#include "platform/file_store/embedded_file_store.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return bytes;
}

// Stands for the progress sheet: waits for the upload to end and runs the follow-up.
QCoro::Task<UploadResult> settleAndFollowUp(std::shared_ptr<UploadTask> task,
                                            UploadFollowUp followUp, int* shown) {
  // Counted before anything is awaited, so a test can tell that a refused picture never got as far
  // as the sheet.
  ++*shown;
  // A snapshot may report mere progress, so the state is checked again after each one. A task that
  // has already ended is not waited for.
  while (task->current().state == UploadState::running) {
    co_await qCoro(task.get(), &UploadTask::snapshot);
  }
  // Any other end gives no result and skips the follow-up.
  if (task->current().state != UploadState::success) co_return std::nullopt;
  Completer<UploadResult> completer;
  co_await followUp(completer);
  co_return co_await completer.future();
}

class CloudStorageServiceTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the store needs the directory's
  // path, the service needs the store, and the service's callbacks write to `shown` and `warmed`,
  // which must outlive it.
  QTemporaryDir dir;
  std::shared_ptr<EmbeddedFileStore> store = std::make_shared<EmbeddedFileStore>(
      dir.path(), [] { return std::optional<std::string>("acc"); });
  int shown = 0;
  QStringList warmed;
  CloudStorageService service{
      store,
      [this](QWidget*, std::shared_ptr<UploadTask> task, QByteArray, UploadFollowUp followUp) {
        return settleAndFollowUp(std::move(task), std::move(followUp), &shown);
      },
      [this](QWidget*, const QString& url) { warmed << url; }};
  const QString folder = "profilePictures/acc/entities";
};

TEST_F(CloudStorageServiceTest, PngNamedJpgIsStoredAsJpeg) {
  // The input is PNG data under a .jpg name. The extension decides the stored encoding and is
  // normalised to .jpeg in the path, and 1000 x 500 shrinks to 512 x 256.
  const auto url = test::runTask(
      service.uploadLocallyResized(nullptr, pngBytes({1000, 500}), "a.jpg", folder, "acc"));
  ASSERT_TRUE(url);
  const std::string path = "profilePictures/acc/entities/a.jpeg";
  EXPECT_EQ(*url, test::runTask(store->downloadUrl(path)));
  const auto meta = test::runTask(store->metadata(path));
  EXPECT_EQ(meta.contentType, "image/jpeg");
  EXPECT_EQ(meta.customMetadata, (std::map<std::string, std::string>{{"uploaded_by", "acc"}}));
  QImageReader reader(store->filePath(path));
  // Takes the format from the stored bytes, so the .jpeg suffix cannot answer for them.
  reader.setDecideFormatFromContent(true);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(512, 256));
  EXPECT_TRUE(warmed.isEmpty()) << "no view was shown, so no warm-up";
}

TEST_F(CloudStorageServiceTest, AStoredPictureCanBeFoundByItsPathAndRemoved) {
  const std::string path = CloudStorageService::storagePath("entity_custom_e1.jpg", folder);
  EXPECT_EQ(path, "profilePictures/acc/entities/entity_custom_e1.jpeg");
  ASSERT_TRUE(test::runTask(service.uploadLocallyResized(nullptr, pngBytes({4, 4}),
                                                         "entity_custom_e1.jpg", folder, "acc")));
  test::runTask(service.remove(path));
  EXPECT_TRUE(test::failureOf(store->downloadUrl(path)));
  // Removing a path that is already gone is a failure, not a silent success.
  EXPECT_TRUE(test::failureOf(service.remove(path)));
}

TEST_F(CloudStorageServiceTest, RefusalsHappenBeforeAnyWrite) {
  // Extensions are compared with their case, so .JPG is refused although .jpg is known.
  const auto extension = test::failureOf(
      service.uploadLocallyResized(nullptr, pngBytes({4, 4}), "a.JPG", folder, "acc"));
  EXPECT_EQ(test::whatOf(extension), "Unsupported image extension/type: .JPG");
  const auto garbage =
      test::failureOf(service.uploadLocallyResized(nullptr, "garbage", "a.png", folder, "acc"));
  EXPECT_TRUE(test::failureAs<UndecodableImageError>(garbage));
  // 200 frames of 1000 x 1000 make 200 million pixels, over the 64 million of kMaxDecodedPixels.
  const auto bomb = test::failureOf(service.uploadLocallyResized(
      nullptr, test::manyFramesGif({1000, 1000}, 200), "a.gif", folder, "acc"));
  EXPECT_TRUE(test::failureAs<UndecodableImageError>(bomb));
  // Holds for all three refusals together: no sheet was shown and the store's directory is still
  // empty.
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST_F(CloudStorageServiceTest, ThePictureIsPreparedWhileTheEventLoopRuns) {
  bool loopRan = false;
  // A zero timer fires only when events are processed, so the flag is set by the time of the sheet
  // only if the service gave way to the loop while preparing the picture.
  QTimer::singleShot(0, [&] { loopRan = true; });
  bool ranBeforeSheet = false;
  // A service of its own, because the sheet callback has to sample `loopRan` at the moment it is
  // called; afterwards the loop has run in any case.
  CloudStorageService watched{
      store,
      [&](QWidget*, std::shared_ptr<UploadTask> task, QByteArray, UploadFollowUp followUp) {
        ranBeforeSheet = loopRan;
        return settleAndFollowUp(std::move(task), std::move(followUp), &shown);
      },
      {}};
  ASSERT_TRUE(test::runTask(
      watched.uploadLocallyResized(nullptr, pngBytes({2000, 1000}), "a.png", folder, "acc")));
  EXPECT_TRUE(ranBeforeSheet) << "decoding did not hold the user-interface thread";
}

TEST_F(CloudStorageServiceTest, OutsideIdsStayInsideTheirFolder) {
  const auto upload =
      CloudStorageService::prepareUpload(pngBytes({2, 2}), "entity_x/../y.png", folder, "acc");
  // The slashes and the ".." of the name are escaped, so the whole id stays one path component.
  // The dot before the extension is kept.
  EXPECT_EQ(upload.path, "profilePictures/acc/entities/entity_x%2F%2E%2E%2Fy.png");
  // In a folder the slashes remain separators, and only the ".." component is escaped.
  EXPECT_EQ(
      CloudStorageService::prepareUpload(pngBytes({2, 2}), "u.png", "profilePictures/../x", "acc")
          .path,
      "profilePictures/%2E%2E/x/u.png");
  EXPECT_TRUE(test::runTask(
      service.uploadLocallyResized(nullptr, pngBytes({2, 2}), "entity_x/../y.png", folder, "acc")));
  // The upload must land at the very path prepareUpload gave, escapes included.
  EXPECT_TRUE(QFile::exists(store->filePath(upload.path)));
}

TEST_F(CloudStorageServiceTest, OthersFoldersAreRefusedByTheStore) {
  // The store answers for "acc", and this folder belongs to another name. The refusal reaches the
  // caller as a missing address, not as an exception.
  const auto url = test::runTask(service.uploadLocallyResized(nullptr, pngBytes({2, 2}), "u.png",
                                                              "profilePictures/someone", "acc"));
  EXPECT_FALSE(url);
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST_F(CloudStorageServiceTest, OnlyAViewStillShownWarmsTheCache) {
  QWidget shownView;
  shownView.show();
  const auto url = test::runTask(
      service.uploadLocallyResized(&shownView, pngBytes({8, 8}), "a.png", folder, "acc"));
  ASSERT_TRUE(url);
  // Compared as a whole list: one warm-up, with the same address the caller got.
  EXPECT_EQ(warmed, QStringList{*url});

  auto* closedView = new QWidget;
  closedView->show();
  auto upload = service.uploadLocallyResized(closedView, pngBytes({8, 8}), "b.png", folder, "acc");
  // The view goes away between the call and the wait for its result, so the upload has to finish
  // without it.
  delete closedView;
  const auto second = test::runTask(std::move(upload));
  EXPECT_TRUE(second) << "the caller still gets the address";
  // Still the one entry from the first upload; the closed view added none.
  EXPECT_EQ(warmed.size(), 1);
}

}  // namespace
}  // namespace meridale
