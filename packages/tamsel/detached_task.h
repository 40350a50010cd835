#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <utility>

namespace meridale {

namespace detail {
/// Logs "Unhandled async error" at error level (skipping crash reporting) and tells the
/// unhandled-error observer; the error counts as handled.
void reportUnhandledAsyncError(const std::exception_ptr& failure);

template <class T>
QCoro::Task<> guardDetached(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportUnhandledAsyncError(std::current_exception());
  }
}
}  // namespace detail

/// The one way to start a task without awaiting it: the task runs on, and a failure is
/// logged and reported as handled instead of being lost.
template <class T>
void startDetached(QCoro::Task<T> task) {
  // The wrapper starts at once; dropping its handle leaves it running to its end.
  detail::guardDetached(std::move(task));
}

}  // namespace meridale
