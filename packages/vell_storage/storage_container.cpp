/*
 * Maps item ids to prefixed backend keys and builds the whole-container operations on that
 * mapping. Listing, the emptiness test and clearing all fetch the backend's full key list and
 * filter it by prefix, so their cost grows with the whole store. Listeners are filed under the
 * encoded key, the same form the operations notify with.
 */
#include "packages/vell_storage/storage_container.h"

#include <stdexcept>

#include "packages/tamsel/errors.h"

namespace meridale {

namespace {

constexpr const char* kDelimiter = "___";
constexpr const char* kAllowedDelimiterPattern = "^[-_/,=+|*&^%$#@!]+$";

[[noreturn]] void refuse(const QString& message) {
  throw std::invalid_argument(message.toStdString());
}

}  // namespace

StorageContainer::StorageContainer(QString name, std::shared_ptr<StorageBackend> backend)
    : BaseStorage(std::move(backend)), m_name(std::move(name)), m_delimiter(kDelimiter) {
  validateDelimiter();
  validateName(m_name);
}

QString StorageContainer::encodeKey(const QString& id) const {
  validateKey(id);
  return m_name + m_delimiter + id;
}

// Cuts only the leading prefix: in container "a", "a___b___c" gives "b___c".
QString StorageContainer::decodeKey(const QString& key) const {
  return belongsToContainer(key) ? key.mid(m_name.size() + m_delimiter.size()) : key;
}

bool StorageContainer::belongsToContainer(const QString& key) const {
  // The delimiter must follow the name directly, so container "user" does not claim "users___1".
  return key.startsWith(m_name) && QStringView(key).mid(m_name.size()).startsWith(m_delimiter);
}

void StorageContainer::validateKey(const QString& id) { BaseStorage::validateKey(id); }

void StorageContainer::validateKeys(const QStringList& ids) {
  for (const auto& id : ids) validateKey(id);
}

void StorageContainer::validateName(const QString& name) {
  if (name.isEmpty()) refuse("Container name cannot be empty");
  if (name.trimmed().isEmpty()) refuse("Container name cannot be only whitespace");
  // Otherwise container "a" would also claim every key of a container named "a___b".
  if (name.contains(kDelimiter))
    refuse(QString("Container name cannot contain delimiter \"%1\": %2").arg(kDelimiter, name));
}

void StorageContainer::validateDelimiter() const {
  if (m_delimiter.trimmed().isEmpty()) refuse("Delimiter cannot be only whitespace");
  if (!allowedDelimiterRegex().match(m_delimiter).hasMatch())
    refuse(QString("Delimiter contains invalid characters: %1. Allowed characters are: - _ / , = + "
                   "| * & ^ % $ # @ !")
               .arg(m_delimiter));
}

const QRegularExpression& StorageContainer::allowedDelimiterRegex() {
  static const QRegularExpression regex(kAllowedDelimiterPattern);
  return regex;
}

QCoro::Task<QStringList> StorageContainer::getEncodedKeys() {
  const auto alive = lifetime();
  const QStringList keys = co_await backend().getKeys();
  // The filter below reads the container's name and delimiter, which are gone if it was destroyed
  // during the await.
  if (!alive) throw BadStateError(kClosedMessage);
  QStringList own;
  for (const auto& key : keys)
    if (belongsToContainer(key)) own.append(key);
  co_return own;
}

QCoro::Task<QStringList> StorageContainer::getDecodedKeys() {
  QStringList ids = co_await getEncodedKeys();
  for (auto& key : ids) key = decodeKey(key);
  co_return ids;
}

QCoro::Task<bool> StorageContainer::isNotEmpty() {
  const QStringList keys = co_await getEncodedKeys();
  co_return !keys.isEmpty();
}

QCoro::Task<> StorageContainer::clear() {
  const auto alive = lifetime();
  const QStringList keys = co_await getEncodedKeys();
  // getEncodedKeys throws when the container is gone, so backend() can still be reached here.
  co_await backend().removeAll(keys);
  if (!alive) co_return;
  for (const auto& key : keys) notifyKeyListeners(key);
  notifyListeners();
  // Dropped last, so that the listeners still hear of this clear.
  removeAllListeners();
}

// Takes an id or a stored key: in container "a", both "1" and "a___1" give "a___1".
QString StorageContainer::listenerKey(const QString& key) const {
  return belongsToContainer(key) ? key : encodeKey(key);
}

}  // namespace meridale
