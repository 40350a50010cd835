#pragma once

#include <QCoro/QCoroTask>
#include <exception>

namespace meridale::test {

/// Runs the task to its end and returns the error it failed with, or null when it succeeded.
/// (QCoro::waitFor never returns for a task that fails.)
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T>& task) {
  std::exception_ptr error;
  QCoro::waitFor([&]() -> QCoro::Task<void> {
    try {
      co_await task;
    } catch (...) {
      error = std::current_exception();
    }
  }());
  return error;
}

template <typename T>
std::exception_ptr failureOf(QCoro::Task<T>&& task) {
  return failureOf(task);
}

/// The error's what() text, or an empty string for null.
inline std::string whatOf(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

}  // namespace meridale::test
