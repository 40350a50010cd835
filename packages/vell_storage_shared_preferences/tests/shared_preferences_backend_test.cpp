/*
 * Checks the storage layer end to end: VellStorage over SharedPreferencesBackend over a
 * PreferencesStore on a real file. runTask runs each coroutine to its result, so the tests read as
 * plain steps. What was written is checked through VellStorage and through a separate
 * PreferencesStore on the same path, which also plays the part of other code using the file. The
 * open instance belongs to its thread and must be closed before init gives a new one.
 */
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QThread>

#include "packages/vell_storage/vell_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using meridale::PreferencesStore;
using meridale::SharedPreferencesBackend;
using meridale::StoredValue;
using meridale::VellStorage;
using meridale::test::runTask;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

namespace {

class SharedPreferencesBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An instance still open would be returned by init in place of a new one over this path.
    VellStorage::close();
    m_path = QDir(meridale::test::tempRoot()).filePath("backend/preferences.json");
    QFile::remove(m_path);
    m_store = open();
  }
  void TearDown() override { VellStorage::close(); }

  VellStorage* open() {
    return runTask(VellStorage::init(
        std::make_unique<SharedPreferencesBackend>(std::make_shared<PreferencesStore>(m_path))));
  }

  QString m_path;
  VellStorage* m_store = nullptr;
};

TEST_F(SharedPreferencesBackendTest, TypedValuesSurviveARestart) {
  runTask(m_store->setString("text", "7"));
  runTask(m_store->setInt("int", 7));
  runTask(m_store->setBool("bool", false));
  runTask(m_store->set("double", 7.5));
  runTask(m_store->setJson("json", {{"a", 1}}));
  // Without this close, open() would return the same instance and the reads below would not prove
  // a restart.
  VellStorage::close();
  m_store = open();

  EXPECT_EQ(runTask(m_store->getString("text")), QString("7"));
  EXPECT_EQ(runTask(m_store->getInt("int")), 7);
  EXPECT_EQ(runTask(m_store->getBool("bool")), false);
  EXPECT_EQ(PreferencesStore(m_path).value("double"), StoredValue(7.5));
  EXPECT_EQ(runTask(m_store->getJson("json")), (Json{{"a", 1}}));
  // A value is read only as the type it was written with.
  EXPECT_THROW(runTask(m_store->getString("int")), std::runtime_error);
}

TEST_F(SharedPreferencesBackendTest, InitTwiceKeepsTheFirstStore) { EXPECT_EQ(open(), m_store); }

TEST_F(SharedPreferencesBackendTest, ClearRemovesKeysWrittenByOtherCode) {
  runTask(m_store->setString("mine", "x"));
  PreferencesStore(m_path).setValue("theirs", qint64(1));
  runTask(m_store->clear());
  EXPECT_TRUE(PreferencesStore(m_path).keys().isEmpty());
}

// Each worker thread has its own store over the one file: another worker's write is seen on
// the next read but notifies nobody here.
TEST_F(SharedPreferencesBackendTest, AnotherWorkersWriteIsReadButNotHeard) {
  int heard = 0;
  m_store->addListener(meridale::makeStorageCallback([&] { ++heard; }));
  VellStorage* workerStore = nullptr;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    workerStore = open();
    runTask(workerStore->setString("k", "from worker"));
    VellStorage::close();
  }));
  worker->start();
  worker->wait();
  // The worker has closed its instance by now, so only the address is compared. That close leaves
  // m_store open, which is still read below.
  EXPECT_NE(workerStore, m_store);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(runTask(m_store->getString("k")), QString("from worker"));
}

TEST_F(SharedPreferencesBackendTest, ContainersRoundTripThroughTheFile) {
  using Item = Json;
  auto* container = runTask(m_store->jsonContainer<Item>(
      "entities", [](const Json& json) { return json; },
      [](const Item& item) { return QString::fromStdString(item.at("id").get<std::string>()); },
      [](const Item& item) { return item; }));
  // The second id contains the separator between container and id, so reading it back must strip
  // only the first one: entities___x___y gives x___y.
  runTask(container->addAll(std::vector<Item>{Json{{"id", "e1"}}, Json{{"id", "x___y"}}}));
  EXPECT_THAT(PreferencesStore(m_path).keys(), ElementsAre("entities___e1", "entities___x___y"));
  const auto all = runTask(container->getAll());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.at("x___y"), (Json{{"id", "x___y"}}));
  // A replacement is one batch in the file: the stale item goes, the others' keys stay.
  PreferencesStore(m_path).setValue("theirs", qint64(1));
  runTask(
      container->replaceAll(std::vector<Item>{Json{{"id", "e2"}}, Json{{"id", "e1"}, {"v", 2}}}));
  // e1 keeps its place although its value changed, x___y is gone, and e2 is new and so comes last,
  // after the foreign key.
  EXPECT_THAT(PreferencesStore(m_path).keys(),
              ElementsAre("entities___e1", "theirs", "entities___e2"));
  EXPECT_EQ(runTask(container->get("e1")), (Json{{"id", "e1"}, {"v", 2}}));
  // Clearing a container removes its own keys only, unlike clearing the whole storage.
  runTask(container->clear());
  EXPECT_THAT(PreferencesStore(m_path).keys(), ElementsAre("theirs"));
}

}  // namespace
