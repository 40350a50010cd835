// Build-time tool: turns Debian's GeoNames export (libtimezonemap-data) into the place table.
// Usage: generate_place_table CITIES ADMIN1 COUNTRIES TZDATA_ZI OUTPUT

#include <QString>
#include <cstdio>
#include <exception>

#include "packages/local_timezone/canonicalize.h"
#include "packages/zones/zone_database.h"
#include "platform/place_search/tools/place_table_builder.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s CITIES ADMIN1 COUNTRIES TZDATA_ZI OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    const auto zones = meridale::ZoneDatabase::fromFile(QString::fromLocal8Bit(argv[4]));
    const auto report = meridale::buildPlaceTable(
        {argv[1], argv[2], argv[3]}, argv[5], [&](const std::string& zone) {
          std::string canonical = meridale::canonicalizeTimezoneId(zone);
          return zones.contains(canonical) ? canonical : std::string();
        });
    std::printf("place table: %d places written, %d rows dropped\n", report.written,
                report.dropped);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_place_table: %s\n", e.what());
    return 1;
  }
}
