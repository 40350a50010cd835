// The location search view: a keystroke until the local tiles it brings are painted, and the
// first paint of the empty query, which lists every country behind lazy placeholders.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/location_selector/location_search_view.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

namespace {

using namespace meridale;
using namespace std::chrono_literals;

void ensureApp() {
  static int argc = 1;
  static char name[] = "location_search_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application\'s
    // input devices would be.
    new QApplication(argc, argv);
    ZoneDatabase::load();
  }
}

QCoro::Task<void> openInto(BoxStore& store, Box*& box) {
  box = co_await store.openBox(SettingsBox::kBoxName);
}

// A shown window with a language, a theme, a settings box and the manual animation clock.
struct Page {
  Page() : store(dir.path()) {
    openInto(store, box);
    new LocalizationScope(&root, *AppLocale::parse(u"en"));
    AncestorLookup::provide(&root, &animation);
    AncestorLookup::provide(&root, &theme);
    root.setLayout(new QVBoxLayout);
    root.layout()->setContentsMargins(0, 0, 0, 0);
    root.resize(420, 760);
    root.show();
  }
  // A backend that is never reached: the debounce outlasts every run.
  static LocationSearchOptions options() {
    return {.backend = {
                .search = [](QString, int, SearchSourceMode) -> QCoro::Task<PlaceSearchResult> {
                  co_return PlaceSearchResult{};
                },
                .searchByCoordinates = [](int, double, double) -> QCoro::Task<PlaceSearchResult> {
                  co_return PlaceSearchResult{};
                },
                .logSearch = [](const QString&) {}},
            .debounce = 3600s};
  }
  struct App {
    App() { ensureApp(); }
  } app;
  QTemporaryDir dir;
  BoxStore store;
  Box* box = nullptr;
  ManualAnimationClock animation;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget root;
};

void settleAndPaint(QWidget& root) {
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(root.grab());
}

// Alternates between two zone queries, so each keystroke replaces the shown tiles.
void BM_KeystrokeToImmediateTiles(benchmark::State& state) {
  Page page;
  auto* view = new LocationSearchView(*page.box, {}, Page::options(), &page.root);
  page.root.layout()->addWidget(view);
  settleAndPaint(page.root);
  const QString queries[] = {"america/", "europe/"};
  int i = 0;
  for (auto _ : state) {
    view->searchField()->setText(queries[i++ % 2]);
    settleAndPaint(page.root);
  }
  state.counters["tiles"] = double(view->state().immediateResults().size());
}
BENCHMARK(BM_KeystrokeToImmediateTiles)->Unit(benchmark::kMillisecond);

// A view opened on the empty text, up to its first painted frame.
void BM_EmptyQueryFirstPaint(benchmark::State& state) {
  Page page;
  for (auto _ : state) {
    auto* view =
        new LocationSearchView(*page.box, {.initialQuery = QString()}, Page::options(), &page.root);
    page.root.layout()->addWidget(view);
    view->show();
    settleAndPaint(page.root);
    state.PauseTiming();
    delete view;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EmptyQueryFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
