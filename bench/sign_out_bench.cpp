// Sign-out of a user with 100 cached entities, from the call to "/welcome" painted in the same
// window: in process and offscreen, each iteration on a fresh data folder relaunched signed in.
// The target is under 300 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/main/app_startup.h"
#include "app/routing/router.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "bench/bench_entities.h"
#include "packages/core/entity.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/embedded_auth.h"
#include "platform/crash_reporting/crash_reporting.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace meridale;

const int kEntities = meridale::bench::entityCount(100);

// Built outside the coroutine: g++ 12 miscompiles braced JSON initialisers in coroutines.
std::vector<Entity> makeEntities(const std::string& uid) {
  std::vector<Entity> items;
  for (int i = 0; i < kEntities; ++i) {
    items.push_back(Entity::fromJson(
        Json{{"id", "entity" + std::to_string(i)},
             {"owner", uid},
             {"roles", {{uid, "owner"}}},
             {"name", "Person " + std::to_string(i)},
             {"userLocation", {{"type", "timezone"}, {"timezone", "Europe/Paris"}}}}));
  }
  return items;
}

QString accountOf(const std::string& uid) {
  Json ids = Json::array();
  for (int i = 0; i < kEntities; ++i) ids.push_back("entity" + std::to_string(i));
  return QString::fromStdString(Json{{"id", uid}, {"entityIds", ids}}.dump());
}

QCoro::Task<> cacheSignedInUser(AppStartup& app) {
  const AuthUser user = co_await app.auth()->signInAnonymously();
  VellStorage& storage = VellStorage::instance();
  auto* entities = co_await storage.jsonContainer<Entity>(
      "entities", &Entity::fromJson,
      [](const Entity& entity) { return QString::fromStdString(entity.id()); },
      [](const Entity& entity) { return entity.toJson(); });
  std::vector<Entity> items = makeEntities(user.uid);
  const QString account = accountOf(user.uid);
  co_await entities->addAll(std::move(items));
  co_await storage.setString("account", account);
  co_await storage.setString("last_uid", QString::fromStdString(user.uid));
}

// One launch of the app in `dir`, ended as the process would end it.
class Launch {
 public:
  Launch(const QTemporaryDir& dir, ServiceLocator& locator) : m_locator(locator) {
    StartupOptions options;
    options.boxFolder = dir.path() + "/boxes";
    options.dataFolder = dir.path() + "/data";
    options.preferencesPath = dir.path() + "/preferences.json";
    options.locator = &locator;
    app = std::make_unique<AppStartup>(options);
    QCoro::waitFor(app->main());
  }
  ~Launch() {
    QCoro::waitFor(m_locator.reset());
    app.reset();
    VellStorage::close();
    EventsRecorder::close();
    StatService::dispose();
    CrashReporting::install(nullptr);
  }

  std::unique_ptr<AppStartup> app;

 private:
  ServiceLocator& m_locator;
};

// The application, with a home of its own so that nothing reaches the user's folders.
void ensureApp() {
  static int argc = 1;
  static char name[] = "sign_out_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  static QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: at exit the platform plugin is gone before a static application\'s
  // input devices would be.
  new QApplication(argc, argv);
}

void BM_SignOutToWelcomePainted(benchmark::State& state) {
  ensureApp();
  ServiceLocator locator;
  for (auto _ : state) {
    QTemporaryDir dir;
    {
      Launch first(dir, locator);
      QCoro::waitFor(cacheSignedInUser(*first.app));
    }
    Launch signedIn(dir, locator);
    AppStartup& app = *signedIn.app;
    AppManager& store = locator.get<AppManager>();
    if (store.entities().size() != kEntities) {
      state.SkipWithError("the relaunch did not show the cached entities");
      return;
    }
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(store.signOut(app.window().rootView()));
    QCoreApplication::processEvents();
    const QImage painted = app.window().grab().toImage();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (app.router()->currentLocation() != "/welcome" || painted.isNull()) {
      state.SkipWithError("the sign-out did not end on /welcome");
      return;
    }
    state.SetIterationTime(elapsed);
  }
}
BENCHMARK(BM_SignOutToWelcomePainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
