#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

namespace meridale::test {

namespace detail {

template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& failure) {
  try {
    result.emplace(co_await task);
  } catch (...) {
    failure = std::current_exception();
  }
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& failure) {
  try {
    co_await task;
  } catch (...) {
    failure = std::current_exception();
  }
}

}  // namespace detail

/// Runs `task` to its end in a nested event loop and returns its result or rethrows its
/// failure. QCoro::waitFor never returns when the task throws, so tests use this instead.
template <class T>
T runTask(QCoro::Task<T> task) {
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor(detail::settle(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    QCoro::waitFor(detail::settle(std::move(task), result, failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace meridale::test
