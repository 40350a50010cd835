#pragma once

#include <QCoro/QCoroTask>
#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "packages/tamsel/errors.h"

namespace meridale {

/// The finishing side of a future. Copies share one future; whoever holds a copy finishes it
/// once, with a value or an error. Awaiting coroutines resume inside complete() itself.
template <typename T>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool done() const { return value.has_value() || error != nullptr; }
  };

  // Holds a plain pointer: the awaiting frame keeps the state alive. It is always a named
  // local, since g++ 12 destroys an awaiter temporary of co_await twice.
  struct Awaiter {
    State* state;
    std::coroutine_handle<> handle = nullptr;

    bool await_ready() const noexcept { return state->done(); }
    void await_suspend(std::coroutine_handle<> waiting) {
      handle = waiting;
      state->waiters.push_back(waiting);
    }
    Stored await_resume() {
      handle = nullptr;
      if (state->error) std::rethrow_exception(state->error);
      return *state->value;
    }
    ~Awaiter() {
      // A frame destroyed while suspended here must not be resumed later.
      if (handle) std::erase(state->waiters, handle);
    }
  };

 public:
  static constexpr const char* kAlreadyCompleted = "Future already completed";

  Completer() : m_state(std::make_shared<State>()) {}

  /// True once complete() or completeError() has been called.
  bool isCompleted() const { return m_state->done(); }

  /// Finishes the future with a value; throws BadStateError when it is already finished.
  void complete(Stored value) requires(!std::is_void_v<T>) {
    ensureOpen();
    m_state->value.emplace(std::move(value));
    wake();
  }

  /// Finishes a future of nothing; throws BadStateError when it is already finished.
  void complete() requires std::is_void_v<T> {
    ensureOpen();
    m_state->value.emplace();
    wake();
  }

  /// Fails the future with the error; throws BadStateError when it is already finished.
  void completeError(std::exception_ptr error) {
    ensureOpen();
    m_state->error = error ? error : std::make_exception_ptr(BadStateError("null error"));
    wake();
  }

  /// A task that finishes with this completer's value or fails with its error.
  QCoro::Task<T> future() const { return awaitState(m_state); }

 private:
  void ensureOpen() const {
    if (m_state->done()) throw BadStateError(kAlreadyCompleted);
  }

  void wake() {
    // Keep the state alive while waiters run: one of them may drop the last completer.
    const auto state = m_state;
    auto waiters = std::exchange(state->waiters, {});
    for (auto waiter : waiters) waiter.resume();
  }

  static QCoro::Task<T> awaitState(std::shared_ptr<State> state) {
    Awaiter awaiter{state.get()};
    if constexpr (std::is_void_v<T>)
      co_await awaiter;
    else
      co_return co_await awaiter;
  }

  std::shared_ptr<State> m_state;
};

/// Turns a callback-style wait into a future: makes a completer, calls the callback with it at
/// once and returns its future. What the callback returns is ignored; a callback that throws
/// at once (before finishing the completer) fails the future with that error.
template <typename T, typename Callback>
QCoro::Task<T> complete(Callback&& callback) {
  Completer<T> completer;
  try {
    std::forward<Callback>(callback)(completer);
  } catch (...) {
    if (!completer.isCompleted()) completer.completeError(std::current_exception());
  }
  return completer.future();
}

}  // namespace meridale
