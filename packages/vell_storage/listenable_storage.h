#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace meridale {

/// A change callback. Listeners are told apart by this pointer, so the same callback can be
/// added and removed again.
using StorageCallback = std::shared_ptr<const std::function<void()>>;

/// Wraps a function as a callback that can be added to and removed from a storage.
StorageCallback makeStorageCallback(std::function<void()> function);

/// Global listeners (every change) and key listeners (one key), each in insertion order.
class ListenableStorage {
 public:
  virtual ~ListenableStorage() = default;

  /// Adds a callback made on every change; a callback already present is not added twice.
  void addListener(const StorageCallback& callback);
  void removeListener(const StorageCallback& callback);

  /// Adds a callback made when `key` changes; a callback already present is not added twice.
  void addKeyListener(const QString& key, const StorageCallback& callback);
  /// Removes the callback; the key's entry goes away with its last callback.
  void removeKeyListener(const QString& key, const StorageCallback& callback);

  /// Calls the listeners of `key` only.
  void notifyKeyListeners(const QString& key);
  /// Calls the listeners of `key` (when given), then every global listener.
  /// A callback that throws is skipped over; the others still run.
  void notifyListeners(const std::optional<QString>& key = std::nullopt);

  /// Drops every global and key listener.
  void removeAllListeners();

  /// What a BadStateError says when an operation that still needs its storage after awaiting
  /// the backend finds it destroyed (writes then skip their notifications instead).
  static constexpr const char* kClosedMessage = "Storage closed while an operation was pending";

 protected:
  /// Null once the storage is destroyed. A coroutine takes it before a co_await and tests it
  /// after, since closing the store may destroy the storage meanwhile.
  QPointer<QObject> lifetime() { return &m_lifetime; }

  /// The key under which listeners of `key` are filed; containers map ids to stored keys.
  virtual QString listenerKey(const QString& key) const { return key; }

 private:
  static void callAll(std::vector<StorageCallback> callbacks);

  std::vector<StorageCallback> m_listeners;
  std::map<QString, std::vector<StorageCallback>> m_keyListeners;
  QObject m_lifetime;
};

}  // namespace meridale
