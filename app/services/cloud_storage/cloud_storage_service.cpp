/*
 * Turns picked bytes into a stored picture and its download address. The file name is split into a
 * base, which goes into the path, and an encoding, which sets the output format, the path's ending
 * and the content type. Decoding and encoding run on a worker thread; back in the coroutine,
 * putData yields the upload task, and the dialog receives it together with a follow-up. The
 * follow-up fetches the address, may warm the image cache and completes the dialog's completer.
 */
#include "app/services/cloud_storage/cloud_storage_service.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "app/services/cloud_storage/image_encoding.h"
#include "app/services/cloud_storage/picture.h"

namespace meridale {

namespace {

// Takes everything by value, so the arguments live in the coroutine frame across the co_await. If
// the address cannot be fetched, the exception leaves through the returned task and the completer
// is not touched here.
QCoro::Task<UploadResult> fetchAddress(std::shared_ptr<FileStore> store, std::string path,
                                       QPointer<QWidget> context, CacheWarmer warm,
                                       Completer<UploadResult> completer) {
  const QString url = co_await store->downloadUrl(path);
  // The widget can be deleted or hidden while the address is fetched, and the warmer may be empty.
  // Only the warming is skipped then; the address is still delivered.
  if (context && context->isVisible() && warm) warm(context, url);
  // The completer may have been completed elsewhere during the wait, and that first result stands.
  if (!completer.isCompleted()) completer.complete(url);
  co_return url;
}

}  // namespace

CloudStorageService::CloudStorageService(std::shared_ptr<FileStore> store, UploadDialog dialog,
                                         CacheWarmer warm)
    : m_store(std::move(store)), m_dialog(std::move(dialog)), m_warm(std::move(warm)) {}

std::string CloudStorageService::encodePathSegment(const QString& segment) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Works on UTF-8 bytes, so one character can give several escapes: "é" becomes "%C3%A9". The
  // unsigned type keeps bytes from 0x80 up from turning into negative table indexes.
  for (const unsigned char c : segment.toStdString()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

namespace {

struct SplitName {
  QString base;
  ImageEncoding encoding;
};

SplitName splitFileName(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // A dot before the last slash belongs to a folder: in "a.b/photo" the dot is at 1 and the slash
  // at 3, so there is no extension. Otherwise the extension keeps its dot.
  const bool hasExtension = dot >= 0 && dot > fileName.lastIndexOf(u'/');
  const QString extension = hasExtension ? fileName.mid(dot) : QString();
  return {hasExtension ? fileName.left(dot) : fileName,
          imageEncodingFromExtension(extension.toStdString())};
}

std::string joinStoragePath(const QString& folder, const SplitName& name) {
  std::string path;
  // Empty segments are dropped, so "/a//b/" gives "a/b/". The base name is encoded as a single
  // segment instead, and a slash inside it becomes "%2F".
  for (const QString& segment : folder.split(u'/', Qt::SkipEmptyParts)) {
    path += CloudStorageService::encodePathSegment(segment) + "/";
  }
  return path + CloudStorageService::encodePathSegment(name.base) + "." +
         imageEncodingName(name.encoding);
}

}  // namespace

std::string CloudStorageService::storagePath(const QString& fileName, const QString& folder) {
  return joinStoragePath(folder, splitFileName(fileName));
}

QCoro::Task<> CloudStorageService::remove(std::string path) { co_await m_store->remove(path); }

PreparedUpload CloudStorageService::prepareUpload(const QByteArray& bytes, const QString& fileName,
                                                  const QString& folder, const QString& uploader) {
  const SplitName name = splitFileName(fileName);

  const auto picture = decodeResizedPicture(bytes);
  if (!picture) throw UndecodableImageError();

  PreparedUpload upload;
  upload.bytes = encodePicture(*picture, name.encoding);
  upload.path = joinStoragePath(folder, name);
  const std::string encodingName = imageEncodingName(name.encoding);
  upload.metadata.contentType = "image/" + encodingName;
  upload.metadata.customMetadata["uploaded_by"] = uploader.toStdString();
  return upload;
}

QCoro::Task<UploadResult> CloudStorageService::uploadLocallyResized(QPointer<QWidget> context,
                                                                    QByteArray bytes,
                                                                    QString fileName,
                                                                    QString folder,
                                                                    QString uploader) {
  // The service may be gone when the picture is ready.
  const auto store = m_store;
  const auto dialog = m_dialog;
  const auto warm = m_warm;
  // A refused extension fails at once, before any decoding.
  storagePath(fileName, folder);
  // A large photo or a long animation takes a while to decode: not on the UI thread.
  PreparedUpload upload;
  // The exception is carried across the thread by hand, so the caller gets its original type, such
  // as UndecodableImageError. The worker may capture by reference because the locals sit in the
  // coroutine frame, which stays suspended until it has finished.
  std::exception_ptr failure;
  co_await QtConcurrent::run([&] {
    try {
      upload = prepareUpload(bytes, fileName, folder, uploader);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  auto task = store->putData(upload.path, upload.bytes, upload.metadata);
  // This lambda is no coroutine: it passes copies of its captures to fetchAddress, which therefore
  // does not depend on the lambda staying alive. The path is copied here, and putData has had the
  // bytes, before the bytes are moved into the dialog.
  UploadFollowUp followUp = [store, path = upload.path, context,
                             warm](Completer<UploadResult> completer) {
    return fetchAddress(store, path, context, warm, std::move(completer));
  };
  co_return co_await dialog(context, std::move(task), std::move(upload.bytes), std::move(followUp));
}

}  // namespace meridale
