#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "packages/tamsel/errors.h"

namespace meridale {

/// The registry of the application's services: one instance per type, registered in order
/// and disposed in reverse order by `reset`. Used from the user-interface thread only.
class ServiceLocator {
 public:
  /// The dispose step of a service, awaited by `reset` before the instance is destroyed.
  template <class T>
  using Dispose = std::function<QCoro::Task<>(T&)>;

  ServiceLocator() = default;
  ~ServiceLocator();
  ServiceLocator(const ServiceLocator&) = delete;
  ServiceLocator& operator=(const ServiceLocator&) = delete;

  /// The application's locator.
  static ServiceLocator& instance();

  /// Takes `service` as the single instance of T. Throws BadStateError when T is registered.
  template <class T>
  T& registerSingleton(std::unique_ptr<T> service, std::type_identity_t<Dispose<T>> dispose = {}) {
    if (isRegistered<T>())
      throw BadStateError("Type " + nameOf<T>() + " is already registered inside ServiceLocator.");
    T* raw = service.get();
    std::function<QCoro::Task<>()> disposeStep;
    if (dispose) disposeStep = [raw, dispose = std::move(dispose)] { return dispose(*raw); };
    m_entries.push_back(
        {typeid(T), nameOf<T>(),
         std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); }),
         std::move(disposeStep)});
    return *raw;
  }

  /// The instance of T. Throws BadStateError when none is registered.
  template <class T>
  T& get() const {
    if (const Entry* entry = find(typeid(T))) return *static_cast<T*>(entry->instance.get());
    throw BadStateError("ServiceLocator: " + nameOf<T>() +
                        " is not registered. Did you forget to register it?");
  }

  template <class T>
  bool isRegistered() const {
    return find(typeid(T)) != nullptr;
  }

  /// The names of the registered types, in registration order.
  std::vector<std::string> registeredTypeNames() const;

  /// Disposes every service in reverse order of registration, awaiting each dispose step,
  /// then destroys and forgets it. A failing dispose step does not stop the others: the first
  /// failure is rethrown once every service is gone.
  QCoro::Task<> reset();

  /// Completes once every registered service is ready. Services are registered ready, so this
  /// completes at once; it is the one place start-up waits for readiness.
  QCoro::Task<> allReady() const;

 private:
  struct Entry {
    std::type_index type;
    std::string name;
    std::shared_ptr<void> instance;
    std::function<QCoro::Task<>()> dispose;
  };

  template <class T>
  static std::string nameOf();
  const Entry* find(std::type_index type) const;

  std::vector<Entry> m_entries;
};

template <class T>
std::string ServiceLocator::nameOf() {
  // g++ spells it "... [with T = meridale::AppManager; ...]": keep the name after namespaces.
  const std::string pretty = __PRETTY_FUNCTION__;
  const auto start = pretty.find("T = ") + 4;
  std::string full = pretty.substr(start, pretty.find_first_of(";]", start) - start);
  const auto cut = full.rfind("::");
  return cut == std::string::npos ? full : full.substr(cut + 2);
}

}  // namespace meridale
