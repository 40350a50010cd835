#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <exception>
#include <memory>
#include <optional>

#include "packages/operations/message_cell.h"
#include "packages/operations/operation_log.h"
#include "packages/operations/operation_state.h"

namespace meridale {

/// Gives a view's state one asynchronous fetch of T and its progress as an OperationState.
/// Only the newest load of a mounted host changes the state; a superseded load runs to its
/// end and is ignored, and nothing changes once the host is disposed or destroyed.
///
/// The host implements fetch(), calls initState() from its own set-up and dispose() from its
/// own tear-down, and may call load() again at any time.
template <typename T>
class AsyncOperationMixin {
 public:
  AsyncOperationMixin() = default;
  virtual ~AsyncOperationMixin() { dispose(); }

  AsyncOperationMixin(const AsyncOperationMixin&) = delete;
  AsyncOperationMixin& operator=(const AsyncOperationMixin&) = delete;

  /// The current state and its change notifications; views rebuild from it.
  QProperty<OperationPtr<T>>& operationNotifier() { return m_operation; }

  /// The current state.
  const OperationState<T>& operation() const { return *m_operation.value(); }

  /// Starts loading, or idle when loadOnInit() is false; the first load() runs right after
  /// the current step, so the host's own set-up and first paint come first.
  void initState() {
    if (!loadOnInit()) {
      m_operation = std::make_shared<const IdleOperation<T>>();
      return;
    }
    m_operation = std::make_shared<const LoadingOperation<T>>();
    QMetaObject::invokeMethod(
        &m_context, [this] { load(); }, Qt::QueuedConnection);
  }

  /// Runs fetch() and sets success or error from its outcome, unless a newer load started
  /// or the host went away meanwhile. cached keeps the current data while loading and in an
  /// error. Never fails.
  QCoro::Task<void> load(bool cached = true) {
    const quint64 generation = ++m_generation;
    const QPointer<QObject> alive(&m_context);
    setLoading(cached);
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
    if (!alive || m_disposed || !isMounted() || generation != m_generation) co_return;
    if (failure)
      setError(failure, std::nullopt, cached, errorMessage(failure));
    else
      setSuccess(std::move(*result), cell->message);
  }

  /// Loading, with the current data when cached is true.
  void setLoading(bool cached) {
    set(std::make_shared<const LoadingOperation<T>>(cached ? operation().data() : std::nullopt));
  }

  void setSuccess(T data, std::optional<QString> message = std::nullopt) {
    set(std::make_shared<const SuccessOperation<T>>(std::move(data), std::move(message)));
  }

  /// An error, with the current data when cached is true; logs a diagnostic entry only when
  /// the state actually changes.
  void setError(std::exception_ptr error, std::optional<QString> stackTrace, bool cached,
                const QString& message) {
    auto state = std::make_shared<const ErrorOperation<T>>(
        message, error, stackTrace, cached ? operation().data() : std::nullopt);
    if (set(state)) logOperationError(asyncOperationLog(), message, error, stackTrace);
  }

  void setIdle() { set(std::make_shared<const IdleOperation<T>>()); }

  /// The text shown for an error: its text form unless the host says otherwise.
  virtual QString errorMessage(const std::exception_ptr& error) const {
    return exceptionText(error);
  }

  /// Ends the state: later outcomes and setters change nothing.
  void dispose() { m_disposed = true; }

 protected:
  /// The data, fetched asynchronously; it may leave a message in the cell for the success
  /// state. It may throw at once or fail through its task.
  virtual QCoro::Task<T> fetch(std::shared_ptr<MessageCell> cell) = 0;

  /// Whether initState() starts a load; true by default.
  virtual bool loadOnInit() const { return true; }

  /// Whether the host is still shown; true until dispose() by default.
  virtual bool isMounted() const { return !m_disposed; }

 private:
  /// Sets the state unless it equals the current one; returns whether it changed.
  bool set(const OperationPtr<T>& state) {
    if (m_disposed || *state == operation()) return false;
    m_operation = state;
    return true;
  }

  QProperty<OperationPtr<T>> m_operation{std::make_shared<const IdleOperation<T>>()};
  quint64 m_generation = 0;
  bool m_disposed = false;
  // Guards queued calls and resumed loads against a host that is gone.
  QObject m_context;
};

}  // namespace meridale
