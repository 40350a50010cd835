#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/cloud_rules/storage_rules.h"

namespace meridale {

/// A refused or failed file-store operation; `code` is short and stable ("unauthorized",
/// "object-not-found", "invalid-path", "io-error", "canceled").
class FileStoreError : public std::runtime_error {
 public:
  FileStoreError(std::string code, const std::string& message)
      : std::runtime_error(message), m_code(std::move(code)) {}
  const std::string& code() const { return m_code; }

 private:
  std::string m_code;
};

/// The content type and custom metadata stored with an object.
struct FileMetadata {
  std::string contentType;
  std::map<std::string, std::string> customMetadata;

  bool operator==(const FileMetadata&) const = default;
};

enum class UploadState { running, paused, success, canceled, error };

/// A moment of an upload: its state and how many of its bytes have been stored.
struct UploadSnapshot {
  UploadState state = UploadState::running;
  qint64 bytesTransferred = 0;
  qint64 totalBytes = 0;
  /// The object's path, for reading its download address.
  std::string path;

  bool operator==(const UploadSnapshot&) const = default;
};

/// A running upload. Emits `snapshot` on every change of state or progress and `failed` when
/// its stream of snapshots breaks (after an error snapshot).
class UploadTask : public QObject {
  Q_OBJECT
 public:
  virtual UploadSnapshot current() const = 0;
  /// Pausing and resuming answer false when the task is not in a state that allows them.
  virtual bool pause() = 0;
  virtual bool resume() = 0;
  /// Stops the upload and stores nothing; false when it had already ended.
  virtual QCoro::Task<bool> cancel() = 0;

 signals:
  void snapshot(const meridale::UploadSnapshot& snapshot);
  void failed(const QString& error);
};

/// Objects addressed by slash-separated paths, with a content type and metadata.
class FileStore {
 public:
  virtual ~FileStore() = default;
  /// Starts storing `data` at `path`; a refused path or user ends the task in the error state.
  virtual std::shared_ptr<UploadTask> putData(const std::string& path, QByteArray data,
                                              FileMetadata metadata) = 0;
  /// The address the object can be downloaded from; throws FileStoreError when it is missing.
  virtual QCoro::Task<QString> downloadUrl(std::string path) = 0;
  virtual QCoro::Task<FileMetadata> metadata(std::string path) = 0;
  /// Deletes the object and its metadata; throws FileStoreError when refused or missing.
  virtual QCoro::Task<void> remove(std::string path) = 0;
  /// Deletes every object under `folder` (a path without the trailing "/"), nested ones too;
  /// an empty or missing folder is no failure. Throws FileStoreError when refused.
  virtual QCoro::Task<void> removeFolder(std::string folder) = 0;
};

}  // namespace meridale
