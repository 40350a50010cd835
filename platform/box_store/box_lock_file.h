#pragma once

#include <QString>

namespace meridale {

/// The lock file of an open box: holds {"isolated": false} and is locked exclusively until the
/// object is destroyed, which deletes the file.
class BoxLockFile {
 public:
  /// Creates and locks the file at path. Throws BoxStoreError naming boxName when the file cannot
  /// be created or another process holds its lock.
  BoxLockFile(const QString& path, const QString& boxName);
  ~BoxLockFile();

  BoxLockFile(const BoxLockFile&) = delete;
  BoxLockFile& operator=(const BoxLockFile&) = delete;

 private:
  void warnWhenIsolated(const QString& boxName);

  QString m_path;
  int m_fd = -1;
};

}  // namespace meridale
