#pragma once

#include <QProperty>
#include <functional>
#include <utility>

namespace meridale {

// A store's observable value. Records are immutable values: a list or set of
// records is replaced whole, so equality decides whether anything changed.
template <class T>
using Observable = QProperty<T>;

// A value computed from observables; it re-evaluates when one it read changes.
template <class T>
class Computed {
 public:
  explicit Computed(std::function<T()> compute) { m_value.setBinding(std::move(compute)); }
  Computed(const Computed&) = delete;
  Computed& operator=(const Computed&) = delete;

  // The current value, recomputed first when a dependency changed.
  T value() const { return m_value.value(); }
  QBindable<T> bindable() { return QBindable<T>(&m_value); }

 private:
  QProperty<T> m_value;
};

// Runs `effect` with the new result whenever `expression` gives a different value;
// never at creation. The reaction ends when this object is destroyed.
template <class T>
class Reaction {
 public:
  Reaction(std::function<T()> expression, std::function<void(const T&)> effect)
      : m_effect(std::move(effect)) {
    m_value.setBinding(std::move(expression));
    m_notifier = m_value.addNotifier([this] { m_effect(m_value.value()); });
  }
  Reaction(const Reaction&) = delete;
  Reaction& operator=(const Reaction&) = delete;

 private:
  std::function<void(const T&)> m_effect;
  QProperty<T> m_value;
  QPropertyNotifier m_notifier;
};

}  // namespace meridale
