/*
 * Checks the copying of entities, account and user from the old box files into VellStorage. Each
 * test fills boxes with `putLegacy`, runs the migration and reads the result back through
 * `entities`, `item` or `storedKeys`. Both stores live in one temporary folder. Failures do not
 * reach the caller as exceptions, so the captured log is where the tests look for them.
 */
#include "app/main/cache_migration.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "packages/core/entity.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// `arg` fills both places in one pass, so a percent sign in the id is not taken for a second
// placeholder.
QString entityJson(const char* id, const char* name) {
  return QString(R"({"id":"%1","owner":"u1","roles":{},"name":"%2",)"
                 R"("userLocation":{"type":"timezone","timezone":"Europe/Paris"}})")
      .arg(id, name);
}

// The older layout: the place sits under "city" and there is no "userLocation".
const char* const kLegacyCityEntity =
    R"({"id":"e2","owner":"u1","roles":{},"city":{"type":"geoname","geoname_id":2988507,)"
    R"("name":"Paris","country_code":"FR","country":"France","latitude":48.85,)"
    R"("longitude":2.35,"timezone":"Europe/Paris"}})";

QString accountJson(const char* id) { return QString(R"({"id":"%1","entityIds":[]})").arg(id); }

class CacheMigrationTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  CacheMigrationTest() : boxes(dir.path() + "/boxes") {
    runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
  }
  // The storage is one instance for the whole process, so it is closed before the next test
  // initialises it with another folder. This body runs while `dir` still exists.
  ~CacheMigrationTest() override { VellStorage::close(); }

  // Writing to a key that is already filled replaces its value, which the retry test relies on.
  void putLegacy(const char* box, QList<std::pair<quint32, QString>> values) {
    Box* legacy = runTask(boxes.openBox(box));
    for (const auto& [key, value] : values) runTask(legacy->put(BoxKey(key), value));
  }

  JsonStorageContainer<Entity>& entities() {
    return *runTask(VellStorage::instance().jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& entity) { return QString::fromStdString(entity.id()); },
        [](const Entity& entity) { return entity.toJson(); }));
  }

  // Empty when the key is not stored, so a test can tell a missing item from one with content.
  std::optional<Json> item(const char* key) {
    const auto text = runTask(VellStorage::instance().getString(key));
    return text ? std::optional(Json::parse(text->toStdString())) : std::nullopt;
  }

  QStringList storedKeys() { return runTask(VellStorage::instance().getKeys()); }

  QTemporaryDir dir;
  // Has to stay below `dir`: its constructor reads that path, and it is destroyed before the
  // folder is removed.
  BoxStore boxes;
  test::LogCapture log;
};

// An install with nothing to copy logs the same message as one that was migrated before.
TEST_F(CacheMigrationTest, FreshInstallCreatesTheEmptyBoxAndWritesNothing) {
  runTask(migrateCachesToLocalStorage(boxes));
  EXPECT_TRUE(boxes.isBoxOpen("entities"));
  EXPECT_TRUE(QFile::exists(dir.path() + "/boxes/entities.box"));
  EXPECT_TRUE(storedKeys().isEmpty());
  EXPECT_TRUE(
      log.contains("Entities cache already migrated to local storage. Skipping migration."));
}

// A single stored entity is enough to skip everything, the account included, although that was
// never copied.
TEST_F(CacheMigrationTest, FilledContainerSkipsEvenWithLegacyData) {
  runTask(entities().add(Entity::fromJson(Json::parse(entityJson("e9", "Kept").toStdString()))));
  putLegacy("entities", {{0, entityJson("e1", "Legacy")}});
  putLegacy("account", {{0, accountJson("u1")}});
  runTask(migrateCachesToLocalStorage(boxes));
  const auto stored = runTask(entities().getValues());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id(), "e9");
  EXPECT_FALSE(item("account"));
}

TEST_F(CacheMigrationTest, CopiesEntitiesWithLaterDuplicatesWinningAndTheFirstAccountAndUser) {
  // Keys 0 and 2 both hold entity e1. The result has two entities, with e1 still in first place
  // but carrying the name "New" from key 2.
  putLegacy("entities",
            {{0, entityJson("e1", "Old")}, {1, kLegacyCityEntity}, {2, entityJson("e1", "New")}});
  // Key order, not insertion order, decides which account is first.
  putLegacy("account", {{5, accountJson("later")}, {2, accountJson("first")}});
  // The box is called "user_data", but its first value is stored under "user".
  putLegacy("user_data", {{0, entityJson("u1", "Me")}, {1, entityJson("u2", "Other")}});
  runTask(migrateCachesToLocalStorage(boxes));

  EXPECT_TRUE(log.contains("Migrating caches to local storage."));
  const auto stored = runTask(entities().getValues());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].id(), "e1");
  EXPECT_EQ(stored[0].name(), "New");
  // The legacy "city" layout is stored in the current one.
  const Json converted = stored[1].toJson();
  EXPECT_FALSE(converted.contains("city"));
  EXPECT_EQ(converted["userLocation"]["type"], "geoname");
  EXPECT_EQ(item("account").value()["id"], "first");
  EXPECT_EQ(item("user").value()["id"], "u1");
}

// The copy is all or nothing: the valid entity at key 0 is not stored either, because key 1 cannot
// be parsed. The container stays empty, and so the next run does not skip.
TEST_F(CacheMigrationTest, UnreadableValueAddsNothingAndIsRetriedOnTheNextLaunch) {
  putLegacy("entities", {{0, entityJson("e1", "Ann")}, {1, "not json"}});
  runTask(migrateCachesToLocalStorage(boxes));
  EXPECT_TRUE(runTask(entities().getValues()).empty());
  EXPECT_EQ(log.at(LogLevel::error), QStringList{"Error migrating caches to local storage."});

  // Replaces only the broken value at key 1. Ann is still in the box at key 0, which makes two
  // entities after the second run.
  putLegacy("entities", {{1, entityJson("e2", "Bo")}});
  runTask(migrateCachesToLocalStorage(boxes));
  EXPECT_EQ(runTask(entities().getValues()).size(), 2u);
}

TEST_F(CacheMigrationTest, WithoutVellStorageLogsAndReturns) {
  // The fixture has already opened the storage, so it is closed here to make the migration fail.
  VellStorage::close();
  putLegacy("entities", {{0, entityJson("e1", "Ann")}});
  runTask(migrateCachesToLocalStorage(boxes));
  EXPECT_EQ(log.at(LogLevel::error), QStringList{"Error migrating caches to local storage."});
}

}  // namespace
}  // namespace meridale
