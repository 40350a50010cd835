// Home search as the user types, over 200 entities (names, places, zones, fixed offsets): per
// keystroke of a 12-character query, the entity results plus the tag matches. Goal: at most
// 1 ms per keystroke, reported as the counters p50_ms and p95_ms. Also the one-off folding of
// the key texts when the entity list changes.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/pages/home/entity_order.h"
#include "app/pages/home/entity_search.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

constexpr std::int64_t kJanuary = 1768478400000;  // 2026-01-15 12:00 UTC

const char* const kNames[] = {"Émile",  "Zoë",   "Ana",   "Kenji",  "Priya",  "Liam",  "Olu",
                              "Mateus", "Freya", "Chen",  "Aroha",  "Sven",   "Imani", "Diego",
                              "Noor",   "Yusuf", "Chloé", "Tomasz", "Sakura", "Rafael"};
const char* const kPlaces[] = {"San Francisco", "Lisbon", "São Paulo", "Reykjavík", "Nairobi",
                               "Kraków",        "Osaka",  "Montréal",  "Auckland",  "Cusco"};

std::vector<Entity> twoHundredEntities() {
  // The zone list is read from the current database, so the load has to come first; an empty list
  // would also make the modulo in case 0 divide by zero.
  ZoneDatabase::load();
  const auto& zones = ZoneDatabase::current().names();
  std::vector<Entity> entities;
  // The kind of place cycles with i % 4 and the missing name with i % 3. As 3 and 4 share no
  // factor, every kind occurs both with and without a name.
  for (int i = 0; i < 200; ++i) {
    LocationModelPtr where;
    switch (i % 4) {
      // The factor 7 spreads the picks over the zone list: i = 0, 4, 8 takes indexes 0, 28, 56,
      // and the modulo wraps the later ones.
      case 0:
        where = std::make_shared<TimezoneModel>(
            zones[(static_cast<std::size_t>(i) * 7) % zones.size()]);
        break;
      case 1:
        where = std::make_shared<GeoNameModel>(i, kPlaces[i % 10], "Somewhere", "XX",
                                               "America/Los_Angeles", std::nullopt, std::nullopt);
        break;
      case 2:
        where = std::make_shared<TimezoneOffsetModel>(
            AbbrUTCOffset{"IST", "India Standard Time", "UTC+05:30", 330}, 330);
        break;
      default:
        where = std::make_shared<TimezoneModel>("Europe/Paris");
    }
    std::optional<std::string> name;
    // Multiples of 3 stay unnamed, 67 of the 200. The number keeps the repeated first names
    // distinct: i = 4 gives "Priya 4", i = 44 gives "Priya 44".
    if (i % 3) name = std::string(kNames[i % 20]) + " " + std::to_string(i);
    entities.emplace_back("e" + std::to_string(i), "u1", RoleMap{{"u1", Role::admin}}, where,
                          EntityOptions{.name = name});
  }
  return entities;
}

TextSet someTags() {
  TextSet tags;
  for (const char* place : kPlaces)
    tags.push_back(foldForSearch(place).replace(' ', '-').toStdString());
  for (const char* tag : {"work", "family", "friends", "travel", "school", "gym"})
    tags.push_back(tag);
  return tags;
}

void BM_SearchAsYouType(benchmark::State& state) {
  // Built once before the loop, so the folding of the keys stays out of the keystroke times.
  const EntitySearch search(toEntityList(twoHundredEntities()), kJanuary);
  const TextSet tags = someTags();
  const QString query = QStringLiteral("san francisc");
  std::vector<double> times;
  for (auto _ : state) {
    for (qsizetype length = 1; length <= query.size(); ++length) {
      const QString typed = query.left(length);
      // The benchmark's own time covers all 12 prefixes of an iteration, so a separate clock times
      // each one. It starts after the prefix is cut and is read before the vector can grow.
      QElapsedTimer clock;
      clock.start();
      benchmark::DoNotOptimize(search.filteredEntities(typed));
      benchmark::DoNotOptimize(matchingTags(tags, typed));
      times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
  }
  // The percentiles are read by position, which needs sorted samples. One iteration gives 12
  // samples: p50 is index 6, and p95 is index 10, from 0.95 * 11 = 10.45 cut down.
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p95_ms"] =
      times[static_cast<std::size_t>(0.95 * static_cast<double>(times.size() - 1))];
}
BENCHMARK(BM_SearchAsYouType)->Unit(benchmark::kMillisecond);

void BM_FoldKeysOfTheList(benchmark::State& state) {
  const QList<Entity> entities = toEntityList(twoHundredEntities());
  // The list is made once outside the loop; each pass times building a whole search object and
  // destroying it again.
  for (auto _ : state) benchmark::DoNotOptimize(EntitySearch(entities, kJanuary));
}
BENCHMARK(BM_FoldKeysOfTheList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
