/*
 * Exercises JSON containers on a store whose backend lives in memory. Tests write through a
 * container, then compare what it reads back, the raw keys and values in the backend, and the
 * order in which listeners fire. A stored key is the container name, then "___", then the item id,
 * so several tests plant foreign or damaged keys through the store itself to see how a container
 * treats them. SetUp opens the entities container anew for each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "packages/vell_storage/tests/storage_fixture.h"
#include "packages/vell_storage/vell_storage.h"
#include "tests/support/log_capture.h"

using meridale::BadStateError;
using meridale::JsonStorageContainer;
using meridale::StoredValue;
using meridale::VellStorage;
using meridale::test::messageOf;
using meridale::test::runTask;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

namespace {

struct Item {
  QString id;
  int value = 0;
  bool operator==(const Item&) const = default;
};

// at throws on a missing field and get throws on a wrong type, so damaged JSON fails here instead
// of giving a half-filled Item.
Item itemFromJson(const Json& json) {
  return {QString::fromStdString(json.at("id").get<std::string>()), json.at("value").get<int>()};
}
// Field order matters here: ordered_json keeps id before value, and a test compares the stored
// text literally.
Json itemToJson(const Item& item) { return {{"id", item.id.toStdString()}, {"value", item.value}}; }
QString itemId(const Item& item) { return item.id; }

struct Other {};

class StorageContainerTest : public meridale::test::MemoryStorageTest {
 protected:
  // The base SetUp must run first, because it creates the m_store that container uses.
  void SetUp() override {
    MemoryStorageTest::SetUp();
    m_entities = container("entities");
  }

  // Returns a pointer that the store's registry also hands out, so it must not be deleted, and a
  // second call with the same name gives the same object.
  JsonStorageContainer<Item>* container(const QString& name) {
    return runTask(m_store->jsonContainer<Item>(name, itemFromJson, itemId, itemToJson));
  }

  JsonStorageContainer<Item>* m_entities = nullptr;
};

TEST_F(StorageContainerTest, StoresItemsUnderThePrefixedKey) {
  runTask(m_entities->add({"e1", 1}));
  // Shares the letters entities but not the full prefix entities___, so e2 must not appear among
  // the decoded keys.
  runTask(m_store->setString("entitiesX___e2", "{}"));
  EXPECT_EQ(m_backend->values.at("entities___e1"),
            StoredValue(QString(R"({"id":"e1","value":1})")));
  EXPECT_THAT(runTask(m_entities->getDecodedKeys()), ElementsAre("e1"));
  EXPECT_EQ(runTask(m_entities->get("e1")), (Item{"e1", 1}));
  EXPECT_EQ(runTask(m_entities->get("missing")), std::nullopt);
  EXPECT_TRUE(runTask(m_entities->containsKey("e1")));
  EXPECT_TRUE(runTask(m_entities->isNotEmpty()));
}

// Ids are generated from an alphabet that holds "_", so "___" can occur inside one: the id is
// everything after the container's prefix.
TEST_F(StorageContainerTest, AcceptsAnIdHoldingTheDelimiter) {
  runTask(m_entities->add({"a___b", 2}));
  EXPECT_TRUE(m_backend->values.find("entities___a___b") != m_backend->values.end());
  EXPECT_THAT(runTask(m_entities->getDecodedKeys()), ElementsAre("a___b"));
  EXPECT_EQ(runTask(m_entities->get("a___b")), (Item{"a___b", 2}));
  const auto all = runTask(m_entities->getAll());
  ASSERT_EQ(all.size(), 1u);
  // Cutting only the leading entities___ from entities___a___b leaves a___b; splitting at the last
  // delimiter would leave b.
  EXPECT_EQ(all.begin()->first, "a___b");
}

TEST_F(StorageContainerTest, RefusesBadIdsAndNames) {
  struct Case {
    QString id;
    std::string message;
  };
  for (const Case& c :
       {Case{"", "Key cannot be empty"}, Case{" \t", "Key cannot be only whitespace"}})
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { runTask(m_entities->set(c.id, {})); }),
              c.message);

  // A name holding the delimiter would make stored keys ambiguous: container a with id b___x and
  // container a___b with id x would both give a___b___x.
  for (const Case& c : {Case{"", "Container name cannot be empty"},
                        Case{"  ", "Container name cannot be only whitespace"},
                        Case{"a___b", "Container name cannot contain delimiter \"___\": a___b"}})
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { container(c.id); }), c.message);
}

TEST_F(StorageContainerTest, TheDelimiterPassesItsOwnRule) {
  EXPECT_EQ(m_entities->delimiter(), "___");
  EXPECT_NO_THROW(m_entities->validateDelimiter());
  const auto& regex = JsonStorageContainer<Item>::allowedDelimiterRegex();
  EXPECT_TRUE(regex.match("-_/,=+|*&^%$#@!").hasMatch());
  EXPECT_FALSE(regex.match("_a_").hasMatch());
}

TEST_F(StorageContainerTest, RegistryReturnsTheSameContainerAndRefusesAnotherType) {
  EXPECT_EQ(container("entities"), m_entities);
  const std::string message = messageOf<BadStateError>([&] {
    runTask(m_store->jsonContainer<Other>(
        "entities", [](const Json&) { return Other{}; }, [](const Other&) { return QString("o"); },
        [](const Other&) { return Json::object(); }));
  });
  // The type quoted is that of the existing container, spelled with its namespace, so moving or
  // renaming Item changes this text.
  EXPECT_EQ(message,
            "Container with name entities already exists with different type: "
            "JsonStorageContainer<(anonymous namespace)::Item>.");
}

TEST_F(StorageContainerTest, SetAllIsAllOrNothing) {
  meridale::OrderedMap<Item> items;
  // The valid entry comes first, so a check made item by item during writing would already have
  // stored it.
  items["ok"] = {"ok", 1};
  items[""] = {"", 2};
  m_backend->calls.clear();
  EXPECT_EQ(messageOf<std::invalid_argument>([&] { runTask(m_entities->setAll(items)); }),
            "Key cannot be empty");
  EXPECT_TRUE(m_backend->calls.empty());
  EXPECT_TRUE(m_backend->values.empty());
}

TEST_F(StorageContainerTest, AddAllKeepsTheLaterItemOfAnIdAndNotifiesItOnce) {
  std::vector<std::string> heard;
  m_entities->addKeyListener("a", meridale::makeStorageCallback([&] { heard.push_back("a"); }));
  m_entities->addKeyListener("b", meridale::makeStorageCallback([&] { heard.push_back("b"); }));
  m_entities->addListener(meridale::makeStorageCallback([&] { heard.push_back("global"); }));
  runTask(m_entities->addAll({{"a", 1}, {"b", 2}, {"a", 3}}));
  // Id a takes its place from the first entry and its value from the last, so it is announced
  // once, before b, and reads back as 3.
  EXPECT_THAT(heard, ElementsAre("a", "b", "global"));
  EXPECT_EQ(runTask(m_entities->getValues()), (std::vector<Item>{{"a", 3}, {"b", 2}}));
}

TEST_F(StorageContainerTest, ReplaceAllLeavesExactlyTheNewItemsAndKeepsItsListeners) {
  runTask(m_entities->addAll({{"gone", 1}, {"kept", 2}}));
  runTask(container("reminders")->add({"other", 9}));
  std::vector<std::string> heard;
  for (const char* id : {"gone", "kept", "new"})
    m_entities->addKeyListener(id, meridale::makeStorageCallback([&, id] { heard.push_back(id); }));
  m_entities->addListener(meridale::makeStorageCallback([&] { heard.push_back("global"); }));

  runTask(m_entities->replaceAll({{"new", 3}, {"kept", 4}, {"new", 5}}));
  EXPECT_EQ(runTask(m_entities->getValues()), (std::vector<Item>{{"kept", 4}, {"new", 5}}));
  EXPECT_EQ(runTask(container("reminders")->getValues()), (std::vector<Item>{{"other", 9}}));
  // The removed id comes first, then the given ids in input order with the repeated new announced
  // once, then the global listener a single time.
  EXPECT_THAT(heard, ElementsAre("gone", "new", "kept", "global"));

  heard.clear();
  // An empty list is a valid replacement: it removes both items and still tells their listeners.
  runTask(m_entities->replaceAll({}));
  EXPECT_FALSE(runTask(m_entities->isNotEmpty()));
  EXPECT_THAT(heard, ElementsAre("kept", "new", "global"));
}

TEST_F(StorageContainerTest, NotifiesOnlyItsOwnListeners) {
  int store = 0, own = 0, other = 0;
  m_store->addListener(meridale::makeStorageCallback([&] { ++store; }));
  m_store->addKeyListener("entities___e1", meridale::makeStorageCallback([&] { ++store; }));
  auto* reminders = container("reminders");
  reminders->addListener(meridale::makeStorageCallback([&] { ++other; }));
  m_entities->addKeyListener("e1", meridale::makeStorageCallback([&] { ++own; }));
  m_entities->addKeyListener("entities___e1", meridale::makeStorageCallback([&] { ++own; }));

  // Two registrations hear two operations, so own reaches 2 x 2 = 4. The store's listeners stay
  // silent, even the one on the matching stored key.
  runTask(m_entities->set("e1", {"e1", 1}));
  runTask(m_entities->remove("e1"));
  EXPECT_EQ(own, 4);  // the registrations by id and by stored key land in one set
  EXPECT_EQ(store, 0);
  EXPECT_EQ(other, 0);
}

TEST_F(StorageContainerTest, GetAllOfAnEmptyContainerListsKeysOnce) {
  runTask(m_store->setString("unrelated", "x"));
  m_backend->calls.clear();
  EXPECT_TRUE(runTask(m_entities->getAll()).empty());
  // The foreign key makes getKeys return something, yet with no key of its own the container must
  // not go on to fetch values.
  EXPECT_THAT(m_backend->calls, ElementsAre("getKeys"));
}

TEST_F(StorageContainerTest, GetAllSkipsAnItemThatCannotBeRead) {
  runTask(m_entities->add({"good", 1}));
  // Three kinds of damage: text that does not parse, JSON that is not an object, and a value that
  // is not text. Good items lie on both sides, so reading must go on past the damage.
  runTask(m_store->setString("entities___broken", "{not json"));
  runTask(m_store->setString("entities___array", "[1]"));
  runTask(m_store->setInt("entities___number", 5));
  runTask(m_entities->add({"later", 2}));

  meridale::test::LogCapture log(false);
  const auto all = runTask(m_entities->getAll());
  std::vector<meridale::LogEntry> logged;
  for (const auto& entry : log.entries)
    if (entry.loggerName == "SerializableStorageContainer") logged.push_back(entry);
  ASSERT_EQ(logged.size(), 3);
  EXPECT_EQ(logged[0].message, JsonStorageContainer<Item>::kSkippedItemMessage);
  ASSERT_NE(logged[0].logMessage(), nullptr);
  EXPECT_EQ(logged[0].logMessage()->data->value("id", ""), "broken");
  std::vector<QString> ids;
  for (const auto& entry : all) ids.push_back(entry.first);
  EXPECT_THAT(ids, ElementsAre("good", "later"));
  // A single read still reports the damage to its caller.
  EXPECT_ANY_THROW(runTask(m_entities->get("broken")));
  EXPECT_THROW(runTask(m_entities->get("array")), meridale::JsonTypeError);
}

TEST_F(StorageContainerTest, ClearRemovesItsItemsAndDropsItsListeners) {
  runTask(m_entities->add({"e1", 1}));
  runTask(m_store->setString("keep", "x"));
  std::vector<std::string> heard;
  m_entities->addKeyListener("e1", meridale::makeStorageCallback([&] { heard.push_back("e1"); }));
  m_entities->addListener(meridale::makeStorageCallback([&] { heard.push_back("global"); }));

  runTask(m_entities->clear());
  EXPECT_THAT(heard, ElementsAre("e1", "global"));
  EXPECT_FALSE(runTask(m_entities->isNotEmpty()));
  EXPECT_EQ(runTask(m_store->getString("keep")), QString("x"));

  heard.clear();
  // clear told the listeners and then dropped them, so this add must reach nobody.
  runTask(m_entities->add({"e2", 2}));
  EXPECT_TRUE(heard.empty());
}

TEST_F(StorageContainerTest, StoreClearEmptiesContainersThatStayUsable) {
  runTask(m_entities->add({"e1", 1}));
  int heard = 0;
  m_entities->addListener(meridale::makeStorageCallback([&] { ++heard; }));
  runTask(m_store->clear());
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(m_backend->values.empty());

  runTask(m_entities->set("e2", {"e2", 2}));
  EXPECT_EQ(runTask(m_entities->get("e2")), (Item{"e2", 2}));
  // Still 1, because clearing the store also cleared the container and dropped this listener,
  // while the container pointer stayed valid.
  EXPECT_EQ(heard, 1);
}

}  // namespace
