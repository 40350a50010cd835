/*
 * Keeps key-value pairs in a map in memory, for storages that need a backend without a disk. Each
 * operation first passes through record, which logs it and may throw, and only then touches
 * values, so a failed call shows up in calls but changes nothing. Since calls and values are
 * public, a test can inspect or prepare them directly. A text read with a delay set is the one
 * operation that suspends.
 */
#include "packages/vell_storage/tests/memory_backend.h"

#include <QCoro/QCoroTimer>
#include <stdexcept>

namespace meridale::test {

void MemoryBackend::record(const QString& call) {
  calls.push_back(call);
  if (failing) throw std::runtime_error("backend failure");
}

void MemoryBackend::put(const QString& key, StoredValue value) { values[key] = std::move(value); }

QCoro::Task<> MemoryBackend::init() {
  record("init");
  // Runs after record, so an init that fails is not counted.
  ++*initCount;
  co_return;
}

QCoro::Task<QStringList> MemoryBackend::getKeys() {
  record("getKeys");
  QStringList keys;
  for (const auto& entry : values) keys.append(entry.first);
  co_return keys;
}

QCoro::Task<std::optional<QString>> MemoryBackend::getString(QString key) {
  record("getString:" + key);
  // The lookup comes after the wait, so the read sees writes made during the delay.
  if (readDelay.count() > 0) co_await QCoro::sleepFor(readDelay);
  const auto it = values.find(key);
  if (it == values.end()) co_return std::nullopt;
  co_return storedValueText(it->second);
}

QCoro::Task<std::optional<qint64>> MemoryBackend::getInt(QString key) {
  record("getInt:" + key);
  const auto it = values.find(key);
  if (it == values.end()) co_return std::nullopt;
  // std::get throws std::bad_variant_access if the key holds another type, so a mismatch is an
  // error and not an absent value.
  co_return std::get<qint64>(it->second);
}

QCoro::Task<std::optional<bool>> MemoryBackend::getBool(QString key) {
  record("getBool:" + key);
  const auto it = values.find(key);
  if (it == values.end()) co_return std::nullopt;
  co_return std::get<bool>(it->second);
}

QCoro::Task<> MemoryBackend::setString(QString key, QString value) {
  record("setString:" + key);
  put(key, value);
  co_return;
}

QCoro::Task<> MemoryBackend::setInt(QString key, qint64 value) {
  record("setInt:" + key);
  put(key, value);
  co_return;
}

QCoro::Task<> MemoryBackend::setDouble(QString key, double value) {
  record("setDouble:" + key);
  put(key, value);
  co_return;
}

QCoro::Task<> MemoryBackend::setBool(QString key, bool value) {
  record("setBool:" + key);
  put(key, value);
  co_return;
}

QCoro::Task<OrderedMap<StoredValue>> MemoryBackend::getAll(QStringList keys) {
  record("getAll");
  OrderedMap<StoredValue> found;
  // Walking values instead of keys keeps the backend's own order, skips absent keys and gives a
  // repeated key one entry.
  for (const auto& [key, value] : values)
    if (keys.contains(key)) found[key] = value;
  co_return found;
}

QCoro::Task<bool> MemoryBackend::containsKey(QString key) {
  record("containsKey:" + key);
  co_return values.find(key) != values.end();
}

QCoro::Task<> MemoryBackend::remove(QString key) {
  record("remove:" + key);
  values.erase(key);
  co_return;
}

QCoro::Task<> MemoryBackend::removeAll(QStringList keys) {
  record("removeAll");
  for (const auto& key : keys) values.erase(key);
  co_return;
}

QCoro::Task<> MemoryBackend::clear() {
  record("clear");
  values.clear();
  co_return;
}

}  // namespace meridale::test
