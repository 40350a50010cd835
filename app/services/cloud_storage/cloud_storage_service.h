#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "packages/tamsel/completer.h"
#include "platform/file_store/file_store.h"

namespace meridale {

/// The download address of an uploaded picture; none when the user cancelled.
using UploadResult = std::optional<QString>;
/// Runs after the upload succeeded; completes the completer with the result and returns it.
using UploadFollowUp = std::function<QCoro::Task<UploadResult>(Completer<UploadResult>)>;
/// Shows the progress sheet for `task` over `context` and returns what it closes with.
using UploadDialog = std::function<QCoro::Task<UploadResult>(
    QWidget* context, std::shared_ptr<UploadTask> task, QByteArray bytes, UploadFollowUp)>;
/// Loads a fresh address into the image cache of `context`'s window.
using CacheWarmer = std::function<void(QWidget* context, const QString& url)>;

/// Thrown when the picked bytes hold no picture that can be stored (nothing is uploaded).
class UndecodableImageError : public std::runtime_error {
 public:
  UndecodableImageError() : std::runtime_error("The picked file is no readable picture") {}
};

/// What goes to the file store for one picked picture.
struct PreparedUpload {
  std::string path;
  QByteArray bytes;
  FileMetadata metadata;
};

/// Stores picked pictures: resized to 512 pixels on the longer side, re-encoded in the format
/// the file name's extension names, uploaded with a progress sheet.
class CloudStorageService {
 public:
  CloudStorageService(std::shared_ptr<FileStore> store, UploadDialog dialog, CacheWarmer warm);

  /// Uploads the picture as folder + "/" + the name without extension + "." + the encoding and
  /// returns its download address, or none when the user cancelled. Throws
  /// UnsupportedImageExtension or UndecodableImageError before anything is written.
  QCoro::Task<UploadResult> uploadLocallyResized(QPointer<QWidget> context, QByteArray bytes,
                                                 QString fileName, QString folder,
                                                 QString uploader);

  /// The decoding, resizing, encoding and naming of uploadLocallyResized, without the upload.
  static PreparedUpload prepareUpload(const QByteArray& bytes, const QString& fileName,
                                      const QString& folder, const QString& uploader);

  /// Where uploadLocallyResized stores `fileName` in `folder`. Throws UnsupportedImageExtension.
  static std::string storagePath(const QString& fileName, const QString& folder);

  /// Deletes a stored picture by its path; throws FileStoreError when refused or missing.
  QCoro::Task<> remove(std::string path);

  /// Keeps [A-Za-z0-9_-] and percent-encodes every other byte, so an id from outside cannot
  /// add or climb path segments.
  static std::string encodePathSegment(const QString& segment);

 private:
  std::shared_ptr<FileStore> m_store;
  UploadDialog m_dialog;
  CacheWarmer m_warm;
};

}  // namespace meridale
