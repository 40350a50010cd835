/*
 * Turns tab-separated GeoNames exports into an SQLite place table. Country and admin1 names go
 * into maps first; then each city row is checked, given a zone by the caller's callback and
 * inserted with normalized names for searching. The inserts share one transaction in a .part file,
 * which takes the final name only at the end. readCountryZones and storedPlaceZone hold the rule
 * for choosing a zone, and reach the build only through that callback.
 */
#include "platform/place_search/tools/place_table_builder.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "packages/local_timezone/canonicalize.h"
#include "platform/place_search/place_name.h"
#include "platform/place_search/place_table_schema.h"
#include "platform/place_search/sqlite_handle.h"

namespace meridale {

using place_search::Connection;
using place_search::Statement;

namespace {

constexpr sqlite3_int64 kLitePopulation = 100000;

// Keeps empty fields so that column numbers stay fixed: three parts come from "a,,b" and one empty
// part from an empty text. The parts are views into `line` and must not outlive its characters.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Hands `row` a view of a buffer that the next read overwrites, so a callback must copy what it
// keeps. The carriage return of a CRLF line is removed, or it would stick to the last column.
template <typename Row>
void forEachLine(const std::string& path, Row&& row) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Could not read " + path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    row(std::string_view(line));
  }
}

// The whole text must be a number: "50.4x" stops short of the end and fails, as does an empty
// text.
bool readNumber(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Empty text reads as 0, so a city with no population given is kept. An empty id becomes 0 too,
// but the caller rejects ids that are not positive.
bool readInteger(std::string_view text, sqlite3_int64& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

PlaceTableReport buildPlaceTable(
    const PlaceTableSources& sources, const std::string& outputPath,
    const std::function<std::string(const std::string&)>& canonicalZone) {
  std::map<std::string, std::string, std::less<>> countryNames;
  forEachLine(sources.countries, [&](std::string_view line) {
    const auto cols = split(line, '\t');
    if (cols.size() > 4) countryNames.emplace(std::string(cols[0]), std::string(cols[4]));
  });
  std::map<std::string, std::string, std::less<>> admin1Names;
  forEachLine(sources.admin1, [&](std::string_view line) {
    const auto cols = split(line, '\t');
    if (cols.size() > 1) admin1Names.emplace(std::string(cols[0]), std::string(cols[1]));
  });

  const std::string temporary = outputPath + ".part";
  // A .part file left by an interrupted build would otherwise be opened and added to.
  std::remove(temporary.c_str());
  PlaceTableReport report;
  {
    // The enclosing block destroys the statements and the connection before the file is renamed.
    Connection db(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec(kPlaceTableSchema);
    // Without a surrounding transaction SQLite would commit after every single insert.
    db.exec("BEGIN");
    Statement place(db,
                    "INSERT INTO places (id, name, ascii_name, normalized_name, intermediate_name,"
                    " country_name, country_code, latitude, longitude, timezone, population, lite)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    Statement alternate(db,
                        "INSERT INTO alternate_names (place_id, name, normalized_name)"
                        " VALUES (?1, ?2, ?3)");
    forEachLine(sources.cities, [&](std::string_view line) {
      const auto cols = split(line, '\t');
      sqlite3_int64 id = 0;
      sqlite3_int64 population = 0;
      double latitude = 0;
      double longitude = 0;
      // The highest column used is 17, the zone, hence at least 18 columns. The size is tested
      // first because the later conditions index into the row.
      if (cols.size() < 18 || !readInteger(cols[0], id) || id <= 0 ||
          !readNumber(cols[4], latitude) || !readNumber(cols[5], longitude) ||
          !readInteger(cols[14], population) || cols[1].empty()) {
        ++report.dropped;
        return;
      }
      const std::string zone = canonicalZone(std::string(cols[17]));
      if (zone.empty()) {
        ++report.dropped;
        return;
      }
      const std::string name(cols[1]);
      const std::string normalized = normalizePlaceName(name);
      const std::string countryCode(cols[8]);
      place.reset().bind(1, id).bind(2, name).bind(3, cols[2]).bind(4, normalized);
      // The key joins country and region code with a dot, so "UA" and "12" look up "UA.12". A
      // region or country without a name is stored as NULL and does not drop the row.
      const auto admin1 = admin1Names.find(countryCode + "." + std::string(cols[10]));
      if (admin1 != admin1Names.end()) {
        place.bind(5, admin1->second);
      } else {
        // Bound explicitly, since sqlite3_reset by itself leaves the previous row's bindings in
        // place.
        place.bindNull(5);
      }
      const auto country = countryNames.find(countryCode);
      if (country != countryNames.end()) {
        place.bind(6, country->second);
      } else {
        place.bindNull(6);
      }
      place.bind(7, countryCode).bind(8, latitude).bind(9, longitude).bind(10, zone);
      // The limit itself counts as lite: 100000 gives 1 and 99999 gives 0.
      place.bind(11, population).bind(12, sqlite3_int64(population >= kLitePopulation ? 1 : 0));
      place.step();

      // Every distinct spelling whose form differs from the name's own (those the name
      // already finds); the ASCII name too, so places with letters that do not decompose
      // (Łódź) are found by it. Spellings stay apart so a match shows as it was typed.
      std::set<std::string_view> seen;
      // `seen` compares spellings as written, so one found in both the ASCII column and the list
      // is stored once, while two spellings with the same normalized form each get a row.
      auto addAlternate = [&](std::string_view text) {
        if (text.empty() || !seen.insert(text).second) return;
        std::string form = normalizePlaceName(text);
        if (form.empty() || form == normalized) return;
        alternate.reset().bind(1, id).bind(2, text).bind(3, form).step();
      };
      addAlternate(cols[2]);
      for (const auto text : split(cols[3], ',')) addAlternate(text);
      ++report.written;
    });
    Statement meta(db, "INSERT INTO metadata (key, value) VALUES (?1, ?2)");
    meta.bind(1, std::string_view("rows")).bind(2, sqlite3_int64(report.written)).step();
    meta.reset().bind(1, std::string_view("dropped")).bind(2, sqlite3_int64(report.dropped)).step();
    db.exec("COMMIT");
    // Indexes are built once over the finished rows, which is cheaper than updating them on each
    // insert; ANALYZE then gathers statistics on them for the query planner.
    db.exec(kPlaceTableIndexes);
    db.exec("ANALYZE");
  }
  // On POSIX this replaces an existing table in one step, and a build that threw earlier has not
  // touched it.
  if (std::rename(temporary.c_str(), outputPath.c_str()) != 0)
    throw std::runtime_error("Could not write " + outputPath);
  return report;
}

std::set<std::string> readCountryZones(const std::string& zoneTabPath) {
  std::set<std::string> zones;
  forEachLine(zoneTabPath, [&](std::string_view line) {
    const auto cols = split(line, '\t');
    // Lines with fewer than three columns are skipped, and a zone listed twice is kept once.
    if (cols.size() > 2) zones.emplace(cols[2]);
  });
  return zones;
}

std::string storedPlaceZone(const std::string& zone, const std::set<std::string>& countryZones,
                            const std::function<bool(const std::string&)>& known) {
  // Must come before canonicalisation, which would replace Atlantic/Reykjavik. Europe/Kiev is no
  // country's own zone, so it goes on, becomes Europe/Kyiv and is checked under that name.
  if (countryZones.contains(zone) && known(zone)) return zone;
  std::string canonical = canonicalizeTimezoneId(zone);
  return known(canonical) ? canonical : std::string();
}

}  // namespace meridale
