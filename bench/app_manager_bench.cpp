// The account store's cache start-up (part of the cold-start budget): a fresh store reads the
// cached uid, account, user and 100 or 1,000 shared entities from the real preferences file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/services/app_manager/app_manager.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace meridale;

// Blocks on a coroutine by running the event loop until it ends, so plain benchmark code can call
// the storage API. The application object has to exist first.
template <class T>
T wait(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// Republishes _initFromCache as public, so the benchmark can time that step alone.
class CacheStartStore : public AppManager {
 public:
  using AppManager::_initFromCache;
  using AppManager::AppManager;
};

// Builds a distinct but repeatable entity: i = 3 gives entity3, named Person 3, owned by uid.
Entity entityNumber(int i, const std::string& uid) {
  return Entity::fromJson(
      Json{{"id", "entity" + std::to_string(i)},
           {"owner", uid},
           {"roles", {{uid, "owner"}}},
           {"users", {uid}},
           {"name", "Person " + std::to_string(i)},
           {"photoUrl", "https://example.com/p" + std::to_string(i)},
           {"userLocation", {{"type", "timezone"}, {"timezone", "Europe/Paris"}}}});
}

// Writes a complete cache into a temporary folder, so that each store built on it starts as on a
// later launch. The order in the constructor matters: application object, zones, storage, then the
// cached records.
struct Fixture {
  explicit Fixture(int entities) {
    // Static because QCoreApplication keeps referring to argc and argv, and it outlives a single
    // fixture.
    static int argc = 1;
    static char name[] = "app_manager_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    ZoneDatabase::load();
    // As in the app, which logs nothing unless asked to.
    VellLogger::init(LogMode::silent, false);
    // Storage is shared by the process, so whatever is open is closed before the new backend goes
    // in.
    VellStorage::close();
    auto backend = std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.filePath("preferences.json")));
    VellStorage& storage = *wait(VellStorage::init(std::move(backend)));

    const std::string uid = "u1";
    std::vector<Entity> shared;
    Json ids = Json::array();
    for (int i = 0; i < entities; ++i) {
      shared.push_back(entityNumber(i, uid));
      // The account lists the same ids the container holds: 100 entities give entity0 to entity99.
      ids.push_back("entity" + std::to_string(i));
    }
    wait(storage.setString("last_uid", "u1"));
    wait(storage.setString(
        "account",
        QString::fromStdString(Json{{"id", uid}, {"name", "Ana"}, {"entityIds", ids}}.dump())));
    // The user record borrows the shape of entity 0 and swaps its id for the uid, so entity0
    // becomes u1.
    auto user = entityNumber(0, uid).toJson();
    user["id"] = uid;
    wait(storage.setString("user", QString::fromStdString(user.dump())));
    auto* container = wait(storage.jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& e) { return QString::fromStdString(e.id()); },
        [](const Entity& e) { return e.toJson(); }));
    wait(container->addAll(std::move(shared)));

    EmbeddedAuth::Options authOptions;
    authOptions.serverFolder = dir.filePath("cloud");
    authOptions.sessionPath = dir.filePath("session.json");
    auth = std::make_unique<EmbeddedAuth>(std::move(authOptions));
    EmbeddedDocumentStore::Options documentOptions;
    documentOptions.databasePath = dir.filePath("cloud/documents.sqlite");
    // Reports nobody as signed in to the document store.
    documentOptions.currentUid = [] { return std::optional<std::string>(); };
    documents = std::make_unique<EmbeddedDocumentStore>(std::move(documentOptions));
  }
  // Runs before the members are destroyed, so storage closes while its folder still exists.
  ~Fixture() { VellStorage::close(); }

  // Declared first and so destroyed last, after auth and documents, whose files lie in it.
  QTemporaryDir dir;
  std::unique_ptr<EmbeddedAuth> auth;
  std::unique_ptr<EmbeddedDocumentStore> documents;
  ServiceLocator locator;
};

// The fixture is built once outside the loop, so writing the cache is not timed. Constructing and
// destroying the store are, as both happen while the clock runs.
void BM_InitFromCache(benchmark::State& state) {
  const int entities = static_cast<int>(state.range(0));
  Fixture fixture(entities);
  for (auto _ : state) {
    CacheStartStore store(*fixture.auth, *fixture.documents, fixture.locator);
    benchmark::DoNotOptimize(wait(store._initFromCache()));
    // The check is kept off the clock. It turns a run that loaded too few entities into an error,
    // which would otherwise look like a very fast start.
    state.PauseTiming();
    if (store.entities().size() != static_cast<std::size_t>(entities))
      state.SkipWithError("the cache did not load");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitFromCache)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
