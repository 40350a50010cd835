// Build-time tool: turns Debian's GeoNames export (libtimezonemap-data) into the place table.
// Usage: generate_place_table CITIES ADMIN1 COUNTRIES TZDATA_ZI ZONE_TAB OUTPUT

#include <QString>
#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "packages/zones/zone_database.h"
#include "platform/place_search/tools/place_table_builder.h"

int main(int argc, char** argv) {
  // Six paths plus the program name. A wrong count exits with 2 and a failed build with 1, so a
  // build script can tell them apart.
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s CITIES ADMIN1 COUNTRIES TZDATA_ZI ZONE_TAB OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    // Both zone sources are loaded before the build, since the callback below consults them for
    // each row that parses.
    const auto zones = meridale::ZoneDatabase::fromFile(QString::fromLocal8Bit(argv[4]));
    const std::set<std::string> countryZones = meridale::readCountryZones(argv[5]);
    const auto known = [&](const std::string& zone) { return zones.contains(zone); };
    const auto report = meridale::buildPlaceTable(
        {argv[1], argv[2], argv[3]}, argv[6], [&](const std::string& zone) {
          return meridale::storedPlaceZone(zone, countryZones, known);
        });
    std::printf("place table: %d places written, %d rows dropped\n", report.written,
                report.dropped);
    // Dropped rows are reported but do not fail the run.
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_place_table: %s\n", e.what());
    return 1;
  }
}
