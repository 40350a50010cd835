/*
 * Asks the manager for user and account at each call, so manager and box must outlive the
 * environment.
 */
#include "app/pages/entity/share/share_environment.h"

#include "app/services/app_manager/app_manager.h"

namespace meridale {

ShareEnvironment ShareEnvironment::of(AppManager& appManager, Box& settings) {
  return {.settings = &settings,
          .user = [&appManager] { return appManager.user(); },
          .account = [&appManager] { return appManager.account(); }};
}

}  // namespace meridale
