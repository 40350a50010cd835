/*
 * Checks the store from outside and, through m_backend, from below: what a caller gets back, what
 * form reaches the backend and who is notified. The fixture has already run init, so tests that
 * expect no backend calls empty the log before they act. Listener tests collect names in a vector,
 * because the order is part of the contract: key listeners, then global ones, then the resumed
 * writer. The last tests cover clearing the whole store and the partial clear that spares
 * registered keys.
 */
#include "packages/vell_storage/vell_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QTimeZone>
#include <set>

#include "packages/vell_storage/tests/storage_fixture.h"

using namespace std::chrono_literals;
using meridale::BadStateError;
using meridale::StoredValue;
using meridale::UnsupportedError;
using meridale::VellStorage;
using meridale::test::MemoryBackend;
using meridale::test::messageOf;
using meridale::test::runTask;
using Json = nlohmann::ordered_json;

namespace meridale {
// toName sits in the enum's own namespace, where argument-dependent lookup can find it; the test
// of stored forms expects an enum value to be saved as the name it returns.
enum class Weekday { monday, tuesday };
inline const char* toName(Weekday day) { return day == Weekday::monday ? "monday" : "tuesday"; }
}  // namespace meridale

namespace {

class VellStorageTest : public meridale::test::MemoryStorageTest {
 protected:
  // Reads the backend directly, so no conversion by the store hides what was written; at fails the
  // test if the key is missing.
  StoredValue stored(const QString& key) const { return m_backend->values.at(key); }
};

TEST_F(VellStorageTest, InitStartsTheBackendOnceAndKeepsTheFirstStore) {
  EXPECT_EQ(*m_backend->initCount, 1);
  EXPECT_EQ(&VellStorage::instance(), m_store);

  auto second = std::make_unique<MemoryBackend>();
  // The counter is copied out before the move, because init takes ownership of the backend and
  // drops it when a store already exists.
  const auto secondStarts = second->initCount;
  EXPECT_EQ(runTask(VellStorage::init(std::move(second))), m_store);
  EXPECT_EQ(*secondStarts, 0);

  // Backends are compared by typeName, so a subclass with another name is refused even though it
  // behaves the same.
  EXPECT_EQ(messageOf<BadStateError>([] {
              runTask(VellStorage::init(std::make_unique<meridale::test::OtherMemoryBackend>()));
            }),
            "VellStorage already initialized with different backend type: OtherMemoryBackend. "
            "Call VellStorage.close() before reinitializing with a different backend.");
}

// Uses a plain TEST, because the fixture would call init; close removes a store that earlier code
// may have left on this thread.
TEST(VellStorageInstance, FailsBeforeInit) {
  VellStorage::close();
  EXPECT_EQ(messageOf<BadStateError>([] { VellStorage::instance(); }),
            "VellStorage not initialized. Call VellStorage.init() first.");
}

TEST_F(VellStorageTest, RefusesEmptyAndBlankKeysBeforeTheBackend) {
  int notified = 0;
  const auto listener = meridale::makeStorageCallback([&] { ++notified; });
  m_store->addListener(listener);
  m_backend->calls.clear();
  struct Case {
    QString key;
    std::string message;
  };
  // The third key mixes a Unicode em space with a tab and a newline, so the blank check must know
  // more than ASCII spaces.
  for (const Case& c :
       {Case{"", "Key cannot be empty"}, Case{"   ", "Key cannot be only whitespace"},
        Case{QString::fromUtf8("\u2003\t\n"), "Key cannot be only whitespace"}}) {
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { runTask(m_store->setString(c.key, "v")); }),
              c.message);
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { runTask(m_store->getString(c.key)); }),
              c.message);
  }
  EXPECT_TRUE(m_backend->calls.empty());
  EXPECT_EQ(notified, 0);
}

TEST_F(VellStorageTest, AcceptsAKeyHoldingTheContainerDelimiter) {
  runTask(m_store->setString("a___b", "v"));
  EXPECT_EQ(runTask(m_store->getString("a___b")), QString("v"));
}

TEST_F(VellStorageTest, SetStoresEachTypeInItsForm) {
  const QDateTime utc(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
  // The same instant on another clock, 17:30 instead of 12:00, so the zone must not change the
  // stored milliseconds.
  const QDateTime zoned = utc.toTimeZone(QTimeZone("Asia/Kolkata"));
  runTask(m_store->set("text", QString("hello")));
  runTask(m_store->set("int", 42));
  runTask(m_store->set("big", qint64(1) << 40));
  runTask(m_store->set("double", 2.5));
  runTask(m_store->set("bool", true));
  runTask(m_store->set("utc", utc));
  runTask(m_store->set("zoned", zoned));
  runTask(m_store->set("local", utc.toLocalTime()));
  // Whole milliseconds are stored, cut toward zero: 1999 microseconds give 1 and -1999 give -1,
  // where rounding down would give -2.
  runTask(m_store->set("duration", std::chrono::microseconds(1999)));
  runTask(m_store->set("negative", std::chrono::microseconds(-1999)));
  runTask(m_store->set("list", QStringList{"a", "b"}));
  // With b ahead of a, the stored text shows that insertion order survives; sorted keys would put
  // a first.
  runTask(m_store->set("json", Json{{"b", 1}, {"a", "x"}}));
  runTask(m_store->set("jsons", std::vector<Json>{Json{{"k", 1}}, Json::object()}));
  runTask(m_store->set("enum", meridale::Weekday::tuesday));
  runTask(m_store->set("bytes", QByteArray("ab")));

  EXPECT_EQ(stored("text"), StoredValue(QString("hello")));
  EXPECT_EQ(stored("int"), StoredValue(qint64(42)));
  EXPECT_EQ(stored("big"), StoredValue(qint64(1) << 40));
  EXPECT_EQ(stored("double"), StoredValue(2.5));
  EXPECT_EQ(stored("bool"), StoredValue(true));
  // Milliseconds since the epoch: 1709294400 seconds is noon UTC on 1 March 2024, times 1000.
  EXPECT_EQ(stored("utc"), StoredValue(qint64(1709294400000)));
  EXPECT_EQ(stored("zoned"), stored("utc"));
  EXPECT_EQ(stored("local"), stored("utc"));
  EXPECT_EQ(stored("duration"), StoredValue(qint64(1)));
  EXPECT_EQ(stored("negative"), StoredValue(qint64(-1)));
  EXPECT_EQ(stored("list"), StoredValue(QString(R"(["a","b"])")));
  EXPECT_EQ(stored("json"), StoredValue(QString(R"({"b":1,"a":"x"})")));
  EXPECT_EQ(stored("jsons"), StoredValue(QString(R"([{"k":1},{}])")));
  EXPECT_EQ(stored("enum"), StoredValue(QString("tuesday")));
  EXPECT_EQ(stored("bytes"), StoredValue(QString("YWI=")));
}

TEST_F(VellStorageTest, SetRefusesAnUnsupportedTypeAndWritesNothing) {
  m_backend->calls.clear();
  const std::string message = messageOf<UnsupportedError>([&] {
    runTask(m_store->set("numbers", std::set<int>{1, 2}));
  });
  // Just the two ends are matched, since the full name also spells out the comparator and
  // allocator, and that text depends on the standard library.
  EXPECT_THAT(message, ::testing::StartsWith("Type std::set<int"));
  EXPECT_THAT(message, ::testing::EndsWith("> is not supported"));
  // Json is a supported type, yet a Json array is refused at run time, and before the backend is
  // reached.
  EXPECT_THROW(runTask(m_store->set("array", Json::array({1}))), UnsupportedError);
  EXPECT_TRUE(m_backend->calls.empty());
}

TEST_F(VellStorageTest, JsonReadsYieldAbsentForTheWrongKind) {
  runTask(m_store->setString("broken", "{not json"));
  runTask(m_store->setString("array", "[1]"));
  runTask(m_store->setString("object", R"({"a":1})"));
  // Stored as the text [], so an empty list stays distinct from an absent one when read back.
  runTask(m_store->setJsonList("empty", {}));
  // Read back, a tree this deep would overflow the stack of the next copy or dump.
  runTask(m_store->setString(
      "deep", QString("{\"a\":") + QString(100000, '[') + QString(100000, ']') + "}"));

  EXPECT_EQ(runTask(m_store->getString("never")), std::nullopt);
  EXPECT_EQ(runTask(m_store->getJson("deep")), std::nullopt);
  EXPECT_EQ(runTask(m_store->getJson("broken")), std::nullopt);
  EXPECT_EQ(runTask(m_store->getJson("array")), std::nullopt);
  EXPECT_EQ(runTask(m_store->getJson("object")), (Json{{"a", 1}}));
  EXPECT_EQ(runTask(m_store->getJsonList("object")), std::nullopt);
  EXPECT_EQ(stored("empty"), StoredValue(QString("[]")));
  EXPECT_EQ(runTask(m_store->getJsonList("empty")), std::vector<Json>{});
  // An array of numbers is not a list of objects: that is a type error, not absence.
  EXPECT_THROW(runTask(m_store->getJsonList("array")), meridale::JsonTypeError);
}

TEST_F(VellStorageTest, KeyListenersThenGlobalListenersThenTheWriteCompletes) {
  std::vector<std::string> order;
  const auto keyListener = meridale::makeStorageCallback([&] { order.push_back("key"); });
  const auto otherKey = meridale::makeStorageCallback([&] { order.push_back("other"); });
  const auto global = meridale::makeStorageCallback([&] { order.push_back("global"); });
  m_store->addListener(global);
  m_store->addKeyListener("k", keyListener);
  m_store->addKeyListener("k", keyListener);  // not added twice
  m_store->addKeyListener("j", otherKey);

  // The lambda stays in a named variable, because its coroutine reaches the captures through the
  // closure, which must outlive the task.
  auto write = [&]() -> QCoro::Task<> {
    co_await m_store->setString("k", "v");
    order.push_back("done");
  };
  runTask(write());
  EXPECT_THAT(order, ::testing::ElementsAre("key", "global", "done"));

  order.clear();
  // Removal goes by the callback object itself, so this one call undoes both registrations above,
  // which counted as one.
  m_store->removeKeyListener("k", keyListener);
  runTask(m_store->remove("k"));
  EXPECT_THAT(order, ::testing::ElementsAre("global"));
}

TEST_F(VellStorageTest, AThrowingListenerDoesNotStopTheOthers) {
  std::vector<std::string> order;
  m_store->addKeyListener("k",
                          meridale::makeStorageCallback([] { throw std::runtime_error("x"); }));
  m_store->addKeyListener("k", meridale::makeStorageCallback([&] { order.push_back("key"); }));
  // Throws an int, so a handler for std::exception alone would let it escape and stop the
  // listeners after it.
  m_store->addListener(meridale::makeStorageCallback([] { throw 1; }));
  m_store->addListener(meridale::makeStorageCallback([&] { order.push_back("global"); }));
  runTask(m_store->setInt("k", 1));
  EXPECT_THAT(order, ::testing::ElementsAre("key", "global"));
}

TEST_F(VellStorageTest, AFailedWriteNotifiesNobody) {
  int notified = 0;
  m_store->addListener(meridale::makeStorageCallback([&] { ++notified; }));
  m_backend->failing = true;
  EXPECT_THROW(runTask(m_store->setBool("k", true)), std::runtime_error);
  EXPECT_THROW(runTask(m_store->remove("k")), std::runtime_error);
  EXPECT_EQ(notified, 0);
}

TEST_F(VellStorageTest, ClearRemovesEveryKeyAndTellsEachStoredKey) {
  runTask(m_store->setString("a", "1"));
  runTask(m_store->setString("b", "2"));
  std::vector<std::string> order;
  m_store->addKeyListener("b", meridale::makeStorageCallback([&] { order.push_back("b"); }));
  m_store->addKeyListener("a", meridale::makeStorageCallback([&] { order.push_back("a"); }));
  m_store->addKeyListener("never", meridale::makeStorageCallback([&] { order.push_back("x"); }));
  m_store->addListener(meridale::makeStorageCallback([&] { order.push_back("global"); }));

  runTask(m_store->clear());
  // The order follows the stored keys, a then b, not the order of registration. The key never
  // holds no value, so its listener stays silent.
  EXPECT_THAT(order, ::testing::ElementsAre("a", "b", "global"));
  EXPECT_FALSE(runTask(m_store->isNotEmpty()));

  // The store's own listeners stay.
  order.clear();
  runTask(m_store->setString("a", "3"));
  EXPECT_THAT(order, ::testing::ElementsAre("a", "global"));
}

TEST_F(VellStorageTest, ClearUserDataKeepsOnlyTheDeviceLevelKeys) {
  m_store->keepOnSignOut("theme_mode");
  m_store->keepOnSignOutPrefix("usage_events.");
  auto* entities = runTask(m_store->jsonContainer<Json>(
      "entities", [](const Json& j) { return j; },
      [](const Json& j) { return QString::fromStdString(j["id"]); },
      [](const Json& j) { return j; }));
  runTask(entities->add(Json{{"id", "e1"}}));
  // theme_mode is kept by exact match, so theme_mode_2 goes; usage_events lacks the dot of the
  // kept prefix and goes too.
  for (const char* key :
       {"last_uid", "theme_mode", "theme_mode_2", "usage_events.opened", "usage_events"})
    runTask(m_store->setString(key, "1"));
  std::vector<std::string> heard;
  m_store->addKeyListener("last_uid",
                          meridale::makeStorageCallback([&] { heard.push_back("last_uid"); }));
  m_store->addKeyListener("theme_mode",
                          meridale::makeStorageCallback([&] { heard.push_back("theme_mode"); }));
  m_store->addListener(meridale::makeStorageCallback([&] { heard.push_back("global"); }));

  runTask(m_store->clearUserData());
  EXPECT_THAT(runTask(m_store->getKeys()),
              ::testing::UnorderedElementsAre("theme_mode", "usage_events.opened"));
  // Listeners of kept keys hear nothing, and the global one hears once for the whole operation.
  EXPECT_THAT(heard, ::testing::ElementsAre("last_uid", "global"));
  EXPECT_TRUE(runTask(entities->getValues()).empty());
}

}  // namespace
