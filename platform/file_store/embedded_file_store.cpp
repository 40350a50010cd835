/*
 * Keeps objects as files under a root folder, each with a JSON sidecar beside it, and uploads them
 * in small steps on the event loop. putData hands out a task whose zero-delay timer runs begin,
 * which checks the path and opens a temporary file; step then writes one chunk per turn until
 * finish commits sidecar and object. Pause, resume and cancel work between steps by changing the
 * state that step reads first. An upload reports failure through its snapshots and signal, the
 * other operations by throwing FileStoreError.
 */
#include "platform/file_store/embedded_file_store.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <cctype>
#include <nlohmann/json.hpp>

namespace meridale {

namespace {

constexpr const char* kSidecarSuffix = ".metadata.json";

nlohmann::ordered_json toJson(const FileMetadata& metadata) {
  // Starts as an object because a default json value is null: no custom entries are then written
  // as {} rather than null.
  nlohmann::ordered_json custom = nlohmann::ordered_json::object();
  for (const auto& [key, value] : metadata.customMetadata) custom[key] = value;
  return {{"contentType", metadata.contentType}, {"customMetadata", custom}};
}

}  // namespace

class EmbeddedUploadTask : public UploadTask {
 public:
  EmbeddedUploadTask(EmbeddedFileStore* store, std::string path, QByteArray data,
                     FileMetadata metadata)
      : m_store(store), m_data(std::move(data)), m_metadata(std::move(metadata)) {
    m_snapshot.path = std::move(path);
    m_snapshot.totalBytes = m_data.size();
    // The delay lets the caller connect to the signals before begin can emit one. With this as
    // context, the timer is dropped if the task is destroyed first.
    QTimer::singleShot(0, this, [this] { begin(); });
  }

  UploadSnapshot current() const override { return m_snapshot; }

  bool pause() override {
    if (m_snapshot.state != UploadState::running) return false;
    setState(UploadState::paused);
    return true;
  }

  bool resume() override {
    if (m_snapshot.state != UploadState::paused) return false;
    setState(UploadState::running);
    // Before begin has opened the file this queues nothing; begin then sees the running state and
    // queues the first step itself.
    scheduleStep();
    return true;
  }

  QCoro::Task<bool> cancel() override {
    if (m_snapshot.state != UploadState::running && m_snapshot.state != UploadState::paused) {
      co_return false;
    }
    // Dropping the file uncommitted discards the temporary one and leaves an object already stored
    // at the path as it was.
    if (m_file) m_file->cancelWriting();
    m_file.reset();
    setState(UploadState::canceled);
    co_return true;
  }

 private:
  void begin() {
    try {
      // Refuse before mkpath, so a forbidden or malformed path creates no folders.
      m_store->checkWritable(m_snapshot.path);
      const QString target = m_store->filePath(m_snapshot.path);
      if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw FileStoreError("io-error", "Cannot create the folder of " + m_snapshot.path);
      }
      m_file = std::make_unique<QSaveFile>(target);
      if (!m_file->open(QIODevice::WriteOnly)) {
        throw FileStoreError("io-error", m_file->errorString().toStdString());
      }
    } catch (const FileStoreError& error) {
      fail(error.what());
      return;
    }
    if (m_snapshot.state == UploadState::running) scheduleStep();
  }

  void scheduleStep() {
    // One pending step at most: pause and resume within one turn would otherwise queue a second
    // one and write two chunks per turn from then on.
    if (m_stepPending || !m_file) return;
    m_stepPending = true;
    QTimer::singleShot(0, this, [this] {
      m_stepPending = false;
      step();
    });
  }

  void step() {
    if (m_snapshot.state != UploadState::running || !m_file) return;
    const qint64 offset = m_snapshot.bytesTransferred;
    if (m_store->m_faultHook && m_store->m_faultHook(m_snapshot.path, offset)) {
      fail("Writing " + m_snapshot.path + " failed");
      return;
    }
    // For 196618 bytes the lengths are 65536 three times and then 10. Empty data gives length 0,
    // writes nothing and goes on to finish, so an empty object can be stored.
    const qint64 length = std::min(EmbeddedFileStore::kChunkBytes, m_data.size() - offset);
    if (length > 0 && m_file->write(m_data.constData() + offset, length) != length) {
      fail(m_file->errorString().toStdString());
      return;
    }
    m_snapshot.bytesTransferred += length;
    if (m_snapshot.bytesTransferred < m_data.size()) {
      // A listener may pause or cancel in this signal: the step queued next then finds the state
      // changed, or there is no file left to queue for.
      emit snapshot(m_snapshot);
      scheduleStep();
      return;
    }
    finish();
  }

  void finish() {
    // The sidecar goes first: metadata without an object is ignored, an object without
    // metadata would lose its type.
    QSaveFile sidecar(m_store->filePath(m_snapshot.path) + kSidecarSuffix);
    const auto json = toJson(m_metadata).dump();
    if (!sidecar.open(QIODevice::WriteOnly) ||
        sidecar.write(json.data(), qint64(json.size())) != qint64(json.size()) ||
        !sidecar.commit() || !m_file->commit()) {
      fail("Storing " + m_snapshot.path + " failed");
      return;
    }
    m_file.reset();
    setState(UploadState::success);
  }

  void fail(const std::string& message) {
    if (m_file) m_file->cancelWriting();
    m_file.reset();
    // The error snapshot goes out before failed, so a listener of failed already reads the error
    // state from current().
    setState(UploadState::error);
    emit failed(QString::fromStdString(message));
  }

  void setState(UploadState state) {
    m_snapshot.state = state;
    emit snapshot(m_snapshot);
  }

  EmbeddedFileStore* m_store;
  QByteArray m_data;
  FileMetadata m_metadata;
  UploadSnapshot m_snapshot;
  std::unique_ptr<QSaveFile> m_file;
  bool m_stepPending = false;
};

EmbeddedFileStore::EmbeddedFileStore(QString root, CurrentUid currentUid)
    : m_root(std::move(root)), m_currentUid(std::move(currentUid)) {}

QString EmbeddedFileStore::filePath(const std::string& path) const {
  return QDir(m_root).filePath(QString::fromStdString(path));
}

void EmbeddedFileStore::checkReadable(const std::string& path) const {
  // The path is checked first, so a malformed one fails "invalid-path" even when nobody is signed
  // in.
  if (!isSafeStoragePath(path)) throw FileStoreError("invalid-path", "Invalid path: " + path);
  if (!m_currentUid()) throw FileStoreError("unauthorized", "Not signed in");
}

void EmbeddedFileStore::checkWritable(const std::string& path) const {
  checkReadable(path);
  if (!canWriteStoragePath(m_currentUid(), path))
    throw FileStoreError("unauthorized", "Writing " + path + " is not allowed");
}

std::shared_ptr<UploadTask> EmbeddedFileStore::putData(const std::string& path, QByteArray data,
                                                       FileMetadata metadata) {
  return std::make_shared<EmbeddedUploadTask>(this, path, std::move(data), std::move(metadata));
}

QCoro::Task<QString> EmbeddedFileStore::downloadUrl(std::string path) {
  checkReadable(path);
  const QString file = filePath(path);
  const QFileInfo info(file);
  if (!info.exists()) throw FileStoreError("object-not-found", "No object at " + path);
  // One address per stored version, as a cloud store's tokens give: a replaced picture is then
  // fetched anew instead of shown from a cache.
  QUrl url = QUrl::fromLocalFile(file);
  url.setQuery("v=" + QString::number(info.lastModified().toMSecsSinceEpoch()));
  co_return url.toString();
}

QCoro::Task<FileMetadata> EmbeddedFileStore::metadata(std::string path) {
  checkReadable(path);
  const QString file = filePath(path);
  QFile sidecar(file + kSidecarSuffix);
  // Both files are needed: a sidecar left without its object counts as no object.
  if (!QFileInfo::exists(file) || !sidecar.open(QIODevice::ReadOnly)) {
    throw FileStoreError("object-not-found", "No object at " + path);
  }
  FileMetadata result;
  try {
    const auto json = nlohmann::ordered_json::parse(sidecar.readAll().toStdString());
    result.contentType = json.at("contentType").get<std::string>();
    for (const auto& [key, value] : json.at("customMetadata").items()) {
      result.customMetadata[key] = value.get<std::string>();
    }
  } catch (const nlohmann::json::exception& error) {
    // Broken JSON, a missing key and a value that is not a string are all thrown as json
    // exceptions and end here.
    throw FileStoreError("io-error", std::string("Unreadable metadata: ") + error.what());
  }
  co_return result;
}

QCoro::Task<void> EmbeddedFileStore::remove(std::string path) {
  checkWritable(path);
  const QString file = filePath(path);
  if (!QFile::remove(file)) throw FileStoreError("object-not-found", "No object at " + path);
  // The object goes first and the result here is ignored: a sidecar that stays behind is not read
  // without its object.
  QFile::remove(file + kSidecarSuffix);
  co_return;
}

QCoro::Task<void> EmbeddedFileStore::removeFolder(std::string folder) {
  // Writable as a whole exactly when an object right inside it would be.
  checkWritable(folder + "/x");
  QDir dir(filePath(folder));
  if (dir.exists() && !dir.removeRecursively())
    throw FileStoreError("io-error", "Could not delete everything under " + folder);
  co_return;
}

}  // namespace meridale
