/*
 * Holds one store per thread and passes reads and writes on to its backend. init must run first on
 * a thread; instance then returns the store until close destroys it. A write validates the key,
 * awaits the backend and only then notifies listeners, so a failed write is silent. The clearing
 * operations empty the open containers first, then the remaining keys, and tell key listeners
 * before global ones.
 */
#include "packages/vell_storage/vell_storage.h"

#include <algorithm>
#include <vector>

namespace meridale {

namespace {

constexpr const char* kNotInitializedMessage =
    "VellStorage not initialized. Call VellStorage.init() first.";

// One store per worker thread; workers share the backing store, never the store object.
thread_local std::unique_ptr<VellStorage> tStore;

}  // namespace

VellStorage::VellStorage(std::shared_ptr<StorageBackend> backend)
    : BaseStorage(std::move(backend)) {}

QCoro::Task<VellStorage*> VellStorage::init(std::unique_ptr<StorageBackend> backend) {
  // With a store in place, the new backend is dropped without being started; a matching typeName
  // is enough to get the existing store back.
  if (tStore) {
    if (tStore->backend().typeName() == backend->typeName()) co_return tStore.get();
    throw BadStateError(QString("VellStorage already initialized with different backend type: "
                                "%1. Call VellStorage.close() before reinitializing with a "
                                "different backend.")
                            .arg(backend->typeName())
                            .toStdString());
  }
  std::shared_ptr<StorageBackend> shared(std::move(backend));
  // A backend start that throws leaves tStore empty, so init can be called again.
  co_await shared->init();
  // Another init may have finished while this one awaited the backend.
  if (!tStore) tStore.reset(new VellStorage(std::move(shared)));
  co_return tStore.get();
}

VellStorage& VellStorage::instance() {
  if (!tStore) throw BadStateError(kNotInitializedMessage);
  return *tStore;
}

// Affects the calling thread only, and pointers obtained from init or instance dangle afterwards.
void VellStorage::close() { tStore.reset(); }

QCoro::Task<std::optional<QString>> VellStorage::getString(QString key) {
  validateKey(key);
  co_return co_await backend().getString(key);
}

QCoro::Task<std::optional<qint64>> VellStorage::getInt(QString key) {
  validateKey(key);
  co_return co_await backend().getInt(key);
}

QCoro::Task<std::optional<bool>> VellStorage::getBool(QString key) {
  validateKey(key);
  co_return co_await backend().getBool(key);
}

QCoro::Task<> VellStorage::setString(QString key, QString value) {
  validateKey(key);
  // Taken before the await, because close may destroy this store while the backend works; its
  // listeners may then no longer be touched.
  const auto alive = lifetime();
  co_await backend().setString(key, value);
  if (alive) notifyListeners(key);
}

QCoro::Task<> VellStorage::setInt(QString key, qint64 value) {
  validateKey(key);
  const auto alive = lifetime();
  co_await backend().setInt(key, value);
  if (alive) notifyListeners(key);
}

QCoro::Task<> VellStorage::setDouble(QString key, double value) {
  validateKey(key);
  const auto alive = lifetime();
  co_await backend().setDouble(key, value);
  if (alive) notifyListeners(key);
}

QCoro::Task<> VellStorage::setBool(QString key, bool value) {
  validateKey(key);
  const auto alive = lifetime();
  co_await backend().setBool(key, value);
  if (alive) notifyListeners(key);
}

QCoro::Task<> VellStorage::remove(QString key) {
  validateKey(key);
  const auto alive = lifetime();
  co_await backend().remove(key);
  if (alive) notifyListeners(key);
}

QCoro::Task<QStringList> VellStorage::getKeys() { co_return co_await backend().getKeys(); }

QCoro::Task<> VellStorage::clear() {
  const auto alive = lifetime();
  // Started together, then awaited together.
  std::vector<QCoro::Task<>> clears;
  for (auto& entry : m_containers) clears.push_back(entry.second->clear());
  for (auto& clearing : clears) co_await clearing;
  if (!alive) co_return;

  // Listed before the wipe, since the names are needed afterwards to notify key listeners.
  const QStringList keys = co_await backend().getKeys();
  if (!alive) co_return;
  co_await backend().clear();
  if (!alive) co_return;
  for (const auto& key : keys) notifyKeyListeners(key);
  notifyListeners();
}

void VellStorage::keepOnSignOut(const QString& key) {
  validateKey(key);
  if (!m_keptKeys.contains(key)) m_keptKeys.append(key);
}

void VellStorage::keepOnSignOutPrefix(const QString& prefix) {
  // The key check also rules out an empty prefix, which would match every key and keep everything.
  validateKey(prefix);
  if (!m_keptPrefixes.contains(prefix)) m_keptPrefixes.append(prefix);
}

bool VellStorage::isKeptOnSignOut(const QString& key) const {
  if (m_keptKeys.contains(key)) return true;
  return std::any_of(m_keptPrefixes.begin(), m_keptPrefixes.end(),
                     [&key](const QString& prefix) { return key.startsWith(prefix); });
}

QCoro::Task<> VellStorage::clearUserData() {
  const auto alive = lifetime();
  std::vector<QCoro::Task<>> clears;
  // Containers are emptied in full, without asking isKeptOnSignOut, so a kept prefix does not
  // protect their items.
  for (auto& entry : m_containers) clears.push_back(entry.second->clear());
  for (auto& clearing : clears) co_await clearing;
  if (!alive) co_return;

  QStringList doomed;
  for (const QString& key : co_await backend().getKeys())
    if (!isKeptOnSignOut(key)) doomed.append(key);
  if (!alive) co_return;
  // Removes by name instead of clearing, so kept keys and keys added since the listing survive.
  co_await backend().removeAll(doomed);
  if (!alive) co_return;
  for (const auto& key : doomed) notifyKeyListeners(key);
  notifyListeners();
}

}  // namespace meridale
