#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "packages/operations/message_cell.h"
#include "packages/operations/operation_log.h"
#include "packages/operations/operation_state.h"

namespace meridale {

/// Where a host's stream delivers its events: connect the stream's signals to these.
template <typename T>
struct StreamHandlers {
  std::function<void(T)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

/// Gives a view's state a stream of T and its progress as an OperationState: loading, then a
/// success per new data event, an error per error event (the stream goes on). A new listen()
/// cancels the old subscription; only the newest one changes the state.
///
/// The host implements stream(), calls initState() from its own set-up and dispose() from its
/// own tear-down, and may call listen() again (a retry).
template <typename T>
class StreamOperationMixin {
 public:
  StreamOperationMixin() = default;
  virtual ~StreamOperationMixin() { dispose(); }

  StreamOperationMixin(const StreamOperationMixin&) = delete;
  StreamOperationMixin& operator=(const StreamOperationMixin&) = delete;

  /// The current state and its change notifications; views rebuild from it.
  QProperty<OperationPtr<T>>& operationNotifier() { return m_operation; }

  /// The current state.
  const OperationState<T>& operation() const { return *m_operation.value(); }

  /// Starts loading; the first listen() runs right after the current step.
  void initState() {
    m_operation = std::make_shared<const LoadingOperation<T>>();
    QMetaObject::invokeMethod(
        &m_context, [this] { listen(); }, Qt::QueuedConnection);
  }

  /// Cancels the current subscription and subscribes to stream() again. cached keeps the
  /// current data while loading and in an error.
  void listen(bool cached = true) {
    const quint64 generation = ++m_generation;
    setLoading(cached);
    cancelSubscription();
    auto cell = std::make_shared<MessageCell>();
    const auto current = [this, generation, alive = QPointer<QObject>(&m_context)] {
      return alive && !m_disposed && isMounted() && generation == m_generation;
    };
    StreamHandlers<T> handlers;
    handlers.onData = [this, current, cell](T data) {
      if (!current()) return;
      setData(std::move(data), std::exchange(cell->message, std::nullopt));
    };
    handlers.onError = [this, current, cached](std::exception_ptr error) {
      if (current()) setError(error, std::nullopt, cached, errorMessage(error));
    };
    handlers.onDone = [this, current] {
      if (current()) onDone();
    };
    try {
      m_subscription = stream(handlers, cell);
    } catch (...) {
      const auto error = std::current_exception();
      if (current()) setError(error, std::nullopt, cached, errorMessage(error));
    }
  }

  /// Loading, with the current data when cached is true.
  void setLoading(bool cached) {
    set(std::make_shared<const LoadingOperation<T>>(cached ? operation().data() : std::nullopt));
  }

  void setData(T data, std::optional<QString> message = std::nullopt) {
    set(std::make_shared<const SuccessOperation<T>>(std::move(data), std::move(message)));
  }

  /// An error, with the current data when cached is true; logs a diagnostic entry only when
  /// the state actually changes.
  void setError(std::exception_ptr error, std::optional<QString> stackTrace, bool cached,
                const QString& message) {
    auto state = std::make_shared<const ErrorOperation<T>>(
        message, error, stackTrace, cached ? operation().data() : std::nullopt);
    if (set(state)) logOperationError(streamOperationLog(), message, error, stackTrace);
  }

  /// The text shown for an error: its text form unless the host says otherwise.
  virtual QString errorMessage(const std::exception_ptr& error) const {
    return exceptionText(error);
  }

  /// Ends the state and cancels the subscription.
  void dispose() {
    m_disposed = true;
    cancelSubscription();
  }

 protected:
  /// Subscribes to the host's stream: connects its signals to the handlers and returns the
  /// connections, which make up the subscription. The cell takes a message for the next
  /// success state. It may throw.
  virtual QList<QMetaObject::Connection> stream(const StreamHandlers<T>& handlers,
                                                std::shared_ptr<MessageCell> cell) = 0;

  /// Called when the current stream ends; does nothing by default.
  virtual void onDone() {}

  /// Whether the host is still shown; true until dispose() by default.
  virtual bool isMounted() const { return !m_disposed; }

 private:
  bool set(const OperationPtr<T>& state) {
    if (m_disposed || *state == operation()) return false;
    m_operation = state;
    return true;
  }

  void cancelSubscription() {
    for (const auto& connection : std::exchange(m_subscription, {}))
      QObject::disconnect(connection);
  }

  QProperty<OperationPtr<T>> m_operation{std::make_shared<const LoadingOperation<T>>()};
  quint64 m_generation = 0;
  bool m_disposed = false;
  QList<QMetaObject::Connection> m_subscription;
  QObject m_context;
};

}  // namespace meridale
