#include "packages/tamsel/service_locator.h"

#include <exception>

namespace meridale {

ServiceLocator::~ServiceLocator() {
  // Destroyed without reset (end of process or test): newest first, like reset.
  while (!m_entries.empty()) m_entries.pop_back();
}

ServiceLocator& ServiceLocator::instance() {
  static ServiceLocator locator;
  return locator;
}

std::vector<std::string> ServiceLocator::registeredTypeNames() const {
  std::vector<std::string> names;
  for (const Entry& entry : m_entries) names.push_back(entry.name);
  return names;
}

QCoro::Task<> ServiceLocator::reset() {
  std::exception_ptr firstFailure;
  while (!m_entries.empty()) {
    // Taken out before its dispose step runs: get no longer finds a service being disposed.
    Entry entry = std::move(m_entries.back());
    m_entries.pop_back();
    if (entry.dispose) {
      try {
        co_await entry.dispose();
      } catch (...) {
        if (!firstFailure) firstFailure = std::current_exception();
      }
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}

QCoro::Task<> ServiceLocator::allReady() const { co_return; }

const ServiceLocator::Entry* ServiceLocator::find(std::type_index type) const {
  for (const Entry& entry : m_entries)
    if (entry.type == type) return &entry;
  return nullptr;
}

}  // namespace meridale
