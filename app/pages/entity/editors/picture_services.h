#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/services/cloud_storage/cloud_storage_service.h"
#include "packages/core/entity.h"

class QMimeData;
class QWidget;

namespace meridale {

class AppManager;
class ImagePicker;

/// Stores a picture and gives its download address (none when cancelled); the signature of
/// CloudStorageService::uploadLocallyResized.
using PictureUploader =
    std::function<QCoro::Task<UploadResult>(QPointer<QWidget> context, QByteArray bytes,
                                            QString fileName, QString folder, QString uploader)>;

/// What the picture editors talk to; each empty member means the application's own.
struct PictureServices {
  QPointer<AppManager> appManager;
  PictureUploader upload;
  /// Deletes a stored picture by its storage path.
  std::function<QCoro::Task<>(std::string path)> removeUpload;
  /// The picture picker of the pages and the file dialog of the sheet; null = QFileDialog.
  ImagePicker* picker = nullptr;
  std::function<const QMimeData*()> clipboard;
  /// Stores the entity with its new picture (the edit page); false when it was refused.
  std::function<QCoro::Task<bool>(Entity entity)> saveEntity;
  /// Records that an entity's picture changed.
  std::function<void()> recordPictureChanged;

  /// A copy with every empty member filled from the service locator and the system.
  PictureServices resolved() const;
};

/// Thrown when an upload ends without an address.
class PictureUploadFailed : public std::runtime_error {
 public:
  PictureUploadFailed() : std::runtime_error("Failed to upload image.") {}
};

/// An uploaded entity picture: its download address and where it is stored.
struct StoredPicture {
  QString url;
  std::string path;
};

/// The text from the last dot of the last path segment of `name`, in lower case; empty
/// without a dot. Upper-case extensions from cameras are common and mean the same format.
QString pictureExtension(const QString& name);

/// Uploads `bytes` as the picture of `entity`, named "entity_custom_" + its id + `suffix`,
/// into the account's entity-picture folder. None when the user cancelled the upload.
/// Throws UndecodableImageError for bytes that hold no picture, before anything is stored,
/// UnsupportedImageExtension for an extension the store takes no format from, and
/// BadStateError without an account.
QCoro::Task<std::optional<StoredPicture>> uploadEntityPicture(PictureServices services,
                                                              QPointer<QWidget> context,
                                                              Entity entity, QByteArray bytes,
                                                              QString suffix);

/// Completes on the next turn of the event loop, after the frame being drawn.
QCoro::Task<> afterNextFrame();

}  // namespace meridale
