// Work done while the cloud is out of reach is kept on the device and reaches the cloud once
// it is back, with nothing else of the entity lost on the way.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/e2e/app_process.h"
#include "tests/e2e/cloud_reader.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

// The cloud's copy of the entity whose name, or else place, says `name`; null when none does.
Json cloudEntity(const Device& device, const std::string& name) {
  for (const Json& entity :
       cloudDocuments(device.dataFolder() + "/cloud/documents.sqlite", "entities")) {
    const Json& named = entity.contains("name") ? entity["name"] : Json();
    if (named.is_string() ? named.get<std::string>() == name
                          : entity.dump().find(name) != std::string::npos)
      return entity;
  }
  return nullptr;
}

TEST(OfflineJourney, ARenameMadeOfflineReachesTheCloudLater) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
  ASSERT_TRUE(eventually([&] { return !cloudEntity(device, "Lisbon").is_null(); }))
      << "the new place never reached the cloud";
  const Json before = cloudEntity(device, "Lisbon");

  app.expectOk({{"cmd", "cloud"}, {"reachable", false}});
  const QString entityPage = openEntity(app, "Lisbon");
  ASSERT_FALSE(entityPage.isEmpty());
  app.snapshot("entity-page");
  ASSERT_TRUE(app.tapTo({{"name", "edit"}}, entityPage + "/edit"));
  const Json field = {{"name", "EntityNameField"}};
  ASSERT_TRUE(app.click(field));
  app.expectOk({{"cmd", "key"}, {"key", "A"}, {"control", true}, {"name", "EntityNameField"}});
  app.expectOk({{"cmd", "type"}, {"text", "Grandma"}, {"into", field}});
  ASSERT_EQ(app.find(field).at(0).value("value", ""), "Grandma") << app.describeScreen();
  app.snapshot("renamed-offline");
  // Offline the page closes at once (well before a write's 10 s wait for the server).
  ASSERT_TRUE(app.tapUntil(
      {{"name", "EditEntitySave"}}, [&] { return !app.location().endsWith("/edit"); }, 8000));

  // Kept on the device, not in the cloud while it is away.
  app.expectOk({{"cmd", "go"}, {"location", "/home"}});
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Grandma"); }))
      << app.describeScreen();
  QTest::qWait(1000);
  EXPECT_TRUE(cloudEntity(device, "Grandma").is_null());

  app.expectOk({{"cmd", "cloud"}, {"reachable", true}});
  ASSERT_TRUE(eventually([&] { return !cloudEntity(device, "Grandma").is_null(); }))
      << "the rename never reached the cloud";
  // Only the name changed.
  Json after = cloudEntity(device, "Grandma");
  Json expected = before;
  expected["name"] = "Grandma";
  for (const char* moving : {"updatedAt", "updated", "modifiedAt"}) {
    after.erase(moving);
    expected.erase(moving);
  }
  EXPECT_EQ(after, expected);
  EXPECT_EQ(cloudDocuments(device.dataFolder() + "/cloud/documents.sqlite", "entities").size(), 2u);
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
