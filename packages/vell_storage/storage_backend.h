#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "packages/vell_storage/generic_storage_operations_mixin.h"
#include "packages/vell_storage/stored_value.h"

namespace meridale {

/// Where a storage keeps its values. Every operation is asynchronous and fails by throwing
/// into the awaiting caller. Keys reach the backend unchanged: it validates nothing and
/// notifies nobody.
class StorageBackend : public GenericStorageOperationsMixin<StorageBackend> {
 public:
  virtual ~StorageBackend() = default;

  /// The name of the backend's type, told apart by VellStorage.init.
  virtual QString typeName() const = 0;

  /// Start-up step, awaited once before a store is built over the backend.
  virtual QCoro::Task<> init() = 0;

  /// Every stored key, in the backend's order.
  virtual QCoro::Task<QStringList> getKeys() = 0;

  /// The stored value, or absent when the key is not stored.
  virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
  virtual QCoro::Task<std::optional<qint64>> getInt(QString key) = 0;
  virtual QCoro::Task<std::optional<bool>> getBool(QString key) = 0;

  virtual QCoro::Task<> setString(QString key, QString value) = 0;
  virtual QCoro::Task<> setInt(QString key, qint64 value) = 0;
  virtual QCoro::Task<> setDouble(QString key, double value) = 0;
  virtual QCoro::Task<> setBool(QString key, bool value) = 0;

  /// The stored value of each of `keys` that is stored, in the backend's order.
  virtual QCoro::Task<OrderedMap<StoredValue>> getAll(QStringList keys) = 0;

  virtual QCoro::Task<bool> containsKey(QString key) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
  virtual QCoro::Task<> removeAll(QStringList keys) = 0;
  /// Removes every key of the backing store.
  virtual QCoro::Task<> clear() = 0;

  /// Removes `removed`, then writes `written`. A backend whose store can make both changes in
  /// one step overrides this, so a batch costs one write and a crash leaves all or none of it.
  virtual QCoro::Task<> writeBatch(QStringList removed, OrderedMap<StoredValue> written) {
    if (!removed.isEmpty()) co_await removeAll(std::move(removed));
    co_await setAll(std::move(written));
  }
};

}  // namespace meridale
