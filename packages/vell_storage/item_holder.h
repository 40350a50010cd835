#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "packages/vell_storage/base_storage.h"
#include "packages/vell_storage/managed_stream.h"

namespace meridale {

/// What the store's registry of holders keeps, whatever the value type.
class ItemHolderBase {
 public:
  virtual ~ItemHolderBase() = default;
  /// The holder's type name, quoted when a key is asked for with another type.
  virtual QString typeName() const = 0;
};

/// One stored value under one key, read and written straight through the store's backend and
/// observable as a stream: while it has subscribers, every change of its key notified through
/// the store makes it read again and emit what it read (absent included).
template <class T>
class ItemHolder : public ItemHolderBase, public ManagedStream<std::optional<T>> {
 public:
  ItemHolder(BaseStorage& store, QString key)
      : m_store(store),
        m_key(std::move(key)),
        m_parentListener(makeStorageCallback([this] { fetchAndEmit(); })) {}

  ~ItemHolder() override {
    if (this->listenerCount() > 0) m_store.removeKeyListener(m_key, m_parentListener);
  }

  const QString& key() const { return m_key; }

  /// The stored value, or absent. Read and decoding failures reach the caller.
  QCoro::Task<std::optional<T>> get() { return getter(); }

  /// Writes the value, then notifies the store's listeners of the key.
  QCoro::Task<> set(T value) {
    const auto alive = lifetime();
    // Started apart from its co_await: GCC 12 destroys a by-value argument of a coroutine
    // called inside the co_await expression twice.
    auto writing = setter(std::move(value));
    co_await std::move(writing);
    if (alive) m_store.notifyListeners(m_key);
  }

  /// Removes the key, then notifies the store's listeners of the key.
  QCoro::Task<> remove() {
    const auto alive = lifetime();
    co_await m_store.backend().remove(m_key);
    if (alive) m_store.notifyListeners(m_key);
  }

  /// Whether the backend holds the key.
  QCoro::Task<bool> exists() { return m_store.backend().containsKey(m_key); }

 protected:
  virtual QCoro::Task<std::optional<T>> getter() = 0;
  virtual QCoro::Task<> setter(T value) = 0;

  BaseStorage& store() const { return m_store; }

  /// Null once the holder is destroyed (the store destroys its holders on close). A coroutine
  /// takes it before a co_await and tests it after.
  QPointer<QObject> lifetime() { return &m_lifetime; }

  void onFirstListener() override { m_store.addKeyListener(m_key, m_parentListener); }
  void onNoListeners() override { m_store.removeKeyListener(m_key, m_parentListener); }
  void onListen() override { fetchAndEmit(); }

 private:
  // One read at a time. A change that arrives during a read is not lost: the read is made
  // again once the running one ends, so the stream ends on what is stored now.
  void fetchAndEmit() {
    if (m_fetching) {
      m_changedWhileFetching = true;
      return;
    }
    m_fetching = true;
    fetchUntilSettled();  // runs on by itself; it clears m_fetching when done
  }

  QCoro::Task<> fetchUntilSettled() {
    const auto alive = lifetime();
    do {
      m_changedWhileFetching = false;
      try {
        auto value = co_await get();
        if (!alive) co_return;
        this->emitValue(std::move(value));
      } catch (...) {
        if (!alive) co_return;
        // A failed read reaches no subscriber; the stream keeps its last value.
        if (!this->hasValue()) this->emitValue(std::nullopt);
      }
    } while (m_changedWhileFetching);
    m_fetching = false;
  }

  BaseStorage& m_store;
  const QString m_key;
  const StorageCallback m_parentListener;
  bool m_fetching = false;
  bool m_changedWhileFetching = false;
  QObject m_lifetime;
};

}  // namespace meridale
