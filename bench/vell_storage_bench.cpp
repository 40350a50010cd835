// Preferences store through VellStorage: one read, one write, and getAll of a container of
// 500 items, all against the real file backend in a temporary folder.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"

namespace {

using Json = nlohmann::ordered_json;
using meridale::VellStorage;

// Blocks until the task is done and returns its result, which lets plain benchmark code call the
// coroutine interface. A task can only be moved, hence the std::move.
template <class T>
T wait(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// One store over a fresh file, with `items` entity-like records in the container "entities"
// and a handful of plain keys beside them.
struct Fixture {
  explicit Fixture(int items) {
    static int argc = 1;
    static char name[] = "vell_storage_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // The store is opened and closed through static calls, so one left open is closed before this
    // fixture opens its own.
    VellStorage::close();
    auto backend = std::make_unique<meridale::SharedPreferencesBackend>(
        std::make_shared<meridale::PreferencesStore>(dir.filePath("preferences.json")));
    store = wait(VellStorage::init(std::move(backend)));
    for (int i = 0; i < 10; ++i)
      wait(store->setString("plain_" + QString::number(i), "value " + QString::number(i)));
    // The conversions to and from JSON return their input unchanged, so the figures show the cost
    // of storage and not of building entities. The middle function supplies the key of an item,
    // its "id" field.
    container = wait(store->jsonContainer<Json>(
        "entities", [](const Json& json) { return json; },
        [](const Json& item) { return QString::fromStdString(item.at("id").get<std::string>()); },
        [](const Json& item) { return item; }));
    // With zero items the list stays empty and only the ten plain keys hold data.
    std::vector<Json> entities;
    for (int i = 0; i < items; ++i)
      entities.push_back({{"id", "entity_" + std::to_string(i)},
                          {"name", "Entity number " + std::to_string(i)},
                          {"location", {{"type", "timezone"}, {"timezone", "Europe/Lisbon"}}},
                          {"ownerId", "u1"},
                          {"updatedAt", 1700000000000 + i}});
    wait(container->addAll(entities));
  }
  // The body of a destructor runs before the members are destroyed, so the store is closed while
  // its temporary folder still exists.
  ~Fixture() { VellStorage::close(); }

  QTemporaryDir dir;
  VellStorage* store = nullptr;
  meridale::JsonStorageContainer<Json>* container = nullptr;
};

// Reads one of the plain keys the fixture wrote. The argument is the number of entities stored
// beside it, so comparing 0 with 500 shows what the size of the rest costs a single read.
void BM_Read(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(wait(fixture.store->getString("plain_3")));
}
BENCHMARK(BM_Read)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Write(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  int i = 0;
  // The number grows with each write, so no write repeats the value already stored.
  for (auto _ : state) wait(fixture.store->setString("plain_3", QString::number(i++)));
}
BENCHMARK(BM_Write)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_GetAll(benchmark::State& state) {
  Fixture fixture(500);
  for (auto _ : state) benchmark::DoNotOptimize(wait(fixture.container->getAll()));
}
BENCHMARK(BM_GetAll)->Unit(benchmark::kMillisecond);

}  // namespace
