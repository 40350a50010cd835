#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "packages/vell_storage/stream_subscription.h"

namespace meridale {

/// A broadcast stream that holds its latest value: a new subscriber first receives the latest
/// value (when one was ever emitted), then every later one. Delivery is queued on the event
/// loop of the thread that made the stream. Counts its subscribers, with hooks for the first
/// and the last.
template <class V>
class ManagedStream {
 public:
  using OnData = std::function<void(const V&)>;

  virtual ~ManagedStream() {
    if (m_core) m_core->owner = nullptr;
  }

  /// Subscribes `onData`; the subscription ends when the returned object is cancelled or
  /// destroyed.
  StreamSubscription listen(OnData onData) {
    Core& core = this->core();
    if (core.listenerCount == 0) onFirstListener();
    ++core.listenerCount;
    onListen();
    const int id = core.nextId++;
    core.subscribers.push_back({id, std::move(onData)});
    if (core.latest) deliver(id, *core.latest);
    return StreamSubscription([weak = std::weak_ptr<Core>(m_core), id] {
      const auto core = weak.lock();
      if (!core) return;
      std::erase_if(core->subscribers, [id](const Subscriber& s) { return s.id == id; });
      if (--core->listenerCount == 0 && core->owner) core->owner->onNoListeners();
    });
  }

  /// Makes `value` the latest value and delivers it to every current subscriber.
  void emitValue(V value) {
    Core& core = this->core();
    // Constructed in place: records with ordered maps cannot be copy-assigned.
    core.latest.emplace(value);
    for (const auto& subscriber : core.subscribers) deliver(subscriber.id, value);
  }

  /// Whether a value was ever emitted.
  bool hasValue() const { return m_core && m_core->latest.has_value(); }

  int listenerCount() const { return m_core ? m_core->listenerCount : 0; }

 protected:
  virtual void onFirstListener() {}
  virtual void onNoListeners() {}
  /// Runs on every new subscription, before the subscriber is added.
  virtual void onListen() {}

 private:
  struct Subscriber {
    int id;
    OnData onData;
  };
  struct Core {
    ManagedStream* owner = nullptr;
    QObject context;
    std::optional<V> latest;
    std::vector<Subscriber> subscribers;
    int nextId = 0;
    int listenerCount = 0;
  };

  // Made on first use, in the thread that uses it, so delivery runs on that thread's loop.
  Core& core() {
    if (!m_core) {
      m_core = std::make_shared<Core>();
      m_core->owner = this;
    }
    return *m_core;
  }

  // The subscriber is looked up again at delivery time, so a cancelled one receives nothing.
  void deliver(int id, V value) {
    QMetaObject::invokeMethod(
        &m_core->context,
        [weak = std::weak_ptr<Core>(m_core), id, value = std::move(value)] {
          const auto core = weak.lock();
          if (!core) return;
          for (const auto& subscriber : core->subscribers) {
            if (subscriber.id != id) continue;
            const OnData onData = subscriber.onData;
            onData(value);
            return;
          }
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<Core> m_core;
};

}  // namespace meridale
