#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/permissions/permission_service.h"

namespace meridale {

/// One phone entry as the address book keeps it.
struct ContactPhone {
  std::string number;
  /// The number in international form, when the address book worked one out.
  std::optional<std::string> normalizedNumber;
};

/// A contact read with all its properties.
struct AddressBookContact {
  std::string id;
  std::string displayName;
  /// Encoded pictures; empty when the contact has none.
  QByteArray photo;
  QByteArray thumbnail;
  std::vector<std::string> emails;
  std::vector<ContactPhone> phones;
};

/// Thrown by an address book this platform does not have.
class ContactsUnavailable : public std::runtime_error {
 public:
  ContactsUnavailable() : std::runtime_error("The address book is unavailable on this platform") {}
};

/// The user's address book: its permission, the system's contact picker and the reader.
class ContactsService {
 public:
  virtual ~ContactsService() = default;
  /// The address-book permission.
  virtual PermissionService& permission() = 0;
  /// Shows the picker; the picked contact's identifier, or none when the user cancelled.
  virtual QCoro::Task<std::optional<std::string>> pickContact() = 0;
  /// The contact with all its properties, or none when it does not exist.
  virtual QCoro::Task<std::optional<AddressBookContact>> getContact(std::string id) = 0;
};

/// A desktop without an address book: the permission is never granted, and picking or reading
/// throws ContactsUnavailable.
class UnavailableContactsService : public ContactsService {
 public:
  PermissionService& permission() override { return m_permission; }
  QCoro::Task<std::optional<std::string>> pickContact() override;
  QCoro::Task<std::optional<AddressBookContact>> getContact(std::string id) override;

 private:
  NoAddressBookPermissionService m_permission;
};

}  // namespace meridale
