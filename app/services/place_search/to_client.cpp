/*
 * Chooses the place-search client for a configuration by its address, and supplies the
 * configuration used as the built-in one.
 */
#include "app/services/place_search/to_client.h"

#include <QtGlobal>

#include "app/services/place_search/local_geo_names_client.h"
#include "app/services/place_search/rest_geo_names_client.h"
#include "meridale_config.h"

namespace meridale {

GeoNamesClientPtr toClient(const SupabaseClientConfig& config, const std::string& nameProcedure,
                           const std::string& coordinatesProcedure,
                           std::optional<std::string> configId,
                           std::chrono::milliseconds requestTimeout) {
  // Only the start of the address counts, and case matters. The key and the timeout are not passed
  // on, as only the REST client takes them.
  if (config.url.starts_with(kLocalPlaceSearchScheme))
    return std::make_shared<LocalGeoNamesClient>(nameProcedure, coordinatesProcedure,
                                                 std::move(configId));
  return std::make_shared<SupabaseGeoNamesClient>(config.url, config.anonKey, nameProcedure,
                                                  coordinatesProcedure, std::move(configId),
                                                  requestTimeout);
}

SupabaseClientConfig builtInPlaceSearchConfig() {
  // The built value applies only when the variable is not set. One set to an empty string still
  // overrides it, and an empty address gives a REST client that refuses each search.
  const auto setting = [](const char* name, const char* built) {
    return qEnvironmentVariable(name, QString::fromUtf8(built)).toStdString();
  };
  return SupabaseClientConfig(
      setting("MERIDALE_PLACE_SEARCH_URL", MERIDALE_PLACE_SEARCH_URL),
      setting("MERIDALE_PLACE_SEARCH_ANON_KEY", MERIDALE_PLACE_SEARCH_ANON_KEY), "built-in");
}

}  // namespace meridale
