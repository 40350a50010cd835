// Two devices of one person on one cloud: what one adds the other shows within two seconds,
// and what one deletes goes from the other as quickly.
#include <gtest/gtest.h>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_cloud.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/missing_tool.h"

namespace meridale::e2e {
namespace {

constexpr int kSyncMs = 2000;
const char* const kEmail = "ana@example.com";
const char* const kPassword = "correct horse battery";

// Run on the embedded cloud and on a meridale-cloud alike.
class SecondDeviceJourney : public ::testing::TestWithParam<CloudBackend> {
 protected:
  void SetUp() override {
    if (const auto why = JourneyCloud::unavailableReason(GetParam()))
      MERIDALE_SKIP_WITHOUT_TOOL(why->toStdString());
    cloud = std::make_unique<JourneyCloud>(GetParam());
    ASSERT_TRUE(cloud->ready());
  }

  std::unique_ptr<JourneyCloud> cloud;
};

// The second device: the same cloud, a data folder of its own, the same account.
TEST_P(SecondDeviceJourney, ASecondDeviceSeesAndDeletesTheSamePlace) {
  Device firstDevice;
  Device secondDevice;
  AppProcess first(firstDevice, cloud->device(), "first");
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(openEmailForm(first, true)) << first.describeScreen();
  ASSERT_TRUE(fillField(first, "email", kEmail));
  ASSERT_TRUE(fillField(first, "password", kPassword));
  ASSERT_TRUE(fillField(first, "confirmPassword", kPassword));
  first.snapshot("sign-up");
  ASSERT_TRUE(first.tapTo({{"name", "submit"}}, "/verify-email", 30000))
      << first.errors().right(6000).toStdString();
  ASSERT_TRUE(cloud->awaitVerificationMail());
  first.snapshot("verify-email");
  // Opened on this desktop, the link reaches the running app, whose session a first proof of
  // the address leaves standing.
  ASSERT_TRUE(first.openLink(cloud->awaitActionLink("verifyEmail")));
  // The page sees the address verified on its next poll and offers to go on.
  ASSERT_TRUE(first.tapUntil({{"text", "Next"}, {"class", "meridale::PrimaryButton"}}, [&] {
    return first.location() != "/verify-email";
  })) << first.describeScreen();
  ASSERT_TRUE(first.reaches("/setup", 30000)) << first.describeScreen();
  ASSERT_TRUE(finishSetup(first));

  AppProcess second(secondDevice, cloud->device(), "second");
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(openEmailForm(second, false)) << second.describeScreen();
  ASSERT_TRUE(fillField(second, "email", kEmail));
  ASSERT_TRUE(fillField(second, "password", kPassword));
  ASSERT_TRUE(second.tapUntil(
      {{"name", "submit"}}, [&] { return second.location() != "/sign-in"; }, 30000));
  // The account is set up already: only the tray question stands before the home page.
  ASSERT_TRUE(second.reaches("/accessibility", 30000)) << second.describeScreen();
  ASSERT_TRUE(second.tapTo({{"text", "Skip"}, {"class", "meridale::SecondaryButton"}}, "/home"))
      << second.describeScreen();

  // Added on the first, shown on the second.
  ASSERT_TRUE(addPlace(first, "lisb", "Lisbon"));
  EXPECT_TRUE(eventually([&] { return cardNames(second).contains("Lisbon"); }, kSyncMs))
      << "the second device did not show the place within 2 s\n"
      << second.describeScreen();
  ASSERT_TRUE(eventually([&] { return cardNames(second).contains("Lisbon"); }, 10000));
  second.snapshot("second-sees-lisbon");

  // Deleted on the second, gone from the first.
  dismissSignPost(second);
  const QString page = openEntity(second, "Lisbon");
  ASSERT_FALSE(page.isEmpty());
  // The action lies below the fold; a tap scrolls it into view first.
  const Json remove = {{"name", "delete"},
                       {"class", "meridale::EntityActionButton"},
                       {"hidden", true},
                       {"in", {{"class", "meridale::EntityDetailsView"}}}};
  ASSERT_TRUE(second.tapUntil(remove, [&] {
    return !second.find({{"name", "entityDeleteDialog"}}).empty();
  }));
  second.snapshot("delete-dialog");
  ASSERT_TRUE(second.tapTo({{"name", "Delete"},
                            {"class", "meridale::VellTextButton"},
                            {"in", {{"name", "entityDeleteDialog"}}}},
                           "/home"))
      << second.describeScreen();
  EXPECT_TRUE(eventually([&] { return !cardNames(first).contains("Lisbon"); }, kSyncMs))
      << "the first device still shows the place 2 s later\n"
      << first.describeScreen();
  first.snapshot("first-lost-lisbon");
  second.quit();
  first.quit();
}

INSTANTIATE_TEST_SUITE_P(Backends, SecondDeviceJourney,
                         ::testing::Values(CloudBackend::embedded, CloudBackend::server),
                         cloudBackendName);

}  // namespace
}  // namespace meridale::e2e
