#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "packages/tamsel/completer.h"
#include "packages/tamsel/timer_source.h"

namespace meridale {

/// What `withTimeout` fails with when the timer ends first.
class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(std::chrono::milliseconds timeout)
      : std::runtime_error("Timed out after " + std::to_string(timeout.count()) + " ms"),
        m_timeout(timeout) {}
  std::chrono::milliseconds timeout() const { return m_timeout; }

 private:
  std::chrono::milliseconds m_timeout;
};

namespace detail {

template <typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, Completer<T> completer,
                         std::shared_ptr<ScheduledTimer> timer) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      if (!completer.isCompleted()) completer.complete();
    } else {
      auto value = co_await task;
      if (!completer.isCompleted()) completer.complete(std::move(value));
    }
  } catch (...) {
    if (!completer.isCompleted()) completer.completeError(std::current_exception());
  }
  timer->cancel();
}

}  // namespace detail

/// Races `task` against a single-shot timer on the calling thread: gives the task's value or
/// failure when it ends first, else fails with TimeoutError. A timed-out task is not cancelled:
/// it keeps running to its end and its result is dropped, so work that holds a connection or a
/// request must stop it by itself. The timer comes from `timers` (Qt's by default).
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           TimerSource& timers = TimerSource::qt()) {
  Completer<T> completer;
  auto timer = timers.start(timeout, [completer, timeout]() mutable {
    if (!completer.isCompleted())
      completer.completeError(std::make_exception_ptr(TimeoutError(timeout)));
  });
  // Detached: the runner lives on past a time-out until the task itself ends.
  detail::settleInto(std::move(task), completer, timer);
  co_return co_await completer.future();
}

}  // namespace meridale
