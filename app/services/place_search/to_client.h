#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/services/place_search/geo_names_client.h"
#include "packages/core/supabase_client_config.h"

namespace meridale {

/// The address scheme of the embedded place table ("local:" and anything after it).
inline constexpr const char* kLocalPlaceSearchScheme = "local:";

/// A client for the configuration's backend with the given procedures: a "local:" address
/// gives the embedded place table, any other a REST client over the address and anonymous key
/// (which refuses to send anything but to https, or http on loopback). `configId` tags the
/// client's log lines.
GeoNamesClientPtr toClient(const SupabaseClientConfig& config, const std::string& nameProcedure,
                           const std::string& coordinatesProcedure,
                           std::optional<std::string> configId = std::nullopt,
                           std::chrono::milliseconds requestTimeout = kPlaceSearchTimeout);

/// The built-in backend: the build settings MERIDALE_PLACE_SEARCH_URL and
/// MERIDALE_PLACE_SEARCH_ANON_KEY, each overridden by the environment variable of the same
/// name; by default the embedded place table.
SupabaseClientConfig builtInPlaceSearchConfig();

}  // namespace meridale
