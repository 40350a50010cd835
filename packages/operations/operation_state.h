#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace meridale {

/// Which of the four states an OperationState is.
enum class OperationKind { loading, idle, success, error };

/// The text form of an error: what() of a std::exception, "Unknown error" for anything else
/// thrown, "null" for no error.
QString operationErrorText(const std::exception_ptr& error);

namespace detail {

template <typename V>
QString operationText(const V& value) {
  if constexpr (std::is_same_v<V, bool>)
    return value ? QStringLiteral("true") : QStringLiteral("false");
  else if constexpr (std::is_arithmetic_v<V>)
    return QString::number(value);
  else if constexpr (std::is_convertible_v<V, QString>)
    return QString(value);
  else if constexpr (requires { value.toString(); })
    return value.toString();
  else {
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
  }
}

template <typename V>
QString operationText(const std::optional<V>& value) {
  return value ? operationText(*value) : QStringLiteral("null");
}

}  // namespace detail

/// How an asynchronous fetch or a stream of T is going. States are immutable and compared by
/// value; views choose what to show from kind().
template <typename T>
class OperationState {
 public:
  virtual ~OperationState() = default;

  OperationKind kind() const { return m_kind; }

  /// The data: the result on success, what was kept from before otherwise, or nullopt.
  const std::optional<T>& data() const { return m_data; }

  /// True for a loading state that is not idle.
  bool isLoading() const { return m_kind == OperationKind::loading; }

  /// False only for the idle state.
  bool isNotIdle() const { return m_kind != OperationKind::idle; }

  /// Equal when of the same kind with equal fields (an idle state never equals a loading one).
  bool operator==(const OperationState& other) const {
    return m_kind == other.m_kind && m_data == other.m_data && m_message == other.m_message &&
           m_exception == other.m_exception && m_stackTrace == other.m_stackTrace;
  }

  /// "LoadingOperation(data: …)", "SuccessOperation(data: …, message: …)" and so on, with
  /// "null" for an absent value.
  QString toString() const {
    using detail::operationText;
    switch (m_kind) {
      case OperationKind::loading:
        return QStringLiteral("LoadingOperation(data: %1)").arg(operationText(m_data));
      case OperationKind::idle:
        return QStringLiteral("IdleOperation(data: %1)").arg(operationText(m_data));
      case OperationKind::success:
        return QStringLiteral("SuccessOperation(data: %1, message: %2)")
            .arg(operationText(m_data), operationText(m_message));
      case OperationKind::error:
        return QStringLiteral(
                   "ErrorOperation(message: %1, exception: %2, stackTrace: %3, data: %4)")
            .arg(operationText(m_message), operationErrorText(m_exception), operationText(m_stackTrace),
                 operationText(m_data));
    }
    return {};
  }

  /// A hash over the kind and the fields that equality compares; needs qHash of T.
  friend size_t qHash(const OperationState& state, size_t seed = 0) {
    const auto hashOf = [](const auto& value) -> size_t { return value ? qHash(*value) : 0u; };
    return qHashMulti(seed, int(state.m_kind), hashOf(state.m_data), hashOf(state.m_message),
                      // exception_ptr offers no hash: presence is enough for equal states
                      bool(state.m_exception), hashOf(state.m_stackTrace));
  }

 protected:
  OperationState(OperationKind kind, std::optional<T> data, std::optional<QString> message = {},
                 std::exception_ptr exception = {}, std::optional<QString> stackTrace = {})
      : m_kind(kind),
        m_data(std::move(data)),
        m_message(std::move(message)),
        m_exception(std::move(exception)),
        m_stackTrace(std::move(stackTrace)) {}

  OperationKind m_kind;
  std::optional<T> m_data;
  std::optional<QString> m_message;
  std::exception_ptr m_exception;
  std::optional<QString> m_stackTrace;
};

/// Something is loading; data is what was kept from before, if anything.
template <typename T>
class LoadingOperation : public OperationState<T> {
 public:
  explicit LoadingOperation(std::optional<T> data = std::nullopt)
      : OperationState<T>(OperationKind::loading, std::move(data)) {}

 protected:
  explicit LoadingOperation(OperationKind kind) : OperationState<T>(kind, std::nullopt) {}
};

/// Nothing runs, and there is no data.
template <typename T>
class IdleOperation : public LoadingOperation<T> {
 public:
  IdleOperation() : LoadingOperation<T>(OperationKind::idle) {}
};

/// The data arrived, with an optional message from the fetch.
template <typename T>
class SuccessOperation : public OperationState<T> {
 public:
  explicit SuccessOperation(T data, std::optional<QString> message = std::nullopt)
      : OperationState<T>(OperationKind::success, std::move(data), std::move(message)) {}

  const T& value() const { return *this->m_data; }
  const std::optional<QString>& message() const { return this->m_message; }
};

/// The fetch or the stream failed; data is what was kept from before, if anything.
template <typename T>
class ErrorOperation : public OperationState<T> {
 public:
  ErrorOperation(QString message, std::exception_ptr exception,
                 std::optional<QString> stackTrace = std::nullopt,
                 std::optional<T> data = std::nullopt)
      : OperationState<T>(OperationKind::error, std::move(data), std::move(message),
                          std::move(exception), std::move(stackTrace)) {}

  /// The text to show.
  const QString& message() const { return *this->m_message; }
  const std::exception_ptr& exception() const { return this->m_exception; }
  const std::optional<QString>& stackTrace() const { return this->m_stackTrace; }
};

/// How a notifier holds a state: shared and never changed.
template <typename T>
using OperationPtr = std::shared_ptr<const OperationState<T>>;

}  // namespace meridale
