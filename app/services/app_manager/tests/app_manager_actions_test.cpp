#include <gtest/gtest.h>

#include "app/services/app_manager/tests/app_manager_fixture.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using Json = nlohmann::ordered_json;

class AppManagerActionsTest : public AppManagerTest {
 protected:
  AppManagerActionsTest() {
    auth.signInAs("u1");
    const Account current =
        account("u1", {"a", "b"}, "Ana").copyWith({.tags = TagSlots{{"a", {"t"}}, {"b", {"v"}}}});
    cache("u1", current);
    runTask(store->_initFromCache());
    runTask(documents.set("accounts", "u1", current.toJson()));
  }

  Json server() {
    return runTask(documents.get("accounts", "u1", DocumentStore::Source::server)).data;
  }
};

TEST_F(AppManagerActionsTest, AccountFieldWritesChangeLocallyAndOnTheServerAndRevertWhenRefused) {
  EXPECT_TRUE(runTask(store->setTagsForEntity("a", {"x", "y", "x"})));
  EXPECT_EQ(store->account()->tags().at("a"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(server()["tags"]["a"], Json({"x", "y"}));

  EXPECT_TRUE(runTask(store->setTagsForEntity("a", {})));
  EXPECT_FALSE(store->account()->tags().count("a"));
  EXPECT_FALSE(server()["tags"].contains("a"));

  EXPECT_TRUE(runTask(store->setEntityIdsOrder({"b", "gone"})));
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(server()["entityIds"], Json({"b", "a"}));

  const Account before = *store->account();
  documents.refusePath("accounts/u1");
  EXPECT_FALSE(runTask(store->removeEntityIdFromAccount("b")));
  EXPECT_FALSE(runTask(store->setTagsForEntity("b", {"z"})));
  EXPECT_FALSE(runTask(store->setEntityIdsOrder({"a"})));
  EXPECT_EQ(store->account(), before);
  documents.clearRefusals();

  EXPECT_TRUE(runTask(store->removeEntityIdFromAccount("b")));
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(server()["tags"].contains("b"));
}

TEST_F(AppManagerActionsTest, UpdateAccountSendsOnlyChangedFieldsAndKeepsAnotherDevicesCard) {
  // Another device added a card the local account does not know yet.
  runTask(documents.update("accounts", "u1",
                           {FieldUpdate::arrayUnion({"entityIds"}, Json::array({"c"}))}));
  const Account renamed = store->account()->copyWith({.name = "Bea"});
  EXPECT_TRUE(runTask(store->updateAccount(renamed, {.waitForServer = true})));
  EXPECT_EQ(server()["name"], "Bea");
  EXPECT_EQ(server()["entityIds"], Json({"a", "b", "c"}));

  documents.refusePath("accounts/u1");
  EXPECT_FALSE(
      runTask(store->updateAccount(renamed.copyWith({.name = "Cy"}), {.waitForServer = true})));
  EXPECT_EQ(store->account(), renamed);
  EXPECT_FALSE(store->syncingAccount());
}

TEST_F(AppManagerActionsTest, SaveEntityThenTagsReportsWhichStepFailed) {
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e1"), std::nullopt)),
            EntitySaveResult::saved);
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"a", "b", "e1"}));
  EXPECT_FALSE(store->account()->tags().count("e1"));

  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e2"), std::vector<std::string>{"w"})),
            EntitySaveResult::saved);
  EXPECT_EQ(server()["tags"]["e2"], Json({"w"}));

  documents.refusePath("accounts/u1");
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e2"), std::vector<std::string>{"q"})),
            EntitySaveResult::tagsFailed);
  documents.clearRefusals();

  documents.refusePath("entities/e3");
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e3"), std::vector<std::string>{"q"})),
            EntitySaveResult::entityFailed);
  EXPECT_FALSE(server()["tags"].contains("e3"));
}

TEST_F(AppManagerTest, WithoutAUidNothingIsWritten) {
  ASSERT_FALSE(store->uid());
  EXPECT_FALSE(runTask(store->updateAccount(account("u1", {"a"}), {.waitForServer = true})));
  EXPECT_FALSE(runTask(store->updateUser(entity("u1"), true)));
  EXPECT_FALSE(runTask(store->setTagsForEntity("a", {"x"})));
  EXPECT_FALSE(runTask(store->setEntityIdsOrder({"a"})));
  EXPECT_FALSE(runTask(store->removeEntityIdFromAccount("a")));
  EXPECT_FALSE(store->account());
  EXPECT_FALSE(store->user());
  EXPECT_FALSE(stored("account"));
}

}  // namespace
}  // namespace meridale
