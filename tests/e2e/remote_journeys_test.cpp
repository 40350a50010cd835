// The first minutes with the app against a meridale-cloud server: a guest's first run, a
// place added, kept across a relaunch and held by the server, and one added offline that
// reaches the server once the device is back.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_cloud.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/missing_tool.h"

namespace meridale::e2e {
namespace {

const QTimeZone kDeviceZone("America/New_York");
const QTimeZone kLisbonZone("Europe/Lisbon");

// Whether one of the documents mentions `text`.
bool anyMentions(const std::vector<Json>& documents, const std::string& text) {
  return std::ranges::any_of(documents, [&](const Json& document) {
    return document.dump().find(text) != std::string::npos;
  });
}

class RemoteJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = JourneyCloud::unavailableReason(CloudBackend::server))
      MERIDALE_SKIP_WITHOUT_TOOL(why->toStdString());
    server = std::make_unique<JourneyCloud>(CloudBackend::server);
    ASSERT_TRUE(server->ready());
  }

  AppProcess::Options onServer() const { return server->device(); }

  std::unique_ptr<JourneyCloud> server;
};

TEST_F(RemoteJourney, FirstRunAsAGuestShowsTheOwnCardAtTheDeviceTime) {
  Device device;
  AppProcess app(device, onServer());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app)) << app.describeScreen();
  app.snapshot("home");
  ASSERT_EQ(cardNames(app), QStringList{"New York City"});
  const std::optional<QString> clock = cardClock(app, "New York City");
  ASSERT_TRUE(clock && minutesOfDay(*clock)) << app.describeScreen();
  EXPECT_LE(minutesApart(*minutesOfDay(*clock), nowInZone(kDeviceZone)), 1);
  // The guest's account and documents are the server's, none of an embedded cloud.
  EXPECT_TRUE(eventually([&] { return anyMentions(server->documents("entities"), "New York"); }));
  EXPECT_FALSE(QFile::exists(device.dataFolder() + "/cloud/documents.sqlite"));
  app.quit();
}

TEST_F(RemoteJourney, AnAddedPlaceOutlivesARelaunchAndTheServerHoldsIt) {
  Device device;
  {
    AppProcess app(device, onServer());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(onboardAsGuest(app)) << app.describeScreen();
    ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
    ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }))
        << app.describeScreen();
    app.snapshot("home-with-lisbon");
    const std::optional<QString> clock = cardClock(app, "Lisbon");
    ASSERT_TRUE(clock && minutesOfDay(*clock)) << app.describeScreen();
    EXPECT_LE(minutesApart(*minutesOfDay(*clock), nowInZone(kLisbonZone)), 1);
    // Saved means sent: the write reaches the server before the app is gone.
    ASSERT_TRUE(eventually([&] { return anyMentions(server->documents("entities"), "Lisbon"); }))
        << "the server never received the place";
    app.quit();
  }
  AppProcess again(device, onServer(), "relaunch");
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.reaches("/home")) << again.describeScreen();
  EXPECT_TRUE(eventually([&] { return cardNames(again).contains("Lisbon"); }))
      << again.describeScreen();
  again.snapshot("relaunched");
  again.quit();
}

TEST_F(RemoteJourney, APlaceAddedOfflineReachesTheServerOnceBackOnline) {
  Device device;
  AppProcess app(device, onServer());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app)) << app.describeScreen();
  app.expectOk({{"cmd", "cloud"}, {"reachable", false}});
  ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }))
      << app.describeScreen();
  app.snapshot("added-offline");
  // Kept on the device only while it is offline.
  EXPECT_FALSE(
      eventually([&] { return anyMentions(server->documents("entities"), "Lisbon"); }, 1000));
  app.expectOk({{"cmd", "cloud"}, {"reachable", true}});
  EXPECT_TRUE(eventually([&] { return anyMentions(server->documents("entities"), "Lisbon"); }))
      << "the place never reached the server";
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
