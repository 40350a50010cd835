#pragma once

// QCoro::waitFor never returns when the task throws, so tests run tasks through these: they
// catch the failure inside a coroutine of their own and hand it back once the task has ended.
// A task that never ends (a failure that never reached it) fails after kTaskDeadline instead
// of hanging until the test binary's time-out.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace meridale::test {

/// How long the helpers wait for a task before they fail it.
inline constexpr std::chrono::seconds kTaskDeadline{30};

/// How a task ended: its value when it succeeded, or what it threw.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr failure;
};

template <>
struct Outcome<void> {
  std::exception_ptr failure;
};

namespace detail {

// Shared with the coroutine, which may outlive the helper when the task overran its deadline.
template <class T>
struct Settlement {
  Outcome<T> outcome;
  bool done = false;
  QEventLoop* loop = nullptr;
};

template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Settlement<T>> settlement) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      settlement->outcome.value.emplace(co_await task);
    }
  } catch (...) {
    settlement->outcome.failure = std::current_exception();
  }
  settlement->done = true;
  if (settlement->loop) settlement->loop->quit();
}

}  // namespace detail

/// Runs `task` to its end in a nested event loop and tells how it ended; a task still running
/// after `deadline` ends as a std::runtime_error.
template <class T>
Outcome<T> outcomeOf(QCoro::Task<T> task, std::chrono::milliseconds deadline = kTaskDeadline) {
  auto settlement = std::make_shared<detail::Settlement<T>>();
  QCoro::Task<> running = detail::settle(std::move(task), settlement);
  if (!settlement->done) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(deadline);
    settlement->loop = &loop;
    // Cleared however the loop is left, also by an exception thrown from an event handler.
    const std::unique_ptr<void, void (*)(void*)> clear(
        &settlement->loop, [](void* loop) { *static_cast<QEventLoop**>(loop) = nullptr; });
    loop.exec();
  }
  if (!settlement->done) {
    Outcome<T> overran;
    overran.failure = std::make_exception_ptr(std::runtime_error(
        "The task did not finish within " + std::to_string(deadline.count()) + " ms"));
    return overran;
  }
  return std::move(settlement->outcome);
}

/// Runs `task` to its end and returns its result or rethrows its failure.
template <class T>
T runTask(QCoro::Task<T> task) {
  auto outcome = outcomeOf(std::move(task));
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

/// Runs `task` to its end and returns what it failed with, or null when it succeeded.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task,
                             std::chrono::milliseconds deadline = kTaskDeadline) {
  return outcomeOf(std::move(task), deadline).failure;
}

/// The failure's what() text: empty for none, "?" for one that is no std::exception.
inline std::string whatOf(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

/// The failure as an E, or nullopt for none. A failure of another kind is rethrown, so the
/// test fails on it rather than reading it as a success.
template <class E>
std::optional<E> failureAs(const std::exception_ptr& failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const E& e) {
    return e;
  }
}

}  // namespace meridale::test
