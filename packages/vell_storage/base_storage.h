#pragma once

#include <QString>
#include <memory>

#include "packages/vell_storage/listenable_storage.h"
#include "packages/vell_storage/storage_backend.h"

namespace meridale {

/// A listenable storage over a backend.
class BaseStorage : public ListenableStorage {
 public:
  explicit BaseStorage(std::shared_ptr<StorageBackend> backend) : m_backend(std::move(backend)) {}

  StorageBackend& backend() const { return *m_backend; }

  /// Throws std::invalid_argument "Key cannot be empty" or "Key cannot be only whitespace".
  static void validateKey(const QString& key);

 protected:
  const std::shared_ptr<StorageBackend>& sharedBackend() const { return m_backend; }

 private:
  std::shared_ptr<StorageBackend> m_backend;
};

}  // namespace meridale
