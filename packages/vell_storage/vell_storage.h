#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "packages/tamsel/errors.h"
#include "packages/vell_storage/base_storage.h"
#include "packages/vell_storage/generic_storage_operations_mixin.h"
#include "packages/vell_storage/json_item_holder.h"
#include "packages/vell_storage/json_storage_container.h"

namespace meridale {

/// The typed key-value store of one worker (thread), over one backend. Every read and write
/// checks its key first; every write tells the key's listeners, then the global listeners,
/// before its task completes. Keys are stored unchanged.
class VellStorage : public BaseStorage, public GenericStorageOperationsMixin<VellStorage> {
 public:
  /// Makes this thread's store over `backend` after awaiting its start-up, or returns the
  /// existing store when its backend has the same type (the given backend is then dropped
  /// unused). Throws BadStateError when the existing store has a backend of another type.
  static QCoro::Task<VellStorage*> init(std::unique_ptr<StorageBackend> backend);

  /// This thread's store; throws BadStateError before init.
  static VellStorage& instance();

  /// Drops this thread's store with its registries and listeners, so init can run again.
  static void close();

  using GenericStorageOperationsMixin<VellStorage>::isNotEmpty;

  QCoro::Task<std::optional<QString>> getString(QString key);
  QCoro::Task<std::optional<qint64>> getInt(QString key);
  QCoro::Task<std::optional<bool>> getBool(QString key);

  QCoro::Task<> setString(QString key, QString value);
  QCoro::Task<> setInt(QString key, qint64 value);
  QCoro::Task<> setDouble(QString key, double value);
  QCoro::Task<> setBool(QString key, bool value);

  QCoro::Task<> remove(QString key);

  /// Every key of the backend.
  QCoro::Task<QStringList> getKeys();

  /// The JSON container of `name`, made on first use and reused after (the functions passed
  /// later are ignored). Throws std::invalid_argument for a refused name and BadStateError
  /// when the name is taken by a container of another item type.
  template <class T>
  QCoro::Task<JsonStorageContainer<T>*> jsonContainer(
      QString name, typename JsonStorageContainer<T>::FromJson fromJson,
      typename JsonStorageContainer<T>::IdFunction idFunction,
      typename JsonStorageContainer<T>::ToJson toJson) {
    const auto it = m_containers.find(name);
    if (it != m_containers.end()) {
      if (auto* container = dynamic_cast<JsonStorageContainer<T>*>(it->second.get()))
        co_return container;
      throw BadStateError(QString("Container with name %1 already exists with different type: %2.")
                              .arg(name, it->second->typeName())
                              .toStdString());
    }
    auto container = std::make_unique<JsonStorageContainer<T>>(
        name, sharedBackend(), std::move(fromJson), std::move(idFunction), std::move(toJson));
    auto* made = container.get();
    m_containers.emplace(name, std::move(container));
    co_return made;
  }

  /// The JSON item holder of `key`, made on first use and reused after. Throws
  /// std::invalid_argument for a refused key or one taken by a holder of another type.
  template <class T>
  JsonItemHolder<T>& jsonItemHolder(const QString& key,
                                    typename JsonItemHolder<T>::FromJson fromJson,
                                    typename JsonItemHolder<T>::ToJson toJson) {
    validateKey(key);
    const auto it = m_holders.find(key);
    if (it != m_holders.end()) {
      if (auto* holder = dynamic_cast<JsonItemHolder<T>*>(it->second.get())) return *holder;
      throw std::invalid_argument(
          QString("An ItemHolder with key \"%1\" already exists with a different type: %2.")
              .arg(key, it->second->typeName())
              .toStdString());
    }
    auto holder =
        std::make_unique<JsonItemHolder<T>>(*this, key, std::move(fromJson), std::move(toJson));
    auto& made = *holder;
    m_holders.emplace(key, std::move(holder));
    return made;
  }

  /// Clears every registered container (they lose their listeners), then removes every key of
  /// the backend, tells the key listeners of each key that was stored, in order, and the
  /// global listeners once. Registries and the store's own listeners stay.
  QCoro::Task<> clear();

  /// Marks `key` as a device-level key that `clearUserData` keeps. Registered by the key's
  /// owner; the marks stay until `close`.
  void keepOnSignOut(const QString& key);
  /// Marks every key that starts with `prefix` as device-level.
  void keepOnSignOutPrefix(const QString& prefix);
  /// Whether `clearUserData` keeps `key`.
  bool isKeptOnSignOut(const QString& key) const;

  /// The sign-out's clearing: every registered container and every key except the device-level
  /// ones; tells the key listeners of each removed key, in order, and the global listeners once.
  QCoro::Task<> clearUserData();

 private:
  explicit VellStorage(std::shared_ptr<StorageBackend> backend);

  std::map<QString, std::unique_ptr<StorageContainer>> m_containers;
  std::map<QString, std::unique_ptr<ItemHolderBase>> m_holders;
  QStringList m_keptKeys;
  QStringList m_keptPrefixes;
};

}  // namespace meridale
