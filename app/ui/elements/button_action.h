#pragma once

#include <QCoro/QCoroTask>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace meridale {

namespace detail {
template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<QCoro::Task<T>> : std::true_type {};

template <class T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
  co_await std::move(task);
}
}  // namespace detail

// A button's action: a plain function, or one that returns a task the button waits
// for. Empty means the button is disabled. A coroutine action must not reach into a
// lambda's captures by reference after its first suspension unless they outlive it.
class ButtonAction {
 public:
  ButtonAction() = default;
  ButtonAction(std::nullptr_t) {}
  template <class F>
  requires std::invocable<F&> &&(!std::same_as<std::decay_t<F>, ButtonAction>)ButtonAction(F f) {
    if constexpr (detail::IsStdFunction<F>::value || std::is_pointer_v<F>) {
      if (!f) return;  // an empty function stays empty
    }
    using Result = std::invoke_result_t<F&>;
    if constexpr (detail::IsTask<Result>::value) {
      m_fn = [f = std::move(f)]() mutable -> std::optional<QCoro::Task<>> {
        if constexpr (std::is_same_v<Result, QCoro::Task<>>)
          return f();
        else
          return detail::discardResult(f());
      };
    } else {
      m_fn = [f = std::move(f)]() mutable -> std::optional<QCoro::Task<>> {
        f();
        return std::nullopt;
      };
    }
  }

  explicit operator bool() const { return bool(m_fn); }
  // Runs the action; the task when it returned one. Throws what the action throws.
  std::optional<QCoro::Task<>> operator()() const { return m_fn(); }

 private:
  std::function<std::optional<QCoro::Task<>>()> m_fn;
};

}  // namespace meridale
