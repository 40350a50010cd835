#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "packages/operations/message_cell.h"
#include "packages/operations/operation_state_holder.h"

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
class StreamOperationMixin : public OperationStateHolder<T> {
 public:
  StreamOperationMixin()
      : OperationStateHolder<T>(streamOperationLog(),
                                std::make_shared<const LoadingOperation<T>>()) {}
  ~StreamOperationMixin() override { dispose(); }

  /// Starts loading; the first listen() runs right after the current step.
  void initState() {
    this->resetState(std::make_shared<const LoadingOperation<T>>());
    QMetaObject::invokeMethod(
        &m_context, [this] { listen(); }, Qt::QueuedConnection);
  }

  /// Cancels the current subscription and subscribes to stream() again. cached keeps the
  /// current data while loading and in an error.
  void listen(bool cached = true) {
    const quint64 generation = ++m_generation;
    this->setLoading(cached);
    cancelSubscription();
    auto cell = std::make_shared<MessageCell>();
    const auto current = [this, generation, alive = QPointer<QObject>(&m_context)] {
      return alive && !this->isDisposed() && this->isMounted() && generation == m_generation;
    };
    StreamHandlers<T> handlers;
    handlers.onData = [this, current, cell](T data) {
      if (!current()) return;
      setData(std::move(data), std::exchange(cell->message, std::nullopt));
    };
    handlers.onError = [this, current, cached](std::exception_ptr error) {
      if (current()) this->setError(error, std::nullopt, cached, this->errorMessage(error));
    };
    handlers.onDone = [this, current] {
      if (current()) onDone();
    };
    try {
      m_subscription = stream(handlers, cell);
    } catch (...) {
      const auto error = std::current_exception();
      if (current()) this->setError(error, std::nullopt, cached, this->errorMessage(error));
    }
  }

  void setData(T data, std::optional<QString> message = std::nullopt) {
    this->setSuccess(std::move(data), std::move(message));
  }

  /// Ends the state and cancels the subscription.
  void dispose() {
    this->markDisposed();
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

 private:
  void cancelSubscription() {
    for (const auto& connection : std::exchange(m_subscription, {}))
      QObject::disconnect(connection);
  }

  quint64 m_generation = 0;
  QList<QMetaObject::Connection> m_subscription;
  QObject m_context;
};

}  // namespace meridale
