/*
 * Turns a caught exception into a printable record and passes such records to one process-wide
 * observer, guarded by a mutex.
 */
#include "packages/tamsel/unhandled_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace meridale {
namespace {

std::mutex gObserverMutex;
UnhandledErrorObserver gObserver;

std::string demangled(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void setUnhandledErrorObserver(UnhandledErrorObserver observer) {
  const std::lock_guard lock(gObserverMutex);
  gObserver = std::move(observer);
}

UnhandledError describeUnhandledError(std::string source, const std::exception_ptr& failure) {
  // These defaults stand for a null pointer or an exception outside std::exception. The stack is
  // that of this call, not of the throw.
  UnhandledError error{std::move(source), "unknown", "unknown error", StackTrace::current(), true};
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    error.type = demangled(typeid(e));
    error.message = e.what();
  } catch (...) {
  }
  return error;
}

void notifyUnhandledError(const UnhandledError& error) {
  // Called on a copy after the lock is released, so an observer may replace itself without
  // deadlocking.
  UnhandledErrorObserver observer;
  {
    const std::lock_guard lock(gObserverMutex);
    observer = gObserver;
  }
  if (!observer) return;
  try {
    observer(error);
  } catch (...) {
  }
}

}  // namespace meridale
