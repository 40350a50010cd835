#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "packages/vell_storage/storage_backend.h"

namespace meridale::test {

/// A backend in memory that counts its calls, can delay its text reads and can fail on
/// demand, so tests see exactly what a storage asks of its backend.
class MemoryBackend : public StorageBackend {
 public:
  QString typeName() const override { return "MemoryBackend"; }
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
  QCoro::Task<> clear() override;

  /// Every call made, as "name" or "name:key".
  std::vector<QString> calls;
  OrderedMap<StoredValue> values;
  /// How often init ran; shared so a test can read it after the backend is gone.
  std::shared_ptr<int> initCount = std::make_shared<int>(0);
  /// Every call fails while this is set.
  bool failing = false;
  /// getString waits this long before it answers.
  std::chrono::milliseconds readDelay{0};

 private:
  void record(const QString& call);
  void put(const QString& key, StoredValue value);
};

/// A second backend type, for the init type check.
class OtherMemoryBackend : public MemoryBackend {
 public:
  QString typeName() const override { return "OtherMemoryBackend"; }
};

}  // namespace meridale::test
