// The root view from construction to its first painted frame: theme, language scope, menu bar,
// title handler, router view with the home page, strip and banner, all painted once offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/l10n/locale_controller.h"
#include "app/main/meridale_app.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"

namespace {

using namespace meridale;

void ensureApp() {
  static int argc = 1;
  static char name[] = "root_view_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application\'s
    // input devices would be.
    new QApplication(argc, argv);
  }
}

void BM_RootViewToFirstFrame(benchmark::State& state) {
  ensureApp();
  QTemporaryDir dir;
  BoxStore boxes(dir.path());
  Box* settings = test::runTask(boxes.openBox(SettingsBox::kBoxName));
  LocaleController locale{SettingsBox(*settings)};
  PreferencesStore preferences(dir.path() + "/preferences.json");
  ServiceLocator locator;
  RouteGuardValues onboarded{.onboarded = true,
                             .isAuthenticated = true,
                             .hasAccount = true,
                             .hasUser = true,
                             .isAnonymous = true};
  Router router(appRouterConfig(kHomeLocation, [&] { return onboarded; }));
  for (auto _ : state) {
    MeridaleApp root(router, ThemeMode::dark,
                     {.locator = &locator,
                      .settings = settings,
                      .localeController = &locale,
                      .preferences = &preferences});
    root.resize(400, 760);
    benchmark::DoNotOptimize(root.grab());
  }
}
BENCHMARK(BM_RootViewToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
