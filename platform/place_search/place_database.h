#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace meridale {

namespace place_search {
class Connection;
class Statement;
}  // namespace place_search

/// The embedded place-search backend: the generated GeoNames place table, opened read-only,
/// serving the four search procedures with rows in the place-search result form. One object
/// belongs to one thread at a time.
class PlaceDatabase {
 public:
  static constexpr const char* kSearchByName = "search_geonames";
  static constexpr const char* kSearchByNameLite = "search_geonames_lite";
  static constexpr const char* kSearchByCoordinates = "search_geonames_from_coordinates";
  static constexpr const char* kSearchByCoordinatesLite = "search_geonames_from_coordinates_lite";
  /// Larger limits are cut to this, so one call cannot ask for the whole table.
  static constexpr int kMaxResults = 500;

  /// The table file to open: the environment variable MERIDALE_PLACE_TABLE when set, else the
  /// installed file beside the program, else the one this build generated.
  static QString defaultPath();

  /// Opens the file read-only; throws std::runtime_error when it is missing or no place table.
  explicit PlaceDatabase(const QString& path = defaultPath());
  ~PlaceDatabase();
  PlaceDatabase(const PlaceDatabase&) = delete;
  PlaceDatabase& operator=(const PlaceDatabase&) = delete;

  /// Places whose normalised name or one of whose alternate names starts with the normalised
  /// `text`: exact names first, then name prefixes, then alternate prefixes, each by population.
  /// At most `maxResults`; an empty text finds nothing. With `liteOnly`, only lite places.
  nlohmann::ordered_json searchByName(std::string_view text, int maxResults, bool liteOnly) const;

  /// The `limit` places nearest to the point by great-circle distance, nearest first.
  nlohmann::ordered_json searchByCoordinates(double latitude, double longitude, int limit,
                                             bool liteOnly) const;

  /// Runs a procedure by name with its named arguments ("search_text", "max_results"; "lat",
  /// "lon", "limit_count"). Throws std::invalid_argument for an unknown procedure or bad
  /// arguments.
  nlohmann::ordered_json call(std::string_view procedure,
                              const nlohmann::ordered_json& arguments) const;

 private:
  struct Point {
    std::int64_t id;
    double latitude;
    double longitude;
    bool lite;
  };
  nlohmann::ordered_json row(std::int64_t id, std::vector<std::string> matchedNames) const;
  const std::vector<Point>& points() const;

  std::unique_ptr<place_search::Connection> m_db;
  mutable std::unique_ptr<place_search::Statement> m_rowQuery;
  mutable std::vector<Point> m_points;
};

}  // namespace meridale
