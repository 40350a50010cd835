#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>

#include "meridale_export.h"
#include "packages/channels/channel_error.h"

namespace meridale {

class EventChannel;

/// The host's end of a listened event channel. A sink stops delivering once the listen it was
/// handed for is cancelled. It may be used from any thread: events reach the listeners on the
/// channel's thread, in the order sent. It must not outlive its channel.
class MERIDALE_EXPORT EventSink {
 public:
  /// Sends one event (a null QVariant for an event without payload).
  void success(const QVariant& event) const;
  /// Sends one error event.
  void error(const ChannelError& error) const;

 private:
  friend class EventChannel;
  EventSink(EventChannel* channel, quint64 generation);

  QPointer<EventChannel> m_channel;
  quint64 m_generation;
};

/// What the host registers on an event channel: told when the first listener arrives and when
/// the last one leaves.
class MERIDALE_EXPORT StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  /// The application side started listening; `sink` replaces any earlier sink.
  virtual void onListen(const QVariant& arguments, EventSink sink) = 0;
  /// The last listener left; the sink of the listen is dead from now on.
  virtual void onCancel(const QVariant& arguments) = 0;
};

/// One listener's registration on an event channel; cancelling (or destroying) it removes the
/// listener. Move-only.
class MERIDALE_EXPORT EventSubscription {
 public:
  EventSubscription() = default;
  EventSubscription(EventSubscription&& other) noexcept;
  EventSubscription& operator=(EventSubscription&& other) noexcept;
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;
  ~EventSubscription();

  /// Removes the listener; does nothing when already cancelled.
  void cancel();
  /// Whether the listener is still registered.
  bool active() const;

 private:
  friend class EventChannel;
  EventSubscription(EventChannel* channel, quint64 id);

  QPointer<EventChannel> m_channel;
  quint64 m_id = 0;
};

/// A named, in-process broadcast stream from the host to the application. The first listener
/// makes the host's handler listen; the last cancellation makes it cancel. Lives on the thread
/// that created it; listeners are called there.
class MERIDALE_EXPORT EventChannel : public QObject {
  Q_OBJECT

 public:
  using EventCallback = std::function<void(const QVariant& event)>;
  using ErrorCallback = std::function<void(const ChannelError& error)>;

  explicit EventChannel(QString name, QObject* parent = nullptr);
  ~EventChannel() override;

  const QString& name() const { return m_name; }

  /// Sets the host's handler (not owned; null removes it). When listeners are present the old
  /// handler is cancelled and the new one listened.
  void setStreamHandler(StreamHandler* handler);

  /// Adds a listener; the first one makes the handler listen. Errors are dropped without
  /// `onError`.
  EventSubscription listen(EventCallback onEvent, ErrorCallback onError = {});

  /// The number of registered listeners.
  int listenerCount() const { return static_cast<int>(m_listeners.size()); }

 private:
  friend class EventSink;
  friend class EventSubscription;

  struct Listener {
    EventCallback onEvent;
    ErrorCallback onError;
  };

  void remove(quint64 id);
  bool contains(quint64 id) const { return m_listeners.count(id) != 0; }
  void startHandler();
  void stopHandler();
  // Runs `deliver` on this channel's thread while the sink's listen is still current.
  void post(quint64 generation, std::function<void()> deliver);
  void dispatchEvent(const QVariant& event);
  void dispatchError(const ChannelError& error);

  QString m_name;
  StreamHandler* m_handler = nullptr;
  std::map<quint64, Listener> m_listeners;
  quint64 m_nextId = 1;
  quint64 m_generation = 0;
};

}  // namespace meridale
