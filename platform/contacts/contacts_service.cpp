/*
 * Refuses picking and reading alike; the co_return that is never reached makes each function a
 * coroutine, so the exception arrives through its task.
 */
#include "platform/contacts/contacts_service.h"

namespace meridale {

QCoro::Task<std::optional<std::string>> UnavailableContactsService::pickContact() {
  throw ContactsUnavailable();
  co_return std::nullopt;
}

QCoro::Task<std::optional<AddressBookContact>> UnavailableContactsService::getContact(std::string) {
  throw ContactsUnavailable();
  co_return std::nullopt;
}

}  // namespace meridale
