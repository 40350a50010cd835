/*
 * Tests LocationManager with working parts around it: an embedded document store whose sqlite file
 * plays the server, preference storage in a temporary directory, and loopback HTTP servers as
 * search backends. The fixture prepares these anew for each test, and manager() then creates the
 * object under test. Configurations reach it directly through onConfigsChanged, from the storage
 * cache, or from the server document. The tests judge it by its results, the type of its clients,
 * the requests the servers recorded and the captured log.
 */
#include "app/services/place_search/location_manager.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include "app/services/place_search/local_geo_names_client.h"
#include "app/services/place_search/supabase_geo_names_client.h"
#include "app/services/place_search/tests/fake_rest_server.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/document_store/document_store_seed.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using namespace std::chrono_literals;
using meridale::test::FakeRestServer;
using meridale::test::runTask;
using nlohmann::ordered_json;

namespace {

// A complete row: its coordinates and zone are there so that it can be read as a place.
constexpr const char* kParisRow =
    R"([{"geoname_id": 2988507, "name": "Paris", "country": "France", "country_code": "FR",
        "latitude": 48.85341, "longitude": 2.3488, "timezone": "Europe/Paris"}])";

// Two backends, "eu" for lite searches and "us" for full ones.
ordered_json configsFor(const QString& liteUrl, const QString& allUrl) {
  // The same shape serves as cached JSON, as the server document and as input to fromJson. The
  // keys differ from every other text here, so a log line holding one can be recognised.
  return {{"liteId", "eu"},
          {"allId", "us"},
          {"configs",
           {{"eu", {{"url", liteUrl.toStdString()}, {"anonKey", "k-eu"}, {"id", "eu"}}},
            {"us", {{"url", allUrl.toStdString()}, {"anonKey", "k-us"}, {"id", "us"}}}}},
          {"lastUpdated", 1700000000000}};
}

// Owns the surroundings of one manager. The manager refers to the document store, so the store has
// to exist before manager() is called and must outlive the result.
class LocationManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The counter gives each test its own directory ("location-manager-1", then "-2"), so no test
    // finds preferences or server data of another.
    static int run = 0;
    m_dir = test::tempRoot() + QStringLiteral("/location-manager-%1").arg(++run);
    m_serverPath = m_dir + "/server.sqlite";
    // Storage is one instance for the whole process, so one left open is closed before the new one
    // is set up.
    VellStorage::close();
    runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(m_dir + "/preferences.json"))));
    // Capturing starts before a manager exists, so its first lines are included.
    m_log.emplace(false);
    // Places resolve their zone as they are built.
    ZoneDatabase::load();
    // Done before the store opens the file, so the server begins without a configuration; tests
    // that want one call writeServerSeed or putServerConfigs.
    withholdServerSeed(m_serverPath);
    m_documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        m_serverPath, [] { return std::optional<std::string>("u1"); }, 10});
  }

  void TearDown() override {
    // The manager goes first because it holds a reference to the store.
    m_manager.reset();
    m_documents.reset();
    VellStorage::close();
    m_log.reset();
    // The environment belongs to the process, so an address left here would become the built-in
    // backend of later tests.
    qunsetenv("MERIDALE_PLACE_SEARCH_URL");
  }

  // Each call replaces the previous manager, so a reference from an earlier call must not be used
  // afterwards.
  LocationManager& manager(LocationManager::Timeouts timeouts = {}) {
    m_manager = std::make_unique<LocationManager>(*m_documents, timeouts);
    return *m_manager;
  }

  // Writes the configs document as the server's operator would, past the access rules.
  void putServerConfigs(const ordered_json& data) {
    // A database error is thrown, so a failed write ends the test instead of looking like a
    // manager that ignored the change.
    SqliteDatabase db(m_serverPath, [](const std::string& m) { throw std::runtime_error(m); });
    SqliteStatement(db,
                    "INSERT OR REPLACE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
        .bind(1, std::string("configs"))
        .bind(2, std::string("database"))
        .bind(3, data.dump())
        .step();
  }

  bool logged(const std::string& message) const {
    return m_log->contains(QString::fromStdString(message));
  }
  // For lines that arrive later: waiting runs the event loop, which lets the store's change reach
  // the manager. It gives up after three seconds.
  bool waitForLog(const std::string& message) {
    return QTest::qWaitFor([&] { return logged(message); }, 3000);
  }

  QString m_dir;
  QString m_serverPath;
  std::unique_ptr<EmbeddedDocumentStore> m_documents;
  std::unique_ptr<LocationManager> m_manager;
  std::optional<test::LogCapture> m_log;
};

TEST_F(LocationManagerTest, RoutesEachSearchToItsBackendAndProcedure) {
  FakeRestServer builtIn, lite, all;
  // builtInPlaceSearchConfig reads the variable whenever it is called, so it is set before a
  // manager is made.
  qputenv("MERIDALE_PLACE_SEARCH_URL", builtIn.url().toUtf8());
  enum class Call { lite, full, coordinates };
  struct Case {
    bool configured;
    Call call;
    FakeRestServer* server;
    const char* procedure;
  };
  // Unconfigured, all three calls go to the built-in server, and lite and full share a procedure.
  // Configured, lite goes to the "eu" server with its own procedure, while full and coordinates go
  // to "us".
  const Case cases[] = {
      {false, Call::lite, &builtIn, "search_geonames"},
      {false, Call::full, &builtIn, "search_geonames"},
      {false, Call::coordinates, &builtIn, "search_geonames_from_coordinates"},
      {true, Call::lite, &lite, "search_geonames_lite"},
      {true, Call::full, &all, "search_geonames"},
      {true, Call::coordinates, &all, "search_geonames_from_coordinates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.configured << " " << int(c.call));
    // Cleared for each case, so the counts below concern a single search.
    for (auto* server : {&builtIn, &lite, &all}) server->requests.clear();
    auto& m = manager();
    if (c.configured)
      runTask(m.onConfigsChanged(SupabaseConfigs::fromJson(configsFor(lite.url(), all.url()))));
    if (c.call == Call::coordinates) {
      runTask(m.searchByCoordinates(5, 40.7, -74.0));
    } else {
      runTask(m.search("Paris", 5,
                       c.call == Call::lite ? SearchSourceMode::lite : SearchSourceMode::full));
    }
    ASSERT_EQ(c.server->requests.size(), 1u);
    EXPECT_EQ(c.server->requests[0].procedure(), c.procedure);
    // Together with the check above, this shows that the other two servers received nothing.
    EXPECT_EQ(builtIn.requests.size() + lite.requests.size() + all.requests.size(), 1u);
  }
}

// With no address in the environment the build setting applies, and the searches need no server.
TEST_F(LocationManagerTest, SearchesTheEmbeddedTableByDefault) {
  auto& m = manager();
  const auto byName = runTask(m.search("Paris", 5, SearchSourceMode::lite));
  EXPECT_FALSE(byName.error);
  ASSERT_FALSE(byName.places.empty());
  EXPECT_EQ(byName.places[0].id(), 2988507);
  // This point is less than half a kilometre from the table's Paris, which should therefore come
  // first of the three.
  const auto near = runTask(m.searchByCoordinates(3, 48.8566, 2.3522));
  ASSERT_EQ(near.places.size(), 3u);
  EXPECT_EQ(near.places[0].name(), "Paris");
}

// A failed search is expected to return no places and an error kind instead of throwing.
TEST_F(LocationManagerTest, ReportsAFailedSearchWithItsKind) {
  FakeRestServer stalled;
  stalled.stall = true;
  qputenv("MERIDALE_PLACE_SEARCH_URL", stalled.url().toUtf8());
  auto& m = manager({.search = 200ms});
  const auto result = runTask(m.search("Paris", 5, SearchSourceMode::full));
  EXPECT_TRUE(result.places.empty());
  EXPECT_EQ(result.error, PlaceSearchError::Kind::timeout);
  EXPECT_TRUE(logged("[Full] Error fetching geonames"));
  // Giving up must also close the connection. The server notices this only while the event loop
  // runs, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stalled.closedConnections == 1; }, 2000));

  // Plain http to another machine is turned down before anything is sent, so this needs no
  // network.
  qputenv("MERIDALE_PLACE_SEARCH_URL", "http://example.org");
  EXPECT_EQ(runTask(manager().searchByCoordinates(1, 0, 0)).error, PlaceSearchError::Kind::refused);
}

// The cache is filled before init and the server is cut off, so the configuration can only come
// from storage.
TEST_F(LocationManagerTest, InitAppliesTheCachedConfigurationBeforeItEndsOffline) {
  runTask(VellStorage::instance().setJson(LocationManager::kStorageKey,
                                          configsFor("https://eu.example", "https://us.example")));
  m_documents->setServerReachable(false);
  auto& m = manager();
  QSignalSpy changed(&m, &LocationManager::configsChanged);
  runTask(m.init());

  ASSERT_TRUE(m.configs());
  EXPECT_EQ(m.configs()->allId(), "us");
  const auto lite = std::dynamic_pointer_cast<SupabaseGeoNamesClient>(m.liteClient());
  ASSERT_TRUE(lite);
  EXPECT_EQ(lite->nameProcedure(), "search_geonames_lite");
  EXPECT_EQ(lite->configId(), "eu");
  // The signal may come during init or after it; the spy exists before init, so both are accepted.
  EXPECT_TRUE(changed.count() == 1 || changed.wait(2000));
  // The keys stay out of the log.
  for (const QString& line : m_log->messages())
    EXPECT_FALSE(line.contains("k-eu")) << line.toStdString();
  EXPECT_TRUE(logged("Clients updated: lite=eu, all=us"));
}

// "asia" is not among the entries, so the document is valid JSON but its allId leads nowhere. It
// is offered first from the cache, then from the server.
TEST_F(LocationManagerTest, IgnoresAConfigurationThatNamesAMissingEntry) {
  ordered_json broken = configsFor("https://eu.example", "https://us.example");
  broken["allId"] = "asia";
  runTask(VellStorage::instance().setJson(LocationManager::kStorageKey, broken));
  auto& m = manager();
  runTask(m.init());
  EXPECT_FALSE(m.configs());
  EXPECT_TRUE(logged("Error parsing cached configs"));
  EXPECT_TRUE(std::dynamic_pointer_cast<LocalGeoNamesClient>(m.liteClient()));

  // From the cloud: logged, and the clients stay.
  putServerConfigs(broken);
  EXPECT_TRUE(waitForLog("Error on the database configs stream"));
  EXPECT_FALSE(m.configs());

  // A readable one then applies.
  QSignalSpy changed(&m, &LocationManager::configsChanged);
  // Replaces the broken document, which shows that the earlier error did not end the subscription.
  putServerConfigs(configsFor("https://eu.example", "https://us.example"));
  EXPECT_TRUE(changed.wait(3000));
  ASSERT_TRUE(m.configs());
  EXPECT_EQ(m.configs()->liteId(), "eu");
  const auto stored = runTask(VellStorage::instance().getJson(LocationManager::kStorageKey));
  ASSERT_TRUE(stored);
  // The cache held "asia" at the start, so "us" shows that the good configuration was also stored.
  EXPECT_EQ((*stored)["allId"], "us");
}

// A missing document gives false without the offline line in the log, which keeps it apart from a
// failed read.
TEST_F(LocationManagerTest, FetchConfigsOnceReadsTheDocumentOnlyWhenNeeded) {
  auto& m = manager();
  EXPECT_FALSE(runTask(m.fetchConfigsOnce()));
  EXPECT_FALSE(m.configs());
  EXPECT_FALSE(logged("Could not fetch database configs (offline?)"));

  writeServerSeed(m_serverPath);
  EXPECT_TRUE(runTask(m.fetchConfigsOnce()));
  ASSERT_TRUE(m.configs());
  EXPECT_EQ(m.configs()->lite().url, "local:");
  const auto lite = std::dynamic_pointer_cast<LocalGeoNamesClient>(m.liteClient());
  ASSERT_TRUE(lite);
  EXPECT_EQ(lite->nameProcedure(), "search_geonames_lite");

  // Known now: no read at all, so even an unreachable server answers true.
  m_documents->setServerReachable(false);
  m_documents->refusePath("configs");
  EXPECT_TRUE(runTask(m.fetchConfigsOnce()));
}

TEST_F(LocationManagerTest, FetchesTheConfigurationBeforeAnyoneSignsIn) {
  // A first run reads it signed out to choose between the welcome and internet-required pages.
  writeServerSeed(m_serverPath);
  // The signed-in store is released before another opens the same file with no user id. The
  // manager is made afterwards because it refers to the store.
  m_documents.reset();
  m_documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
      m_serverPath, [] { return std::optional<std::string>(); }, 10});
  auto& m = manager();
  EXPECT_TRUE(runTask(m.fetchConfigsOnce()));
  ASSERT_TRUE(m.configs());
  EXPECT_EQ(m.configs()->all().url, "local:");
}

// The result is false, as for a missing document, but here the failure has to be logged.
TEST_F(LocationManagerTest, FetchConfigsOnceReportsAnUnreadableDocumentAsFalse) {
  auto& m = manager();
  m_documents->refusePath("configs");
  EXPECT_FALSE(runTask(m.fetchConfigsOnce()));
  EXPECT_TRUE(logged("Could not fetch database configs (offline?)"));
}

// Swaps the configuration while a search waits: the search must finish on the first server, and
// the next one must use the second.
TEST_F(LocationManagerTest, ARunningSearchEndsWithTheClientItStartedWith) {
  FakeRestServer first, second;
  first.body = kParisRow;
  // Holds the answer back long enough for the new configuration to arrive in between.
  first.delayMs = 150;
  auto& m = manager();
  runTask(m.onConfigsChanged(SupabaseConfigs::fromJson(configsFor(first.url(), first.url()))));
  // A QCoro task starts running when it is called, so the search has its client before the
  // configuration changes.
  auto running = m.search("paris", 5, SearchSourceMode::lite);
  runTask(m.onConfigsChanged(SupabaseConfigs::fromJson(configsFor(second.url(), second.url()))));
  // Both configurations use the id "eu", so it is the request counts below that tell the servers
  // apart.
  EXPECT_EQ(std::dynamic_pointer_cast<SupabaseGeoNamesClient>(m.liteClient())->configId(), "eu");

  const auto result = runTask(std::move(running));
  ASSERT_EQ(result.places.size(), 1u);
  EXPECT_EQ(first.requests.size(), 1u);
  EXPECT_TRUE(second.requests.empty());

  runTask(m.search("paris", 5, SearchSourceMode::full));
  EXPECT_EQ(second.requests.size(), 1u);
}

// No document exists during init, so a configuration could only come from the write made after
// dispose.
TEST_F(LocationManagerTest, DisposeEndsTheCloudSubscription) {
  auto& m = manager();
  runTask(m.init());
  m.dispose();
  putServerConfigs(configsFor("https://eu.example", "https://us.example"));
  // Runs the event loop for a while, so that a subscription still alive would have time to deliver
  // the change.
  QTest::qWait(100);
  EXPECT_FALSE(m.configs());
}

}  // namespace
