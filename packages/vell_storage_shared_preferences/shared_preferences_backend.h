#pragma once

#include <memory>

#include "packages/vell_storage/storage_backend.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"

namespace meridale {

/// The backend over the application's preferences store: keys unchanged, no cache, each
/// call read from or written to the store at once. Reading a key as another type than the one
/// stored fails with std::runtime_error.
class SharedPreferencesBackend : public StorageBackend {
 public:
  /// Over this application's preferences store; throws std::runtime_error when the store is
  /// not available.
  SharedPreferencesBackend();
  explicit SharedPreferencesBackend(std::shared_ptr<PreferencesStore> store);

  QString typeName() const override { return "SharedPreferencesBackend"; }

  QCoro::Task<> init() override;
  QCoro::Task<QStringList> getKeys() override;
  QCoro::Task<std::optional<QString>> getString(QString key) override;
  QCoro::Task<std::optional<qint64>> getInt(QString key) override;
  QCoro::Task<std::optional<bool>> getBool(QString key) override;
  QCoro::Task<> setString(QString key, QString value) override;
  QCoro::Task<> setInt(QString key, qint64 value) override;
  QCoro::Task<> setDouble(QString key, double value) override;
  QCoro::Task<> setBool(QString key, bool value) override;
  QCoro::Task<OrderedMap<StoredValue>> getAll(QStringList keys) override;
  QCoro::Task<bool> containsKey(QString key) override;
  QCoro::Task<> remove(QString key) override;
  QCoro::Task<> removeAll(QStringList keys) override;
  /// Removes every key of the preferences store, also those written there by other code.
  QCoro::Task<> clear() override;
  /// One replacement of the file for the whole batch.
  QCoro::Task<> writeBatch(QStringList removed, OrderedMap<StoredValue> written) override;

 private:
  template <class T>
  std::optional<T> typed(const QString& key, const char* typeName) const;

  std::shared_ptr<PreferencesStore> m_store;
};

}  // namespace meridale
