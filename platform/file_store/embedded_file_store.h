#pragma once

#include <QDir>
#include <functional>
#include <optional>

#include "platform/file_store/file_store.h"

namespace meridale {

/// The file store of one machine: objects are files under a root folder with a JSON sidecar
/// for their metadata. Each upload copies 64 KiB per event-loop turn into a temporary file that
/// is renamed into place at the end, so a crash or cancel never leaves a partial object.
/// "profilePictures/<uid>/…" is writable only by the signed-in user `uid`.
class EmbeddedFileStore : public FileStore {
 public:
  using CurrentUid = std::function<std::optional<std::string>()>;
  /// Called before each chunk with the path and the offset; returning true fails the upload
  /// there (tests use it to stand for a full disk).
  using FaultHook = std::function<bool(const std::string& path, qint64 offset)>;

  static constexpr qint64 kChunkBytes = 64 * 1024;

  EmbeddedFileStore(QString root, CurrentUid currentUid);

  std::shared_ptr<UploadTask> putData(const std::string& path, QByteArray data,
                                      FileMetadata metadata) override;
  QCoro::Task<QString> downloadUrl(std::string path) override;
  QCoro::Task<FileMetadata> metadata(std::string path) override;
  QCoro::Task<void> remove(std::string path) override;
  QCoro::Task<void> removeFolder(std::string folder) override;

  void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }
  QString filePath(const std::string& path) const;

 private:
  friend class EmbeddedUploadTask;
  /// Throws FileStoreError when the path is unsafe or the current user may not write it.
  void checkWritable(const std::string& path) const;
  void checkReadable(const std::string& path) const;

  QString m_root;
  CurrentUid m_currentUid;
  FaultHook m_faultHook;
};

}  // namespace meridale
