/*
 * Turns an authorization status into its text form; notDetermined, like a value outside the
 * enumeration, leaves the switch and reaches the last return.
 */
#include "platform/messaging/messaging_service.h"

namespace meridale {

std::string toString(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::denied:
      return "AuthorizationStatus.denied";
    case AuthorizationStatus::authorized:
      return "AuthorizationStatus.authorized";
    case AuthorizationStatus::provisional:
      return "AuthorizationStatus.provisional";
    case AuthorizationStatus::notDetermined:
      break;
  }
  return "AuthorizationStatus.notDetermined";
}

}  // namespace meridale
