#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace meridale {

/// An optional, immutable record held by a shared pointer, so that an observable can replace
/// it although the record itself cannot be assigned. Equal when both are empty or their
/// records are equal.
template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) {}
  SharedValue(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
  SharedValue(const std::optional<T>& value) {
    if (value) m_value = std::make_shared<const T>(*value);
  }

  bool hasValue() const { return m_value != nullptr; }
  explicit operator bool() const { return hasValue(); }
  /// The record; only when there is one.
  const T& operator*() const { return *m_value; }
  const T* operator->() const { return m_value.get(); }
  /// A copy of the record, or none.
  std::optional<T> toOptional() const {
    return m_value ? std::optional<T>(*m_value) : std::nullopt;
  }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    if (a.m_value == b.m_value) return true;
    return a.m_value && b.m_value && *a.m_value == *b.m_value;
  }

 private:
  std::shared_ptr<const T> m_value;
};

}  // namespace meridale
