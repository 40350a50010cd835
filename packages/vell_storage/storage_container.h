#pragma once

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/base_storage.h"

namespace meridale {

namespace logger_names {
// Containers log under "SerializableStorageContainer", whatever their item type.
class SerializableStorageContainer;
}  // namespace logger_names

/// A named key space in a backend: the item with id I is stored under "<name>___<I>".
/// The container has listeners of its own, separate from the store's, filed by stored key.
class StorageContainer : public BaseStorage {
 public:
  /// Throws std::invalid_argument when the delimiter or the name is refused.
  StorageContainer(QString name, std::shared_ptr<StorageBackend> backend);

  const QString& name() const { return m_name; }
  const QString& delimiter() const { return m_delimiter; }

  /// The container's type name, quoted when a name is asked for with another type.
  virtual QString typeName() const = 0;

  /// The stored key of `id`; throws std::invalid_argument for a refused id.
  QString encodeKey(const QString& id) const;
  /// The id in `key`, or `key` itself when it does not belong to the container.
  QString decodeKey(const QString& key) const;
  /// Whether `key` starts with the name and the delimiter.
  bool belongsToContainer(const QString& key) const;

  /// Ids follow the store's key rule; they may contain the delimiter, since the id is
  /// everything after the prefix.
  static void validateKey(const QString& id);
  static void validateKeys(const QStringList& ids);
  /// Throws std::invalid_argument for an empty or blank name or one holding the delimiter.
  static void validateName(const QString& name);
  void validateDelimiter() const;
  static const QRegularExpression& allowedDelimiterRegex();

  /// The backend keys that belong to the container, in the backend's order.
  QCoro::Task<QStringList> getEncodedKeys();
  /// The ids of the container's items.
  QCoro::Task<QStringList> getDecodedKeys();

  /// Whether the container holds at least one item.
  QCoro::Task<bool> isNotEmpty();

  /// Removes every item, tells the key listeners of each and the global listeners once, then
  /// drops every listener of the container.
  QCoro::Task<> clear();

 protected:
  QString listenerKey(const QString& key) const override;

 private:
  const QString m_name;
  const QString m_delimiter;
};

}  // namespace meridale
