/*
 * Answers place searches by name prefix or by nearest point from a read-only SQLite table and
 * returns JSON rows. A procedure call has its name and arguments checked and then goes to one of
 * the two searches. Both first settle an ordered list of ids and then fetch the full record of
 * each through row(). The name search runs up to three ranked queries, while the coordinate search
 * measures every point held in memory. Those points and the row statement are created on first use
 * inside const methods with no lock, which is why an object serves one thread at a time.
 */
#include "platform/place_search/place_database.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "platform/place_search/place_name.h"
#include "platform/place_search/sqlite_handle.h"

namespace meridale {

using nlohmann::ordered_json;
using place_search::Connection;
using place_search::Statement;

namespace {

constexpr const char* kEnvironmentVariable = "MERIDALE_PLACE_TABLE";
constexpr const char* kInstalledPath = "/../share/meridale/places.sqlite";

// The three ranks, each by population: exact names, name prefixes, alternate prefixes. Asked
// in turn, so a short prefix whose names already fill the page never scans its alternates.
constexpr const char* kExactNames =
    "SELECT id FROM places WHERE normalized_name = ?1 AND (?2 = 0 OR lite = 1)"
    " ORDER BY population DESC, id LIMIT ?3";
// A half-open range instead of LIKE keeps % and _ plain characters and lets the index on
// normalized_name serve the search. Exact names lie in this range too, so they come back here a
// second time.
constexpr const char* kNamePrefixes =
    "SELECT id FROM places WHERE normalized_name >= ?1 AND normalized_name < ?2"
    " AND (?3 = 0 OR lite = 1) ORDER BY population DESC, id LIMIT ?4";
// Grouping gives one row per place; otherwise a place with several matching alternates would use
// up the LIMIT with repeats.
constexpr const char* kAlternatePrefixes =
    "SELECT p.id FROM alternate_names a JOIN places p ON p.id = a.place_id"
    " WHERE a.normalized_name >= ?1 AND a.normalized_name < ?2 AND (?3 = 0 OR p.lite = 1)"
    " GROUP BY p.id ORDER BY p.population DESC, p.id LIMIT ?4";

constexpr const char* kMatchedAlternates =
    "SELECT name FROM alternate_names"
    " WHERE place_id = ?1 AND normalized_name >= ?2 AND normalized_name < ?3";

// row() reads these columns by position, 0 to 7, so a change of order here must be made there too.
constexpr const char* kRow =
    "SELECT name, ascii_name, intermediate_name, country_name, country_code, latitude,"
    " longitude, timezone FROM places WHERE id = ?1";

// The result is a view into the argument, so it must not outlive that text. Text of blanks alone
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A negative limit becomes 0, which the searches answer with no rows; SQLite itself would take a
// negative LIMIT as no limit.
int clampLimit(int limit) { return std::clamp(limit, 0, PlaceDatabase::kMaxResults); }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The central angle between two points (haversine); ordering by it orders by distance.
double centralAngle(double lat1, double lon1, double lat2, double lon2) {
  const double dLat = radians(lat2 - lat1);
  const double dLon = radians(lon2 - lon1);
  // Two points on the equator 90 degrees apart give a = sin²(45°) = 0.5, and the angle is
  // 2·asin(0.7071) = π/2.
  const double a =
      std::sin(dLat / 2) * std::sin(dLat / 2) +
      std::cos(radians(lat1)) * std::cos(radians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding may lift a just above 1 for opposite points; asin would then give NaN, which has no
  // place in a sort order.
  return 2 * std::asin(std::sqrt(std::min(1.0, a)));
}

// The reference points into `arguments` and lives no longer than it.
const ordered_json& argument(const ordered_json& arguments, const char* key) {
  if (!arguments.is_object() || !arguments.contains(key))
    throw std::invalid_argument(std::string("Missing argument ") + key);
  return arguments.at(key);
}

int integerArgument(const ordered_json& arguments, const char* key) {
  const auto& value = argument(arguments, key);
  if (!value.is_number_integer()) throw std::invalid_argument(std::string("Bad argument ") + key);
  // Clamped while still 64 bits wide, so 5000000000 becomes 500 instead of being cut to some other
  // int.
  return static_cast<int>(
      std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, PlaceDatabase::kMaxResults));
}

double numberArgument(const ordered_json& arguments, const char* key) {
  const auto& value = argument(arguments, key);
  // Whole numbers pass as well: 48 is read as 48.0.
  if (!value.is_number() || !std::isfinite(value.get<double>()))
    throw std::invalid_argument(std::string("Bad argument ") + key);
  return value.get<double>();
}

}  // namespace

QString PlaceDatabase::defaultPath() {
  const QString fromEnvironment = qEnvironmentVariable(kEnvironmentVariable);
  // Taken without checking that the file exists, so a wrong path fails in the constructor instead
  // of falling back to another table.
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  // applicationDirPath() needs an application object; without one the build path is used.
  if (QCoreApplication::instance()) {
    const QString installed = QCoreApplication::applicationDirPath() + kInstalledPath;
    if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
  }
  return QStringLiteral(MERIDALE_PLACE_TABLE_BUILD_PATH);
}

PlaceDatabase::PlaceDatabase(const QString& path)
    : m_db(std::make_unique<Connection>(path.toStdString(), SQLITE_OPEN_READONLY)) {
  // Fails here, not at the first search, when the file is no place table.
  Statement check(*m_db, "SELECT COUNT(*) FROM metadata");
  // SQLite reads a file only when a query needs it, so opening alone would accept a file that is
  // no database.
  check.step();
}

// Defined here because the header only declares Connection and Statement, and unique_ptr needs the
// full types to delete them. Members go in reverse order, so m_rowQuery is finalised before m_db
// closes.
PlaceDatabase::~PlaceDatabase() = default;

ordered_json PlaceDatabase::searchByName(std::string_view text, int maxResults,
                                         bool liteOnly) const {
  ordered_json rows = ordered_json::array();
  const std::string prefix = normalizePlaceName(trimmed(text));
  const int limit = clampLimit(maxResults);
  // Also covers text of which normalising leaves nothing, such as blanks.
  if (prefix.empty() || limit == 0) return rows;
  const std::string upper = prefixUpperBound(prefix);

  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  // Each rank asks for enough rows to fill the page past the places already taken.
  const auto take = [&](Statement& query) {
    // The size is tested before stepping, so no row is fetched once the page is full. An id taken
    // by an earlier rank is skipped and keeps its better place.
    while (ids.size() < static_cast<std::size_t>(limit) && query.step())
      if (seen.insert(query.integer(0)).second) ids.push_back(query.integer(0));
  };
  const auto lite = sqlite3_int64(liteOnly);
  Statement exact(*m_db, kExactNames);
  exact.bind(1, prefix).bind(2, lite).bind(3, sqlite3_int64(limit));
  take(exact);
  Statement names(*m_db, kNamePrefixes);
  // With a limit of 10 and 3 exact hits this asks for 13 rows: even if 3 of them are repeats, the
  // 7 still needed can follow.
  names.bind(1, prefix).bind(2, upper).bind(3, lite).bind(4, sqlite3_int64(limit + ids.size()));
  take(names);
  // Ids from this position on were found only by an alternate name, and only they get their
  // matching alternates looked up.
  const std::size_t byName = ids.size();
  if (ids.size() < static_cast<std::size_t>(limit)) {
    Statement alternates(*m_db, kAlternatePrefixes);
    alternates.bind(1, prefix).bind(2, upper).bind(3, lite).bind(4,
                                                                 sqlite3_int64(limit + ids.size()));
    take(alternates);
  }

  Statement matched(*m_db, kMatchedAlternates);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::vector<std::string> matches;
    if (i >= byName) {
      // The one statement runs again for each id, so the bindings of the previous place are
      // cleared first.
      matched.reset().bind(1, sqlite3_int64(ids[i])).bind(2, prefix).bind(3, upper);
      while (matched.step()) matches.push_back(matched.text(0));
    }
    rows.push_back(row(ids[i], std::move(matches)));
  }
  return rows;
}

ordered_json PlaceDatabase::searchByCoordinates(double latitude, double longitude, int limit,
                                                bool liteOnly) const {
  ordered_json rows = ordered_json::array();
  limit = clampLimit(limit);
  if (limit == 0 || !std::isfinite(latitude) || !std::isfinite(longitude)) return rows;
  std::vector<std::pair<double, std::int64_t>> nearest;
  for (const Point& point : points()) {
    if (liteOnly && !point.lite) continue;
    nearest.emplace_back(centralAngle(latitude, longitude, point.latitude, point.longitude),
                         point.id);
  }
  const auto count = std::min<std::size_t>(nearest.size(), limit);
  // Pairs compare by angle and then by id, so equal distances have a fixed order. Only the first
  // `count` entries are sorted.
  std::partial_sort(nearest.begin(), nearest.begin() + count, nearest.end());
  for (std::size_t i = 0; i < count; ++i) rows.push_back(row(nearest[i].second, {}));
  return rows;
}

ordered_json PlaceDatabase::call(std::string_view procedure, const ordered_json& arguments) const {
  const bool byName = procedure == kSearchByName || procedure == kSearchByNameLite;
  const bool byCoordinates =
      procedure == kSearchByCoordinates || procedure == kSearchByCoordinatesLite;
  const bool lite = procedure == kSearchByNameLite || procedure == kSearchByCoordinatesLite;
  if (byName) {
    const auto& text = argument(arguments, "search_text");
    if (!text.is_string()) throw std::invalid_argument("Bad argument search_text");
    // The temporary string lives until searchByName returns, long enough for the view it takes.
    return searchByName(text.get<std::string>(), integerArgument(arguments, "max_results"), lite);
  }
  if (byCoordinates) {
    return searchByCoordinates(numberArgument(arguments, "lat"), numberArgument(arguments, "lon"),
                               integerArgument(arguments, "limit_count"), lite);
  }
  throw std::invalid_argument("Unknown procedure " + std::string(procedure));
}

ordered_json PlaceDatabase::row(std::int64_t id, std::vector<std::string> matchedNames) const {
  if (!m_rowQuery) m_rowQuery = std::make_unique<Statement>(*m_db, kRow);
  // The previous run stopped at its single row without reaching the end, so the statement must be
  // reset before it can be bound again.
  Statement& place = m_rowQuery->reset();
  place.bind(1, sqlite3_int64(id));
  if (!place.step()) throw std::runtime_error("Place " + std::to_string(id) + " is missing");
  // The ASCII name comes first and matched names follow; one equal to a name already listed is
  // dropped.
  std::vector<std::string> alternates{place.text(1)};
  for (auto& name : matchedNames)
    if (std::find(alternates.begin(), alternates.end(), name) == alternates.end())
      alternates.push_back(std::move(name));
  std::vector<std::string> intermediate;
  if (!place.isNull(2)) intermediate.push_back(place.text(2));
  return {
      {"geoname_id", id},
      {"name", place.text(0)},
      {"country", place.isNull(3) ? ordered_json() : ordered_json(place.text(3))},
      {"country_code", place.text(4)},
      {"latitude", place.real(5)},
      {"longitude", place.real(6)},
      {"timezone", place.text(7)},
      {"intermediate_names", intermediate},
      {"alternate_names", alternates},
  };
}

const std::vector<PlaceDatabase::Point>& PlaceDatabase::points() const {
  // Emptiness stands for "not loaded yet". After the first load the points stay in memory for the
  // object's life.
  if (m_points.empty()) {
    Statement all(*m_db, "SELECT id, latitude, longitude, lite FROM places");
    while (all.step())
      m_points.push_back({all.integer(0), all.real(1), all.real(2), all.integer(3) != 0});
  }
  return m_points;
}

}  // namespace meridale
