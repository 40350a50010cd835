#pragma once

#include <QProperty>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "packages/operations/operation_log.h"
#include "packages/operations/operation_state.h"

namespace meridale {

/// The OperationState a mixin gives its host, with the setters every mixin shares. Setting a
/// state equal to the current one changes nothing, and nothing changes once disposed.
template <typename T>
class OperationStateHolder {
 public:
  virtual ~OperationStateHolder() = default;

  OperationStateHolder(const OperationStateHolder&) = delete;
  OperationStateHolder& operator=(const OperationStateHolder&) = delete;

  /// The current state and its change notifications; views rebuild from it.
  QProperty<OperationPtr<T>>& operationNotifier() { return m_operation; }

  /// The current state.
  const OperationState<T>& operation() const { return *m_operation.value(); }

  /// Loading, with the current data when cached is true.
  void setLoading(bool cached) {
    set(std::make_shared<const LoadingOperation<T>>(cached ? operation().data() : std::nullopt));
  }

  /// An error, with the current data when cached is true; logs a diagnostic entry only when
  /// the state actually changes.
  void setError(std::exception_ptr error, std::optional<QString> stackTrace, bool cached,
                const QString& message) {
    auto state = std::make_shared<const ErrorOperation<T>>(
        message, error, stackTrace, cached ? operation().data() : std::nullopt);
    if (set(state)) logOperationError(m_log, message, error, stackTrace);
  }

  /// The text shown for an error: its text form unless the host says otherwise.
  virtual QString errorMessage(const std::exception_ptr& error) const {
    return operationErrorText(error);
  }

 protected:
  /// Starts at `initial`; error entries are logged under the mixin that `log` names.
  OperationStateHolder(OperationLog log, OperationPtr<T> initial)
      : m_operation(std::move(initial)), m_log(log) {}

  void setSuccess(T data, std::optional<QString> message = std::nullopt) {
    set(std::make_shared<const SuccessOperation<T>>(std::move(data), std::move(message)));
  }

  /// Replaces the state as it is, even an equal one and after dispose; for initState().
  void resetState(OperationPtr<T> state) { m_operation = std::move(state); }

  /// Sets the state unless it equals the current one; returns whether it changed.
  bool set(const OperationPtr<T>& state) {
    if (m_disposed || *state == operation()) return false;
    m_operation = state;
    return true;
  }

  bool isDisposed() const { return m_disposed; }
  void markDisposed() { m_disposed = true; }

  /// Whether the host is still shown; true until dispose() by default.
  virtual bool isMounted() const { return !m_disposed; }

 private:
  QProperty<OperationPtr<T>> m_operation;
  OperationLog m_log;
  bool m_disposed = false;
};

}  // namespace meridale
