#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/permissions/permission_service.h"

namespace meridale {

/// Checks the address-book permission before a contact is picked, asks for it when undecided
/// and explains a refusal in a sheet: try again, or open the system settings.
class PermissionUtils {
 public:
  explicit PermissionUtils(PermissionService& service) : m_service(service) {}

  /// True only when the permission is granted, before or after asking. A refusal shows the
  /// matching sheet over `context` while it is still shown; restricted and limited show none.
  QCoro::Task<bool> checkPermission(QPointer<QWidget> context, QString deniedMessage,
                                    std::function<void()> retry, QString permanentlyDeniedMessage);

  /// The sheet for a refusal that may be asked again: its button runs `retry`.
  QCoro::Task<> showPermissionDeniedBottomSheet(QWidget* context, QString message,
                                                std::function<void()> retry);
  /// The sheet for a refusal for good: its button runs `onOpenSettings`, by default opening this
  /// application's page in the system settings.
  QCoro::Task<> showPermissionPermanentlyDeniedBottomSheet(
      QWidget* context, QString message, std::function<void()> onOpenSettings = {});

 private:
  PermissionService& m_service;
};

}  // namespace meridale
