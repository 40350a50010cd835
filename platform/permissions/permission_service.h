#pragma once

#include <QCoro/QCoroTask>
#include <string_view>

namespace meridale {

/// The operating system's answer about a permission. Denied may still be asked; permanently
/// denied only changes in the system settings; restricted and limited count as not granted.
enum class PermissionStatus { granted, denied, permanentlyDenied, restricted, limited };

/// The status's name as it is written to the console ("permanentlyDenied").
std::string_view permissionStatusName(PermissionStatus status);

/// The address-book permission of the platform and this application's page in the system
/// settings.
class PermissionService {
 public:
  virtual ~PermissionService() = default;
  virtual QCoro::Task<PermissionStatus> status() = 0;
  /// Shows the system prompt when the permission was not decided; returns the new status.
  virtual QCoro::Task<PermissionStatus> request() = 0;
  /// Opens this application's page in the system settings; false when there is none.
  virtual QCoro::Task<bool> openAppSettings() = 0;
};

/// A desktop without an address book: every answer is "restricted", and opening the settings
/// only writes a log line.
class NoAddressBookPermissionService : public PermissionService {
 public:
  QCoro::Task<PermissionStatus> status() override;
  QCoro::Task<PermissionStatus> request() override;
  QCoro::Task<bool> openAppSettings() override;
};

}  // namespace meridale
