// The reference dropdown of the details offset tile: what one keystroke in its search costs,
// as the bare match over every zone name and as the open menu's whole filter pass.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/entity/details/tiles/entity_details_offset_tile.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/theme/theme_provider.h"
#include "bench/bench_main.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

namespace {

using namespace meridale;

// A QCoro task starts running at once, and the bench drops the returned task and uses `box`
// straight away, so it relies on openBox finishing without suspending. Both references must
// outlive the coroutine.
QCoro::Task<void> openInto(BoxStore& store, Box*& box) {
  box = co_await store.openBox(SettingsBox::kBoxName);
}

// What a user types, one key at a time, then erases.
const QStringList kKeystrokes{"a",
                              "am",
                              "ame",
                              "amer",
                              "ameri",
                              "americ",
                              "america",
                              "america/",
                              "america/n",
                              "america/ne",
                              "america/new",
                              "america/new ",
                              "america/new y",
                              "new york",
                              "new yor",
                              ""};

// Each iteration is one search text against all the zones. The texts are taken in turn from the 16
// keystrokes, so the seventeenth iteration starts again at "a" and the reported time is a mean
// over short, long and empty searches.
void BM_MatchEveryZoneName(benchmark::State& state) {
  const QStringList& zones = EntityDetailsOffsetTile::referenceTimezones();
  qsizetype key = 0;
  for (auto _ : state) {
    const QString& search = kKeystrokes[key++ % kKeystrokes.size()];
    int matches = 0;
    for (const QString& zone : zones)
      matches += EntityDetailsOffsetTile::matchReferenceTimezone(zone, search);
    // Using the count keeps the compiler from dropping the loop that produces it.
    benchmark::DoNotOptimize(matches);
  }
  // The number of zones is reported with the time because the cost grows with it, so results are
  // comparable only for lists of like size.
  state.counters["zones"] = double(zones.size());
}
BENCHMARK(BM_MatchEveryZoneName)->Unit(benchmark::kMillisecond);

// The same keystrokes through the menu's own matcher, which lowers the names once.
void BM_MatchEveryZoneNameIndexed(benchmark::State& state) {
  const QStringList& zones = EntityDetailsOffsetTile::referenceTimezones();
  // Kept outside the loop so that what it has prepared for the names carries over from one
  // keystroke to the next, as it would while a menu stays open.
  EntityDetailsOffsetTile::ZoneSearch search;
  qsizetype key = 0;
  for (auto _ : state) {
    const QString& query = kKeystrokes[key++ % kKeystrokes.size()];
    int matches = 0;
    for (const QString& zone : zones) matches += search.matches(zone, query);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["zones"] = double(zones.size());
}
BENCHMARK(BM_MatchEveryZoneNameIndexed)->Unit(benchmark::kMillisecond);

// One keystroke in the open menu's search field until the rows it leaves are laid out.
void BM_OpenMenuKeystroke(benchmark::State& state) {
  QTemporaryDir dir;
  BoxStore store(dir.path());
  Box* box = nullptr;
  openInto(store, box);
  // This clock moves only when the bench advances it, so no animation runs on by itself during a
  // timed keystroke.
  ManualAnimationClock animation;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget root;
  new LocalizationScope(&root, *AppLocale::parse(u"en"));
  // The clock and the theme are attached to the root before the tile is made, so the tile and its
  // children can find them by looking up through their parents.
  AncestorLookup::provide(&root, &animation);
  AncestorLookup::provide(&root, &theme);
  root.setLayout(new QVBoxLayout);
  root.resize(420, 760);
  auto* tile = new EntityDetailsOffsetTile(
      Entity("e1", "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>("Asia/Tokyo")),
      *box, 1768478400000, &root);
  root.layout()->addWidget(tile);
  root.show();
  QCoreApplication::processEvents();
  // The menu is opened and its animation carried forward before the loop, so the samples hold the
  // cost of filtering and not that of opening.
  tile->dropdown()->handleTap();
  animation.advance(1000);
  QCoreApplication::processEvents();
  qsizetype key = 0;
  std::vector<double> keystrokeMs;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // Setting the text sets off the filter, and processEvents then runs the layout work it has
    // posted. Both belong to the sample; without the second call the rows would still be waiting
    // to be laid out.
    tile->searchController()->setText(kKeystrokes[key++ % kKeystrokes.size()]);
    QCoreApplication::processEvents();
    keystrokeMs.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  // The menu is taken down while the tile and the root it belongs to still exist.
  tile->dropdown()->removeDropdownRoute();
  std::sort(keystrokeMs.begin(), keystrokeMs.end());
  // Picks from the sorted samples by rank, without interpolating. With 16 samples, 0.5 gives index
  // 8 and 0.95 gives 15.2, cut to 15, the slowest one. The min keeps a fraction of 1 inside the
  // vector, which must not be empty.
  const auto at = [&](double fraction) {
    return keystrokeMs[std::min(keystrokeMs.size() - 1,
                                std::size_t(fraction * keystrokeMs.size()))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
}
BENCHMARK(BM_OpenMenuKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

// The bench has its own main because order matters here: the platform has to be set before
// QApplication is constructed, which is when Qt picks it, and the zone database has to be loaded
// before a benchmark reads zones.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  meridale::ZoneDatabase::load();
  return meridale::bench::runBenchmarks(argc, argv);
}
