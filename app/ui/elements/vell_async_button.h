#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

namespace meridale {

class AnimatedSwitcher;
class VellWell;

enum class AsyncButtonState { idle, loading, success, error };

// "AsyncButtonState." followed by the value's name.
QString toString(AsyncButtonState state);

// The action of an async button: a task whose result false counts as failure and any
// other result (also none) as success. Stored as a task of that verdict.
class AsyncButtonAction {
 public:
  AsyncButtonAction() = default;
  template <class F>
  requires std::invocable<F&> &&
      (!std::same_as<std::decay_t<F>, AsyncButtonAction>)AsyncButtonAction(F f)
      : m_fn([f = std::move(f)]() mutable { return verdict(f()); }) {}

  explicit operator bool() const { return bool(m_fn); }
  // Runs the action; the task ends with true for success. Throws what the action throws.
  QCoro::Task<bool> operator()() const { return m_fn(); }

 private:
  template <class T>
  static QCoro::Task<bool> verdict(QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      co_return co_await std::move(task);
    } else {
      co_await std::move(task);
      co_return true;
    }
  }
  std::function<QCoro::Task<bool>()> m_fn;
};

// A labelled button for one asynchronous action: a spinner before the label while it
// runs, then a check or an error mark for 2 s, during which it takes no presses.
class VellAsyncButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kOutcomeMs = 2000;
  static constexpr qint64 kSwitchMs = 150;

  struct Options {
    AsyncButtonAction onPressed;
    std::optional<QColor> foregroundColor;  // label, marks and spinner
    std::optional<QColor> backgroundColor;  // base colour of the well
  };

  // Takes ownership of `child`, usually a label.
  VellAsyncButton(QWidget* child, Options options, QWidget* parent = nullptr);

  // A rebuild with new options. A new action sends a shown mark back to idle at once;
  // it never resets a button whose action is still running.
  void setOptions(Options options);
  AsyncButtonState state() const { return m_state; }
  VellWell* well() const { return m_well; }

  // Runs the current action, shows its outcome and starts the 2 s return to idle.
  // Fails with the action's error, after the error mark is shown.
  QCoro::Task<> trigger();

 private:
  void setState(AsyncButtonState state);
  void resetTimer();
  QWidget* markFor(AsyncButtonState state) const;
  QColor foreground() const;

  Options m_options;
  AsyncButtonState m_state = AsyncButtonState::idle;
  AsyncButtonState m_shownMark = AsyncButtonState::idle;
  quint64 m_outcome = 0;  // bumped by every run and reset, so stale timers do nothing
  VellWell* m_well;
  QWidget* m_content;
  AnimatedSwitcher* m_mark;
};

}  // namespace meridale
