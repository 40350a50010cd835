#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <memory>
#include <optional>

#include "packages/operations/message_cell.h"
#include "packages/operations/operation_state_holder.h"

namespace meridale {

/// Gives a view's state one asynchronous fetch of T and its progress as an OperationState.
/// Only the newest load of a mounted host changes the state; a superseded load runs to its
/// end and is ignored, and nothing changes once the host is disposed or destroyed.
///
/// The host implements fetch(), calls initState() from its own set-up and dispose() from its
/// own tear-down, and may call load() again at any time.
template <typename T>
class AsyncOperationMixin : public OperationStateHolder<T> {
 public:
  AsyncOperationMixin()
      : OperationStateHolder<T>(asyncOperationLog(), std::make_shared<const IdleOperation<T>>()) {}
  ~AsyncOperationMixin() override { dispose(); }

  using OperationStateHolder<T>::setSuccess;

  /// Starts loading, or idle when loadOnInit() is false; the first load() runs right after
  /// the current step, so the host's own set-up and first paint come first.
  void initState() {
    if (!loadOnInit()) {
      this->resetState(std::make_shared<const IdleOperation<T>>());
      return;
    }
    this->resetState(std::make_shared<const LoadingOperation<T>>());
    QMetaObject::invokeMethod(
        &m_context, [this] { load(); }, Qt::QueuedConnection);
  }

  /// Runs fetch() and sets success or error from its outcome, unless a newer load started
  /// or the host went away meanwhile. cached keeps the current data while loading and in an
  /// error. Never fails.
  QCoro::Task<void> load(bool cached = true) {
    const quint64 generation = ++m_generation;
    const QPointer<QObject> alive(&m_context);
    this->setLoading(cached);
    auto cell = std::make_shared<MessageCell>();
    std::exception_ptr failure;
    std::optional<T> result;
    try {
      auto fetching = fetch(cell);  // throwing at once lands in the same handler
      result.emplace(co_await fetching);
    } catch (...) {
      failure = std::current_exception();
    }
    // `this` may be gone by now: look at the guard first.
    if (!alive || this->isDisposed() || !this->isMounted() || generation != m_generation)
      co_return;
    if (failure)
      this->setError(failure, std::nullopt, cached, this->errorMessage(failure));
    else
      setSuccess(std::move(*result), cell->message);
  }

  void setIdle() { this->set(std::make_shared<const IdleOperation<T>>()); }

  /// Ends the state: later outcomes and setters change nothing.
  void dispose() { this->markDisposed(); }

 protected:
  /// The data, fetched asynchronously; it may leave a message in the cell for the success
  /// state. It may throw at once or fail through its task.
  virtual QCoro::Task<T> fetch(std::shared_ptr<MessageCell> cell) = 0;

  /// Whether initState() starts a load; true by default.
  virtual bool loadOnInit() const { return true; }

 private:
  quint64 m_generation = 0;
  // Guards queued calls and resumed loads against a host that is gone.
  QObject m_context;
};

}  // namespace meridale
