/*
 * Serves the coroutine backend interface from a blocking preferences file store. No method here
 * suspends: each does its file work on the calling thread before its task completes, and an error
 * thrown by the store reaches the caller through the awaited task. The store is held by shared
 * pointer, so several backends can work on one instance.
 */
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"

#include <stdexcept>

namespace meridale {

SharedPreferencesBackend::SharedPreferencesBackend()
    : m_store(std::make_shared<PreferencesStore>()) {}

SharedPreferencesBackend::SharedPreferencesBackend(std::shared_ptr<PreferencesStore> store)
    : m_store(std::move(store)) {}

// Absent and mistyped differ: a missing or undecodable entry gives nullopt, while a value of
// another type throws. Nothing is converted, so 3.0 written by setDouble makes getInt throw.
template <class T>
std::optional<T> SharedPreferencesBackend::typed(const QString& key, const char* typeName) const {
  const auto value = m_store->value(key);
  if (!value) return std::nullopt;
  if (const T* typedValue = std::get_if<T>(&*value)) return *typedValue;
  throw std::runtime_error(
      QString("Preference %1 does not hold a %2").arg(key, typeName).toStdString());
}

QCoro::Task<> SharedPreferencesBackend::init() { co_return; }

QCoro::Task<QStringList> SharedPreferencesBackend::getKeys() { co_return m_store->keys(); }

QCoro::Task<std::optional<QString>> SharedPreferencesBackend::getString(QString key) {
  co_return typed<QString>(key, "text");
}

QCoro::Task<std::optional<qint64>> SharedPreferencesBackend::getInt(QString key) {
  co_return typed<qint64>(key, "integer");
}

QCoro::Task<std::optional<bool>> SharedPreferencesBackend::getBool(QString key) {
  co_return typed<bool>(key, "boolean");
}

QCoro::Task<> SharedPreferencesBackend::setString(QString key, QString value) {
  m_store->setValue(key, value);
  co_return;
}

QCoro::Task<> SharedPreferencesBackend::setInt(QString key, qint64 value) {
  // The argument's C++ type selects the variant alternative and with it the type tag in the file,
  // which typed() later matches exactly.
  m_store->setValue(key, value);
  co_return;
}

QCoro::Task<> SharedPreferencesBackend::setDouble(QString key, double value) {
  m_store->setValue(key, value);
  co_return;
}

QCoro::Task<> SharedPreferencesBackend::setBool(QString key, bool value) {
  m_store->setValue(key, value);
  co_return;
}

QCoro::Task<OrderedMap<StoredValue>> SharedPreferencesBackend::getAll(QStringList keys) {
  // An empty request returns without reading the file.
  if (keys.isEmpty()) co_return OrderedMap<StoredValue>{};
  co_return m_store->values(keys);
}

QCoro::Task<bool> SharedPreferencesBackend::containsKey(QString key) {
  co_return m_store->contains(key);
}

QCoro::Task<> SharedPreferencesBackend::remove(QString key) {
  m_store->remove(key);
  co_return;
}

// One replacement of the file for all the keys, instead of one per key.
QCoro::Task<> SharedPreferencesBackend::removeAll(QStringList keys) {
  if (!keys.isEmpty()) m_store->removeAll(keys);
  co_return;
}

QCoro::Task<> SharedPreferencesBackend::writeBatch(QStringList removed,
                                                   OrderedMap<StoredValue> written) {
  // Either list alone is enough to write. Removals run first, so a key in both lists ends up
  // stored with its new value.
  if (!removed.isEmpty() || !written.empty()) m_store->writeBatch(removed, written);
  co_return;
}

QCoro::Task<> SharedPreferencesBackend::clear() {
  // Also drops entries that getKeys leaves out because they cannot be decoded.
  m_store->clear();
  co_return;
}

}  // namespace meridale
