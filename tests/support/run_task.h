#pragma once

// QCoro::waitFor never returns when the task throws, so tests run tasks through these: they
// catch the failure inside a coroutine of their own and hand it back once the task has ended.

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace meridale::test {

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

template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T>& outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      outcome.value.emplace(co_await task);
    }
  } catch (...) {
    outcome.failure = std::current_exception();
  }
}

}  // namespace detail

/// Runs `task` to its end in a nested event loop and tells how it ended.
template <class T>
Outcome<T> outcomeOf(QCoro::Task<T> task) {
  Outcome<T> outcome;
  QCoro::waitFor(detail::settle(std::move(task), outcome));
  return outcome;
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
std::exception_ptr failureOf(QCoro::Task<T> task) {
  return outcomeOf(std::move(task)).failure;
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
