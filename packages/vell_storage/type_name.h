#pragma once

#include <cxxabi.h>
#include <QString>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace meridale {

/// The readable C++ name of T, as the storage errors quote it.
template <class T>
QString typeName() {
  const char* mangled = typeid(T).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return QString::fromUtf8(status == 0 && readable ? readable.get() : mangled);
}

}  // namespace meridale
