#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "packages/local_timezone_watcher/local_timezone_event.h"

namespace meridale {

/// A callback of the zone-change watcher, comparable so that it can be removed again: a bound
/// method equals every listener that binds the same method to the same object; a plain
/// callback equals only its own copies.
class LocalTimezoneListener {
 public:
  using Callback = std::function<void(const LocalTimezoneEvent& event)>;

  explicit LocalTimezoneListener(Callback callback)
      : m_callback(std::move(callback)),
        m_token(std::make_shared<char>()),
        m_object(m_token.get()) {}

  template <class T>
  LocalTimezoneListener(T* object, void (T::*method)(const LocalTimezoneEvent&))
      : m_callback([object, method](const LocalTimezoneEvent& event) { (object->*method)(event); }),
        m_object(object),
        m_method(identityOf(method)) {}

  void operator()(const LocalTimezoneEvent& event) const { m_callback(event); }

  friend bool operator==(const LocalTimezoneListener& a, const LocalTimezoneListener& b) {
    return a.m_object == b.m_object && a.m_method == b.m_method;
  }

 private:
  // Member pointers cannot be type-erased and compared directly: compare their bytes and type.
  template <class Method>
  static std::string identityOf(Method method) {
    std::string identity(sizeof method, '\0');
    std::memcpy(identity.data(), &method, sizeof method);
    return identity + typeid(Method).name();
  }

  Callback m_callback;
  std::shared_ptr<char> m_token;
  const void* m_object;
  std::string m_method;
};

}  // namespace meridale
