/*
 * Holds what place-search clients share: turning a procedure's JSON answer into places, and giving
 * error kinds and coordinates a text form.
 */
#include "app/services/place_search/geo_names_client.h"

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {
constexpr const char* kUnreadableRow = "Skipping an unreadable place row";
}  // namespace

const char* toName(PlaceSearchError::Kind kind) {
  switch (kind) {
    case PlaceSearchError::Kind::offline:
      return "offline";
    case PlaceSearchError::Kind::timeout:
      return "timeout";
    case PlaceSearchError::Kind::refused:
      return "refused";
    case PlaceSearchError::Kind::badAnswer:
      return "badAnswer";
  }
  // Reached only by a value outside the enumerators, since each Kind returns above.
  return "refused";
}

std::string coordinateText(double latitude, double longitude) {
  // JSON number output ignores the locale and keeps a decimal point, so 52.0 and 4.5 give "52.0,
  // 4.5".
  return nlohmann::json(latitude).dump() + ", " + nlohmann::json(longitude).dump();
}

std::vector<GeoNameModel> GeoNamesClient::readRows(const nlohmann::ordered_json& answer,
                                                   const std::string& tag) {
  // An empty array passes and gives no places, which keeps "nothing found" apart from a failed
  // search.
  if (!answer.is_array())
    throw PlaceSearchError(PlaceSearchError::Kind::badAnswer,
                           "The place search answered with no list of rows");
  std::vector<GeoNameModel> places;
  places.reserve(answer.size());
  for (const auto& row : answer) {
    try {
      places.push_back(GeoNameModel::fromJson(row));
    } catch (const std::exception& e) {
      // One bad row must not hide the good ones.
      VellLogger::warning<GeoNamesClient>(tag + kUnreadableRow,
                                          {.data = nlohmann::ordered_json{{"error", e.what()}}});
    }
  }
  return places;
}

}  // namespace meridale
