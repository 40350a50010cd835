#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "packages/tamsel/errors.h"
#include "packages/vell_storage/storage_container.h"
#include "packages/vell_storage/stored_value.h"

namespace meridale {

/// A container of items of type T, each stored as one text under its stored key.
/// Its operations notify with stored keys, so an id that itself holds the delimiter reaches
/// the right listeners.
template <class T>
class SerializableStorageContainer : public StorageContainer {
 public:
  using IdFunction = std::function<QString(const T&)>;

  SerializableStorageContainer(QString name, std::shared_ptr<StorageBackend> backend,
                               IdFunction idFunction)
      : StorageContainer(std::move(name), std::move(backend)),
        m_idFunction(std::move(idFunction)) {}

  virtual QString serialize(const T& item) const = 0;
  /// Throws when the text does not hold an item.
  virtual T deserialize(const QString& text) const = 0;

  /// The id of `item`; throws std::invalid_argument when it is refused.
  QString getId(const T& item) const {
    QString id = m_idFunction(item);
    validateKey(id);
    return id;
  }

  /// Stores `item` under its own id.
  QCoro::Task<> add(T item) {
    const QString id = getId(item);
    co_await set(id, std::move(item));
  }

  /// Stores every item under its id; of two items with one id the later wins, in the earlier
  /// item's place.
  QCoro::Task<> addAll(std::vector<T> items) {
    OrderedMap<T> latest = byId(std::move(items));
    co_await setAll(std::move(latest));
  }

  /// Makes the container hold exactly `items`, stored as addAll stores them, with one batch of
  /// the backend: a backend that writes a batch at once never shows an empty or a half-replaced
  /// container. Then the key listeners of each removed and each stored item, and the global
  /// listeners once.
  QCoro::Task<> replaceAll(std::vector<T> items) {
    OrderedMap<T> latest = byId(std::move(items));
    OrderedMap<StoredValue> texts;
    QSet<QString> kept;
    for (const auto& [id, item] : latest) {
      const QString key = encodeKey(id);
      texts.emplace_back(key, serialize(item));  // ids are unique in `latest`
      kept.insert(key);
    }
    const auto alive = this->lifetime();
    const QStringList stored = co_await getEncodedKeys();
    QStringList removed;
    for (const QString& key : stored)
      if (!kept.contains(key)) removed.append(key);
    co_await backend().writeBatch(removed, texts);
    if (!alive) co_return;
    for (const QString& key : removed) notifyKeyListeners(key);
    for (const auto& entry : texts) notifyKeyListeners(entry.first);
    notifyListeners();
  }

  /// Stores `item` under `id`, then tells the listeners of its key and the global listeners.
  QCoro::Task<> set(QString id, T item) {
    const QString key = encodeKey(id);
    const auto alive = this->lifetime();
    co_await backend().setString(key, serialize(item));
    if (alive) notifyListeners(key);
  }

  /// Stores every item, all or nothing on a refused id: every id is checked before anything
  /// is written. Then the key listeners of each, in order, and the global listeners once.
  QCoro::Task<> setAll(OrderedMap<T> items) {
    for (const auto& entry : items) validateKey(entry.first);
    OrderedMap<StoredValue> texts;
    // Distinct ids have distinct keys: appended, not looked up among the earlier ones.
    for (const auto& [id, item] : items) texts.emplace_back(encodeKey(id), serialize(item));
    const auto alive = this->lifetime();
    const QStringList none;
    co_await backend().writeBatch(none, texts);
    if (!alive) co_return;
    for (const auto& entry : texts) notifyKeyListeners(entry.first);
    notifyListeners();
  }

  /// The item stored under `id`, or absent. Decoding failures reach the caller.
  QCoro::Task<std::optional<T>> get(QString id) {
    const QString key = encodeKey(id);
    const auto alive = this->lifetime();
    const bool contained = co_await backend().containsKey(key);
    if (!alive) throw BadStateError(kClosedMessage);
    if (!contained) co_return std::nullopt;
    const auto text = co_await backend().getString(key);
    if (!text) co_return std::nullopt;
    if (!alive) throw BadStateError(kClosedMessage);
    co_return deserialize(*text);
  }

  /// Every item by id, in the backend's order. An item that cannot be read is logged and left
  /// out, so one damaged entry does not hide the others.
  QCoro::Task<OrderedMap<T>> getAll() {
    const auto alive = this->lifetime();
    const QStringList keys = co_await getEncodedKeys();
    OrderedMap<T> items;
    if (keys.isEmpty()) co_return items;
    const OrderedMap<StoredValue> stored = co_await backend().getAll(keys);
    if (!alive) throw BadStateError(kClosedMessage);
    for (const auto& [key, value] : stored) {
      const QString id = decodeKey(key);
      try {
        // The backend's keys are unique: appended, not looked up among the earlier ones.
        items.emplace_back(id, deserialize(storedValueText(value)));
      } catch (const std::exception& error) {
        VellLogger::warning<logger_names::SerializableStorageContainer>(
            kSkippedItemMessage,
            {.data = nlohmann::ordered_json{{"container", name().toStdString()},
                                            {"id", id.toStdString()},
                                            {"error", error.what()}}});
      }
    }
    co_return items;
  }

  /// The items of getAll, in the same order.
  QCoro::Task<std::vector<T>> getValues() {
    const OrderedMap<T> items = co_await getAll();
    std::vector<T> values;
    values.reserve(items.size());
    for (const auto& entry : items) values.push_back(entry.second);
    co_return values;
  }

  QCoro::Task<bool> containsKey(QString id) {
    const QString key = encodeKey(id);
    co_return co_await backend().containsKey(key);
  }

  /// Removes the item of `id`, then tells its key listeners and the global listeners.
  QCoro::Task<> remove(QString id) {
    const QString key = encodeKey(id);
    const auto alive = this->lifetime();
    co_await backend().remove(key);
    if (alive) notifyListeners(key);
  }

  static constexpr const char* kSkippedItemMessage = "Skipped a stored item that cannot be read.";

 private:
  // The items by id in first-seen order; a later item of an id replaces the earlier one.
  OrderedMap<T> byId(std::vector<T> items) const {
    // Replaced by construction, never by assignment: records such as Entity have neither a
    // default value nor an assignment.
    std::vector<QString> ids;
    std::vector<std::optional<T>> latest;
    std::map<QString, std::size_t> slotOf;
    for (auto& item : items) {
      const QString id = getId(item);  // before the item is moved from
      if (const auto it = slotOf.find(id); it != slotOf.end()) {
        latest[it->second].emplace(std::move(item));
      } else {
        slotOf.emplace(id, ids.size());
        ids.push_back(id);
        latest.emplace_back(std::move(item));
      }
    }
    OrderedMap<T> result;
    for (std::size_t i = 0; i < ids.size(); ++i) result.emplace_back(ids[i], std::move(*latest[i]));
    return result;
  }

  IdFunction m_idFunction;
};

}  // namespace meridale
