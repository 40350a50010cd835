/*
 * Hands path checks to the shared document rules and ties a listener's life to a movable handle
 * that runs its remover at most once.
 */
#include "platform/document_store/document_store.h"

#include "platform/cloud_rules/document_write.h"

namespace meridale {

void DocumentStore::validatePath(const std::string& collection, const std::string& id) {
  validateDocumentPath(collection, id);
}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : m_remover(std::exchange(other.m_remover, nullptr)) {}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
  if (this != &other) {
    remove();
    m_remover = std::exchange(other.m_remover, nullptr);
  }
  return *this;
}

ListenerRegistration::~ListenerRegistration() { remove(); }

void ListenerRegistration::remove() {
  // Emptied before the call, so a remover that re-enters remove() finds nothing left to run.
  if (auto remover = std::exchange(m_remover, nullptr)) remover();
}

}  // namespace meridale
