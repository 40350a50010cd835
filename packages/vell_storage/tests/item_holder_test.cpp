#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <cstdlib>
#include <functional>

#include "packages/tamsel/completer.h"
#include "packages/vell_storage/tests/storage_fixture.h"
#include "packages/vell_storage/vell_storage.h"

using namespace std::chrono_literals;
using meridale::JsonItemHolder;
using meridale::VellStorage;
using meridale::test::runTask;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

namespace {

using Account = QString;
Account accountFromJson(const Json& json) {
  return QString::fromStdString(json.at("name").get<std::string>());
}
Json accountToJson(const Account& account) { return {{"name", account.toStdString()}}; }

// Lets queued deliveries and timers run.
void settle(std::chrono::milliseconds time = 0ms) {
  runTask([](std::chrono::milliseconds t) -> QCoro::Task<> { co_await QCoro::sleepFor(t); }(time));
  QCoreApplication::processEvents();
}

class ItemHolderTest : public meridale::test::MemoryStorageTest {
 protected:
  JsonItemHolder<Account>& holder() {
    return m_store->jsonItemHolder<Account>("account", accountFromJson, accountToJson);
  }

  int reads() const {
    return static_cast<int>(
        std::count(m_backend->calls.begin(), m_backend->calls.end(), QString("getString:account")));
  }
};

using Received = std::vector<std::optional<Account>>;

TEST_F(ItemHolderTest, RegistryReturnsTheSameHolderAndRefusesAnotherType) {
  EXPECT_EQ(&holder(), &holder());
  try {
    m_store->jsonItemHolder<int>(
        "account", [](const Json&) { return 1; }, [](const int&) { return Json::object(); });
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "An ItemHolder with key \"account\" already exists with a different type: "
                 "JsonItemHolder<QString>.");
  }
  EXPECT_THROW(m_store->jsonItemHolder<Account>(" ", accountFromJson, accountToJson),
               std::invalid_argument);
}

TEST_F(ItemHolderTest, ReadsWritesAndRemovesItsKey) {
  auto& account = holder();
  EXPECT_EQ(runTask(account.get()), std::nullopt);
  EXPECT_FALSE(runTask(account.exists()));
  runTask(account.set("ann"));
  EXPECT_EQ(m_backend->values.at("account"), meridale::StoredValue(QString(R"({"name":"ann"})")));
  EXPECT_EQ(runTask(account.get()), Account("ann"));
  runTask(account.remove());
  EXPECT_FALSE(runTask(account.exists()));
}

TEST_F(ItemHolderTest, ASubscriberHearsSetsAndRemovals) {
  auto& account = holder();
  Received received;
  auto subscription = account.listen([&](const auto& value) { received.push_back(value); });
  settle();
  runTask(account.set("ann"));
  settle();
  runTask(m_store->setJson("account", {{"name", "bob"}}));
  settle();
  runTask(account.remove());
  settle();
  EXPECT_THAT(received, ElementsAre(std::nullopt, Account("ann"), Account("bob"), std::nullopt));
}

TEST_F(ItemHolderTest, ASecondSubscriberGetsTheCurrentValueAndTriggersARead) {
  runTask(holder().set("ann"));
  Received first, second;
  auto a = holder().listen([&](const auto& value) { first.push_back(value); });
  settle();
  const int readsBefore = reads();
  auto b = holder().listen([&](const auto& value) { second.push_back(value); });
  settle();
  EXPECT_EQ(reads(), readsBefore + 1);
  EXPECT_THAT(second, ElementsAre(Account("ann")));
  EXPECT_EQ(first.front(), Account("ann"));
}

TEST_F(ItemHolderTest, AnUnreadableValueGivesAbsentAndNoError) {
  runTask(m_store->setString("account", "{not json"));
  Received received;
  auto subscription = holder().listen([&](const auto& value) { received.push_back(value); });
  settle();
  EXPECT_THAT(received, ElementsAre(std::nullopt));
  EXPECT_ANY_THROW(runTask(holder().get()));
}

TEST_F(ItemHolderTest, AFailedReadKeepsTheLastValue) {
  runTask(holder().set("ann"));
  Received received;
  auto subscription = holder().listen([&](const auto& value) { received.push_back(value); });
  settle();
  runTask(m_store->setString("account", "[]"));
  settle();
  EXPECT_THAT(received, ElementsAre(Account("ann")));
}

TEST_F(ItemHolderTest, StopsReadingAfterTheLastSubscriptionEnds) {
  {
    auto subscription = holder().listen([](const auto&) {});
    settle();
  }
  const int readsBefore = reads();
  runTask(m_store->setJson("account", {{"name", "ann"}}));
  settle();
  EXPECT_EQ(reads(), readsBefore);
  EXPECT_EQ(holder().listenerCount(), 0);
}

// A single in-flight flag would drop this change and leave the stream on the stale value.
TEST_F(ItemHolderTest, AChangeDuringARunningReadIsReadAgain) {
  m_backend->readDelay = 20ms;
  Received received;
  auto subscription = holder().listen([&](const auto& value) { received.push_back(value); });
  // The first read is now waiting on the backend; this write lands while it is in flight.
  runTask(m_store->setJson("account", {{"name", "ann"}}));
  settle(100ms);
  EXPECT_EQ(reads(), 2);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), Account("ann"));
}

TEST_F(ItemHolderTest, StoreClearMakesAListenedHolderEmitAbsent) {
  runTask(holder().set("ann"));
  Received received;
  auto subscription = holder().listen([&](const auto& value) { received.push_back(value); });
  settle();
  runTask(m_store->clear());
  settle();
  EXPECT_THAT(received, ElementsAre(Account("ann"), std::nullopt));
}

// A backend whose text reads wait for the test to open a gate, touching nothing of the backend
// once they resume.
class GatedBackend : public meridale::test::MemoryBackend {
 public:
  explicit GatedBackend(std::shared_ptr<meridale::Completer<void>> gate)
      : m_gate(std::move(gate)) {}
  QCoro::Task<std::optional<QString>> getString(QString) override {
    const auto gate = m_gate;
    co_await gate->future();
    co_return std::nullopt;
  }

 private:
  std::shared_ptr<meridale::Completer<void>> m_gate;
};

// Closing the store destroys its holders; a read that was in flight must not resume into one.
void resumeAReadIntoAClosedStore() {
  VellStorage::close();
  const auto gate = std::make_shared<meridale::Completer<void>>();
  VellStorage* store = runTask(VellStorage::init(std::make_unique<GatedBackend>(gate)));
  auto& holder = store->jsonItemHolder<Account>("account", accountFromJson, accountToJson);
  auto subscription = holder.listen([](const auto&) {});  // starts a read that waits
  subscription.cancel();
  VellStorage::close();  // the holder is gone
  gate->complete();      // the read ends: nothing may run on the destroyed holder
  settle();
}

// A use after free is silent in a plain build: the read runs in a child whose C library fills
// every freed block with a pattern at once, so that touching the holder follows garbage
// pointers and ends the child (a sanitizer build stops it by itself).
TEST(ItemHolderLifetimeTest, AReadInFlightWhenTheStoreClosesDoesNotTouchTheHolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qputenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165");
  EXPECT_EXIT(
      {
        resumeAReadIntoAClosedStore();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  qunsetenv("GLIBC_TUNABLES");
}

// Like GatedBackend, but its reads answer a stored value and its text writes wait too.
class GatedValueBackend : public meridale::test::MemoryBackend {
 public:
  explicit GatedValueBackend(std::shared_ptr<meridale::Completer<void>> gate)
      : m_gate(std::move(gate)) {}
  QCoro::Task<std::optional<QString>> getString(QString) override {
    const auto gate = m_gate;
    co_await gate->future();
    co_return QString(R"({"name":"ann"})");
  }
  QCoro::Task<> setString(QString, QString) override {
    const auto gate = m_gate;
    co_await gate->future();
  }

 private:
  std::shared_ptr<meridale::Completer<void>> m_gate;
};

// Whatever was awaiting the backend when the store closed resumes into nothing of the store,
// its holders or its containers (shown under -fsanitize=address, as above).
TEST(ItemHolderLifetimeTest, OperationsInFlightWhenTheStoreClosesTouchNothingOfIt) {
  using Start = std::function<QCoro::Task<>(VellStorage&)>;
  const auto holderOf = [](VellStorage & store) -> auto& {
    return store.jsonItemHolder<Account>("account", accountFromJson, accountToJson);
  };
  const struct Case {
    const char* name;
    Start start;
  } cases[] = {
      {"holder read of a value",
       [&](VellStorage& store) -> QCoro::Task<> {
         holderOf(store).listen([](const auto&) {}).cancel();
         co_return;
       }},
      {"holder write", [&](VellStorage& store) { return holderOf(store).set("ann"); }},
      {"store write", [](VellStorage& store) { return store.setString("k", "v"); }},
      {"container write",
       [](VellStorage& store) -> QCoro::Task<> {
         auto* container = co_await store.jsonContainer<Account>(
             "accounts", accountFromJson, [](const Account& a) { return a; }, accountToJson);
         co_await container->set("ann", "ann");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VellStorage::close();
    const auto gate = std::make_shared<meridale::Completer<void>>();
    VellStorage* store = runTask(VellStorage::init(std::make_unique<GatedValueBackend>(gate)));
    auto running = c.start(*store);  // waits at the gate
    VellStorage::close();
    gate->complete();
    settle();
    EXPECT_TRUE(running.isReady());
  }
  VellStorage::close();
}

}  // namespace
