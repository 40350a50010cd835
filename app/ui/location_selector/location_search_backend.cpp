/*
 * Builds the callables that carry searches to the app's services. Both searches hand back the
 * manager's own task for the caller to await, while logging is started detached, so its outcome
 * never reaches the search.
 */
#include "app/ui/location_selector/location_search_backend.h"

#include "app/services/stats/stat_service.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

LocationSearchBackend LocationSearchBackend::fromServices() {
  // Captures nothing, so the copies below stay usable after this function returns.
  const auto manager = [] { return &ServiceLocator::instance().get<LocationManager>(); };
  return {
      .search = [manager](QString query, int limit,
                          SearchSourceMode mode) { return manager()->search(query, limit, mode); },
      .searchByCoordinates =
          [manager](int limit, double latitude, double longitude) {
            return manager()->searchByCoordinates(limit, latitude, longitude);
          },
      .logSearch =
          [](const QString& query) { startDetached(StatService::logSearch(query.toStdString())); }};
}

}  // namespace meridale
