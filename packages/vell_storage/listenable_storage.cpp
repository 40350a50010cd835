/*
 * Keeps change callbacks in one storage-wide list and one list per key. A notification calls them
 * synchronously, in the order added. Adding, removing and notifying by key all go through
 * listenerKey, so they meet at the same entry.
 */
#include "packages/vell_storage/listenable_storage.h"

#include <algorithm>

namespace meridale {

namespace {

void addOnce(std::vector<StorageCallback>& set, const StorageCallback& callback) {
  if (std::find(set.begin(), set.end(), callback) == set.end()) set.push_back(callback);
}

}  // namespace

StorageCallback makeStorageCallback(std::function<void()> function) {
  // Callbacks are compared by pointer, so removal needs the very object that was added, not
  // another made from the same function.
  return std::make_shared<const std::function<void()>>(std::move(function));
}

void ListenableStorage::addListener(const StorageCallback& callback) {
  addOnce(m_listeners, callback);
}

void ListenableStorage::removeListener(const StorageCallback& callback) {
  std::erase(m_listeners, callback);
}

void ListenableStorage::addKeyListener(const QString& key, const StorageCallback& callback) {
  addOnce(m_keyListeners[listenerKey(key)], callback);
}

void ListenableStorage::removeKeyListener(const QString& key, const StorageCallback& callback) {
  const auto it = m_keyListeners.find(listenerKey(key));
  if (it == m_keyListeners.end()) return;
  std::erase(it->second, callback);
  if (it->second.empty()) m_keyListeners.erase(it);
}

void ListenableStorage::notifyKeyListeners(const QString& key) {
  const auto it = m_keyListeners.find(listenerKey(key));
  if (it != m_keyListeners.end()) callAll(it->second);
}

void ListenableStorage::notifyListeners(const std::optional<QString>& key) {
  if (key) notifyKeyListeners(*key);
  // Without a key, only the storage-wide listeners are called.
  callAll(m_listeners);
}

void ListenableStorage::removeAllListeners() {
  m_listeners.clear();
  m_keyListeners.clear();
}

// Takes a copy, so a callback that adds or removes listeners does not disturb this round.
void ListenableStorage::callAll(std::vector<StorageCallback> callbacks) {
  // The copy shares ownership, so a callback removed during the round stays alive and is still
  // called.
  for (const auto& callback : callbacks) {
    try {
      (*callback)();
    } catch (...) {
      // A failing listener must not keep the others from hearing of the change.
    }
  }
}

}  // namespace meridale
