/*
 * Returns a function that asks the store for the user's zone afresh on each call and gives null
 * once the store is destroyed.
 */
#include "app/services/app_manager/user_zone_source.h"

#include <QPointer>

#include "app/services/app_manager/app_manager.h"

namespace meridale {

std::function<ZonePtr()> userZoneSource(const AppManager& store) {
  return [store = QPointer<const AppManager>(&store)]() -> ZonePtr {
    if (!store) return nullptr;
    const auto user = store->user();
    return user && user->knowsZone() ? user->location() : nullptr;
  };
}

}  // namespace meridale
