#pragma once

#include <functional>
#include <set>
#include <string>

namespace meridale {

/// The GeoNames export files the place table is made of.
struct PlaceTableSources {
  std::string cities;     // cities15000.txt: one place a line, tab-separated
  std::string admin1;     // admin1Codes.txt: "CC.code", name, ASCII name, id
  std::string countries;  // countryInfo.txt: ISO code first, name in the fifth column
};

/// What a build wrote and left out.
struct PlaceTableReport {
  int written = 0;
  /// Rows whose zone, after canonicalisation, the zone database does not hold, or that do not
  /// read (too few columns, bad numbers).
  int dropped = 0;
};

/// Reads the sources and writes the place table at `outputPath` (through a temporary file, so a
/// failed build leaves no half file). `canonicalZone` maps a zone name to the one stored, or to
/// an empty text for a zone the zone database lacks. Throws std::runtime_error when a source
/// cannot be read or the file cannot be written.
PlaceTableReport buildPlaceTable(
    const PlaceTableSources& sources, const std::string& outputPath,
    const std::function<std::string(const std::string&)>& canonicalZone);

/// The zones tzdata's zone.tab names as a country's own (Atlantic/Reykjavik for Iceland),
/// from its third column. Throws std::runtime_error when the file cannot be read.
std::set<std::string> readCountryZones(const std::string& zoneTabPath);

/// The zone a place stores for GeoNames' `zone`: the zone itself when it is a country's own
/// and `known`, so Reykjavík keeps Atlantic/Reykjavik rather than the zone tzdata merged it
/// into; otherwise its canonical name when that is `known`; else an empty text.
std::string storedPlaceZone(const std::string& zone, const std::set<std::string>& countryZones,
                            const std::function<bool(const std::string&)>& known);

}  // namespace meridale
