/*
 * Supplies default services for whatever the caller left empty, and uses such a set to check and
 * store an entity's picture. The bytes are decoded on a worker thread first, and only a readable
 * picture goes on to the upload. uploadEntityPicture() calls the account manager and the upload
 * function without a check, so it needs a set that has both, as resolved() returns.
 */
#include "app/pages/entity/editors/picture_services.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QImageReader>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/services/app_manager/app_manager.h"
#include "app/services/cloud_storage/picture_source.h"
#include "app/services/stats/stat_service.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

namespace {

// Decodes the whole picture, because canRead() alone does not show that the rest can be read. If
// the source stopped, the bytes are refused even when an image came out.
bool decodes(const QByteArray& bytes) {
  if (hasTooManyScans(bytes)) return false;
  PictureSource source(bytes, QDeadlineTimer(kPictureDecodeBudget));
  QImageReader reader(&source);
  return reader.canRead() && !reader.read().isNull() && !source.stopped();
}

}  // namespace

PictureServices PictureServices::resolved() const {
  PictureServices filled = *this;
  ServiceLocator& locator = ServiceLocator::instance();
  if (!filled.appManager) filled.appManager = &locator.get<AppManager>();
  if (!filled.upload) {
    // The storage service is looked up when an upload runs, not while the defaults are filled in.
    filled.upload = [&locator](QPointer<QWidget> context, QByteArray bytes, QString fileName,
                               QString folder, QString uploader) {
      return locator.get<CloudStorageService>().uploadLocallyResized(
          std::move(context), std::move(bytes), std::move(fileName), std::move(folder),
          std::move(uploader));
    };
  }
  if (!filled.removeUpload) {
    filled.removeUpload = [&locator](std::string path) {
      return locator.get<CloudStorageService>().remove(std::move(path));
    };
  }
  if (!filled.saveEntity) {
    // Needs the app manager filled in above, so that step must come first.
    AppManager* central = filled.appManager;
    filled.saveEntity = [central](Entity entity) {
      return central->updateEntity(std::move(entity));
    };
  }
  if (!filled.clipboard) filled.clipboard = [] { return QGuiApplication::clipboard()->mimeData(); };
  if (!filled.recordPictureChanged)
    filled.recordPictureChanged = [] { startDetached(StatService::logEntityPictureChanged()); };
  return filled;
}

// The extension keeps its dot: "Photo.JPG" gives ".jpg". A dot before the last slash belongs to a
// folder, so "a.b/photo" gives an empty string.
QString pictureExtension(const QString& name) {
  const qsizetype slash = name.lastIndexOf(u'/');
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot < slash) return {};
  return name.mid(dot).toLower();
}

QCoro::Task<std::optional<StoredPicture>> uploadEntityPicture(PictureServices services,
                                                              QPointer<QWidget> context,
                                                              Entity entity, QByteArray bytes,
                                                              QString suffix) {
  const auto account = services.appManager->account();
  if (!account) throw BadStateError("No account to store the picture in");
  // On a worker: a large picture takes a while to decode.
  auto checking = QtConcurrent::run([bytes] { return decodes(bytes); });
  const bool readable = co_await checking;
  if (!readable) throw UndecodableImageError();
  const QString accountId = QString::fromStdString(account->id());
  const QString folder = "profilePictures/" + accountId + "/entities";
  const QString fileName = "entity_custom_" + QString::fromStdString(entity.id()) + suffix;
  // Named before the co_await, which must not see temporaries (a g++ 12 fault).
  std::string path = CloudStorageService::storagePath(fileName, folder);
  auto uploading = services.upload(context, std::move(bytes), fileName, folder, accountId);
  const UploadResult url = co_await std::move(uploading);
  if (!url) co_return std::nullopt;
  co_return StoredPicture{*url, std::move(path)};
}

// The timer lives in the coroutine's frame until it fires. It cannot fire before the wait is set
// up, since that takes a return to the event loop.
QCoro::Task<> afterNextFrame() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await qCoro(&timer, &QTimer::timeout);
}

}  // namespace meridale
