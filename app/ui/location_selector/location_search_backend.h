#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "app/services/place_search/location_manager.h"

namespace meridale {

/// What the location search view asks of the outside: the place search and the search
/// statistic. Tests give their own; views take the app's services by default.
struct LocationSearchBackend {
  std::function<QCoro::Task<PlaceSearchResult>(QString query, int limit, SearchSourceMode mode)>
      search;
  std::function<QCoro::Task<PlaceSearchResult>(int limit, double latitude, double longitude)>
      searchByCoordinates;
  std::function<void(const QString& query)> logSearch;

  /// The LocationManager of the service locator, looked up at each call, and StatService.
  static LocationSearchBackend fromServices();
};

}  // namespace meridale
