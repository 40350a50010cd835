/*
 * Turns permission statuses into text and supplies the service for a desktop without an address
 * book, whose answers are constants.
 */
#include "platform/permissions/permission_service.h"

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

std::string_view permissionStatusName(PermissionStatus status) {
  switch (status) {
    case PermissionStatus::granted:
      return "granted";
    case PermissionStatus::denied:
      return "denied";
    case PermissionStatus::permanentlyDenied:
      return "permanentlyDenied";
    case PermissionStatus::restricted:
      return "restricted";
    case PermissionStatus::limited:
      return "limited";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new enumerator is not handled above.
  return "unknown";
}

QCoro::Task<PermissionStatus> NoAddressBookPermissionService::status() {
  co_return PermissionStatus::restricted;
}

// Shows no prompt, so the answer is the same as from status().
QCoro::Task<PermissionStatus> NoAddressBookPermissionService::request() {
  co_return PermissionStatus::restricted;
}

QCoro::Task<bool> NoAddressBookPermissionService::openAppSettings() {
  VellLogger::info<NoAddressBookPermissionService>(
      "No system settings page for the address book on this desktop.");
  co_return false;
}

}  // namespace meridale
