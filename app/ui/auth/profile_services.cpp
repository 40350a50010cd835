/*
 * Completes a copy of the given services, taking a default only where the caller left a gap.
 * openEmailLinking and deleteAccount stay empty if they were, since emptiness has a meaning there.
 */
#include "app/ui/auth/profile_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/services/app_manager/app_manager.h"
#include "app/services/cloud_storage/cloud_storage_service.h"
#include "app/utils/wall_clock_environment.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

ProfileServices ProfileServices::resolved() const {
  ProfileServices filled = *this;
  ServiceLocator& locator = ServiceLocator::instance();
  // Stays null when none is registered, so users of the result must check it.
  if (!filled.appManager && locator.isRegistered<AppManager>())
    filled.appManager = &locator.get<AppManager>();
  if (!filled.upload) {
    // The storage service is looked up at each call, so it need not be registered yet when
    // resolved() runs.
    filled.upload = [&locator](QPointer<QWidget> context, QByteArray bytes, QString fileName,
                               QString folder, QString uploader) {
      return locator.get<CloudStorageService>().uploadLocallyResized(
          std::move(context), std::move(bytes), std::move(fileName), std::move(folder),
          std::move(uploader));
    };
  }
  if (!filled.removePicture) {
    filled.removePicture = [&locator](std::string path) {
      return locator.get<CloudStorageService>().remove(std::move(path));
    };
  }
  if (!filled.clipboard) filled.clipboard = [] { return QGuiApplication::clipboard()->mimeData(); };
  if (!filled.lifecycle) filled.lifecycle = WallClockEnvironment::qtDefault().lifecycle;
  return filled;
}

}  // namespace meridale
