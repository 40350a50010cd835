#pragma once

#include <QCoro/QCoroTask>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

#include "packages/tamsel/completer.h"

namespace meridale {

namespace detail {

template <typename R>
struct TaskValue {
  using type = R;
  static constexpr bool isTask = false;
};

template <typename U>
struct TaskValue<QCoro::Task<U>> {
  using type = U;
  static constexpr bool isTask = true;
};

}  // namespace detail

/// Runs only the trailing call of a burst, `duration` after the burst's last call.
/// Every call's future completes: with the action's result when it ran, and with an empty
/// result when a later call or cancel() superseded it (never left hanging).
class DeBouncer {
 public:
  /// The result type of an action; a coroutine action gives the type it returns.
  template <typename Action>
  using ResultOf = typename detail::TaskValue<std::invoke_result_t<Action&>>::type;

  /// What a call's future gives: std::optional of the result (nullopt when superseded),
  /// or for an action without a result, whether it ran.
  template <typename R>
  using Outcome = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

  explicit DeBouncer(std::chrono::milliseconds duration);
  /// Completes a waiting call's future as superseded; a run() made meanwhile completes as
  /// superseded at once.
  ~DeBouncer();

  DeBouncer(const DeBouncer&) = delete;
  DeBouncer& operator=(const DeBouncer&) = delete;

  std::chrono::milliseconds duration() const { return m_duration; }

  /// Supersedes the waiting call, if any, and runs the action once `duration` has passed
  /// without a newer call. The future fails when the action throws, at once or through
  /// its own future.
  template <typename Action>
  QCoro::Task<Outcome<ResultOf<Action>>> run(Action action);

  /// Drops the waiting call, if any: it never runs and its future completes as superseded.
  void cancel();

 private:
  /// Supersedes the waiting call and starts the timer; the future tells whether to run.
  QCoro::Task<bool> waitForTurn();
  void fire();

  std::chrono::milliseconds m_duration;
  QTimer m_timer;
  std::optional<Completer<bool>> m_waiting;
  bool m_closed = false;  // set by the destructor
};

template <typename Action>
QCoro::Task<DeBouncer::Outcome<DeBouncer::ResultOf<Action>>> DeBouncer::run(Action action) {
  using R = ResultOf<Action>;
  constexpr bool kIsTask = detail::TaskValue<std::invoke_result_t<Action&>>::isTask;
  // Nothing after this await touches `this`: the debouncer may be gone by then.
  if (!co_await waitForTurn()) co_return Outcome<R>{};
  if constexpr (std::is_void_v<R>) {
    if constexpr (kIsTask)
      co_await action();
    else
      action();
    co_return true;
  } else if constexpr (kIsTask) {
    co_return Outcome<R>(co_await action());
  } else {
    co_return Outcome<R>(action());
  }
}

}  // namespace meridale
