// The account store against the embedded cloud: saving an entity with its tags as the add page
// does (call to `saved`), and the entities listener's handler with 100 or 500 shared entities,
// unchanged (skipped) or with one entity changed (list and cache rewritten).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/tests/fake_auth_service.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/document_store/embedded_document_store.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace meridale;

// Blocks on an event loop until the coroutine ends, so a timed call covers the task's whole
// asynchronous work. It needs a QCoreApplication, which Fixture creates before its first wait.
template <class T>
T wait(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// Makes the snapshot handler and the cache loader callable from outside, so a bench can hand over
// snapshots itself and time the handler without a subscription.
class BenchStore : public AppManager {
 public:
  using AppManager::_entitiesSubscriberListener;
  using AppManager::_initFromCache;
  using AppManager::AppManager;
};

// The nested braces decide the JSON type: a list of string-keyed pairs becomes an object, so roles
// is {"u1": "owner"}, while users becomes the array ["u1"].
Json entityJson(const std::string& id, const std::string& name) {
  return Json{{"id", id},
              {"owner", "u1"},
              {"roles", {{"u1", "owner"}}},
              {"users", {"u1"}},
              {"name", name},
              {"userLocation", {{"type", "timezone"}, {"timezone", "Europe/Paris"}}}};
}

// The account's entityIds, the cached entities and the snapshots all take their ids from here, so
// they refer to the same entities.
std::string idOf(int i) { return "entity" + std::to_string(i); }

// A signed-in user with `entities` cached shared entities, listed by the account on the server.
struct Fixture {
  explicit Fixture(int entities) {
    static int argc = 1;
    static char name[] = "app_manager_sync_bench";
    static char* argv[] = {name, nullptr};
    // Made once per process and never deleted, as several fixtures are built in one run. Qt keeps
    // references to argc and argv, hence the statics.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    ZoneDatabase::load();
    VellLogger::init(LogMode::silent, false);
    VellStorage::close();
    auto backend = std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.filePath("preferences.json")));
    VellStorage& storage = *wait(VellStorage::init(std::move(backend)));

    auth.user = AuthUser{.uid = "u1"};
    documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        .databasePath = dir.filePath("cloud/documents.sqlite"),
        .currentUid = [] { return std::optional<std::string>("u1"); }});
    Json ids = Json::array();
    std::vector<Entity> shared;
    for (int i = 0; i < entities; ++i) {
      ids.push_back(idOf(i));
      shared.push_back(Entity::fromJson(entityJson(idOf(i), "Person " + std::to_string(i))));
    }
    // The same JSON goes to the server and, below, to the preferences, so cache and cloud agree at
    // the start.
    const Json account{{"id", "u1"}, {"name", "Ana"}, {"entityIds", ids}, {"tags", Json::object()}};
    wait(documents->set("accounts", "u1", account));
    wait(storage.setString("last_uid", "u1"));
    wait(storage.setString("account", QString::fromStdString(account.dump())));
    auto* container = wait(storage.jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& e) { return QString::fromStdString(e.id()); },
        [](const Entity& e) { return e.toJson(); }));
    wait(container->addAll(std::move(shared)));
    // Built only after the preferences are filled, because _initFromCache has to find the uid,
    // account and entities there.
    store = std::make_unique<BenchStore>(auth, *documents, locator);
    wait(store->_initFromCache());
  }
  ~Fixture() {
    // The store goes first, while the storage is still open and the auth service, documents and
    // locator it was given still exist.
    store.reset();
    VellStorage::close();
  }

  // Declared first so that it is destroyed last: the preferences file and the document database
  // both lie in it.
  QTemporaryDir dir;
  test::FakeAuthService auth;
  std::unique_ptr<EmbeddedDocumentStore> documents;
  ServiceLocator locator;
  std::unique_ptr<BenchStore> store;
};

void BM_SaveEntityThenTags(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  int next = 0;
  for (auto _ : state) {
    // A fresh id each time (new0, new1, ...) keeps every save a creation instead of an overwrite.
    const std::string id = "new" + std::to_string(next++);
    Entity entity = Entity::fromJson(entityJson(id, "New person"));
    const EntitySaveResult result = wait(
        fixture.store->saveEntityThenTags(std::move(entity), std::vector<std::string>{"family"}));
    if (result != EntitySaveResult::saved) state.SkipWithError("the entity was not saved");
  }
}
BENCHMARK(BM_SaveEntityThenTags)->Arg(100)->Unit(benchmark::kMillisecond);

QuerySnapshot snapshotOf(int entities, const std::string& firstName) {
  QuerySnapshot snapshot;
  for (int i = 0; i < entities; ++i) {
    DocumentSnapshot document{.collection = "entities", .id = idOf(i), .exists = true};
    // Only entity 0 takes firstName. With "Person 0" the names equal those the fixture cached.
    document.data = entityJson(idOf(i), i == 0 ? firstName : "Person " + std::to_string(i));
    snapshot.docs.push_back(std::move(document));
  }
  return snapshot;
}

void BM_EntitiesSnapshotUnchanged(benchmark::State& state) {
  const int entities = static_cast<int>(state.range(0));
  Fixture fixture(entities);
  const QuerySnapshot snapshot = snapshotOf(entities, "Person 0");
  // Delivered once before timing, so that the first timed call already repeats a snapshot.
  wait(fixture.store->_entitiesSubscriberListener(snapshot));
  for (auto _ : state) wait(fixture.store->_entitiesSubscriberListener(snapshot));
}
BENCHMARK(BM_EntitiesSnapshotUnchanged)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_EntitiesSnapshotOneChanged(benchmark::State& state) {
  const int entities = static_cast<int>(state.range(0));
  Fixture fixture(entities);
  // Alternates, so that every snapshot differs from the one before in one entity.
  const QuerySnapshot snapshots[] = {snapshotOf(entities, "Renamed"),
                                     snapshotOf(entities, "Person 0")};
  // Starts at "Renamed" because the cache holds "Person 0": the first timed snapshot is a change
  // too, then the turns go 1, 0, 1.
  int turn = 0;
  for (auto _ : state) {
    wait(fixture.store->_entitiesSubscriberListener(snapshots[turn]));
    turn = 1 - turn;
  }
  // Checked after the loop, at no cost to the timing. It compares the count only, not the names.
  if (fixture.store->entities().size() != static_cast<std::size_t>(entities))
    state.SkipWithError("the entities did not arrive");
}
BENCHMARK(BM_EntitiesSnapshotOneChanged)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
