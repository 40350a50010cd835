/*
 * Carries events from a host's sink to the listeners of a channel. The sink passes each event on
 * with the generation it was made for; the channel delivers at once on its own thread, queues from
 * another one, and drops the event if the generation has moved on. The first listener starts the
 * handler with a new sink and the last one to leave stops it.
 */
#include "packages/channels/event_channel.h"

#include <QThread>
#include <vector>

namespace meridale {

EventSink::EventSink(EventChannel* channel, quint64 generation)
    : m_channel(channel), m_generation(generation) {}

void EventSink::success(const QVariant& event) const {
  if (!m_channel) return;
  // The delivery captures its own guarded pointer, because the sink may be gone when a queued call
  // runs.
  QPointer<EventChannel> channel = m_channel;
  m_channel->post(m_generation, [channel, event] {
    if (channel) channel->dispatchEvent(event);
  });
}

void EventSink::error(const ChannelError& error) const {
  if (!m_channel) return;
  QPointer<EventChannel> channel = m_channel;
  m_channel->post(m_generation, [channel, error] {
    if (channel) channel->dispatchError(error);
  });
}

EventSubscription::EventSubscription(EventChannel* channel, quint64 id)
    : m_channel(channel), m_id(id) {}

// Id 0 stands for no registration, as real ids start at 1. Emptying the source keeps its
// destructor from removing the listener that moved here.
EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : m_channel(std::move(other.m_channel)), m_id(std::exchange(other.m_id, 0)) {
  other.m_channel.clear();
}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
  if (this != &other) {
    cancel();
    m_channel = std::move(other.m_channel);
    other.m_channel.clear();
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

EventSubscription::~EventSubscription() { cancel(); }

void EventSubscription::cancel() {
  if (m_channel && m_id != 0) m_channel->remove(m_id);
  m_channel.clear();
  m_id = 0;
}

bool EventSubscription::active() const { return m_channel && m_channel->contains(m_id); }

EventChannel::EventChannel(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {}

EventChannel::~EventChannel() {
  if (!m_listeners.empty()) stopHandler();
}

void EventChannel::setStreamHandler(StreamHandler* handler) {
  if (handler == m_handler) return;
  const bool listening = !m_listeners.empty();
  // The old handler must be stopped before the swap, as stopHandler and startHandler both act on
  // m_handler.
  if (listening) stopHandler();
  m_handler = handler;
  if (listening) startHandler();
}

EventSubscription EventChannel::listen(EventCallback onEvent, ErrorCallback onError) {
  const quint64 id = m_nextId++;
  m_listeners.emplace(id, Listener{std::move(onEvent), std::move(onError)});
  // The listener is stored first, so an event sent from inside onListen on the channel's thread
  // already reaches it.
  if (m_listeners.size() == 1) startHandler();
  return EventSubscription(this, id);
}

void EventChannel::remove(quint64 id) {
  if (m_listeners.erase(id) != 0 && m_listeners.empty()) stopHandler();
}

void EventChannel::startHandler() {
  // The first listen gets generation 1, its end moves to 2 and the next listen gets 3, so a sink
  // kept from the first no longer matches.
  ++m_generation;
  if (m_handler) m_handler->onListen(QVariant(), EventSink(this, m_generation));
}

void EventChannel::stopHandler() {
  // Kills the sink of the listen that ends here.
  ++m_generation;
  if (m_handler) m_handler->onCancel(QVariant());
}

void EventChannel::post(quint64 generation, std::function<void()> deliver) {
  if (QThread::currentThread() == thread()) {
    if (generation == m_generation) deliver();
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, generation, deliver = std::move(deliver)] {
        // Checked again on arrival, since the listen may have ended while the call was queued.
        if (generation == m_generation) deliver();
      },
      Qt::QueuedConnection);
}

void EventChannel::dispatchEvent(const QVariant& event) {
  // A listener may add or cancel listeners: walk a snapshot, skipping the ones cancelled since.
  std::vector<std::pair<quint64, EventCallback>> snapshot;
  // The callbacks are copied too, so a listener that cancels itself does not destroy the function
  // being run. One added during the walk first hears the next event.
  for (const auto& [id, listener] : m_listeners) snapshot.emplace_back(id, listener.onEvent);
  for (const auto& [id, onEvent] : snapshot) {
    if (contains(id) && onEvent) onEvent(event);
  }
}

void EventChannel::dispatchError(const ChannelError& error) {
  std::vector<std::pair<quint64, ErrorCallback>> snapshot;
  for (const auto& [id, listener] : m_listeners) snapshot.emplace_back(id, listener.onError);
  for (const auto& [id, onError] : snapshot) {
    if (contains(id) && onError) onError(error);
  }
}

}  // namespace meridale
