// Two people on one computer against a meridale-cloud, the network cut around both sign-outs:
// each signs in again without a restart, and nothing either does replaces the other's
// account or the first one's places, on the server or on a clean second device.
#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>

#include "platform/document_store/tests/fault_proxy.h"
#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_cloud.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/missing_tool.h"

namespace meridale::e2e {
namespace {

const char* const kSharedPassword = "correct horse battery";
const Json kConfirmLogOut = {{"name", "confirm"},
                             {"in", {{"class", "meridale::ConfirmationBottomSheet"}}}};

class SharedComputerJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = JourneyCloud::unavailableReason(CloudBackend::server))
      MERIDALE_SKIP_WITHOUT_TOOL(why->toStdString());
    cloud = std::make_unique<JourneyCloud>(CloudBackend::server);
    ASSERT_TRUE(cloud->ready());
    network = std::make_unique<test::FaultProxy>(quint16(QUrl(cloud->device().cloud).port()));
  }

  // The app reaches the server only through the network, which the journey cuts.
  AppProcess::Options overTheNetwork() const {
    AppProcess::Options options = cloud->device();
    options.cloud = "http://127.0.0.1:" + QString::number(network->port());
    return options;
  }
  void cutNetwork() {
    network->setDown(true);
    network->cutAll();
  }
  void restoreNetwork() { network->setDown(false); }

  // From the welcome page: a new account for `email`, its address verified, the first run
  // with the device's zone, on to the home page.
  bool signUp(AppProcess& app, const char* email) {
    if (!openEmailForm(app, true) || !fillField(app, "email", email) ||
        !fillField(app, "password", kSharedPassword) ||
        !fillField(app, "confirmPassword", kSharedPassword))
      return false;
    if (!app.tapTo({{"name", "submit"}}, "/verify-email", 30000)) return false;
    m_verification = cloud->awaitActionLink("verifyEmail", m_verification);
    // Opened on this desktop, the link reaches the running app, whose session it leaves.
    if (m_verification.isEmpty() || !app.openLink(m_verification)) return false;
    if (!app.tapUntil({{"text", "Next"}, {"class", "meridale::PrimaryButton"}},
                      [&] { return app.location() != "/verify-email"; }))
      return false;
    const bool trayAskedBefore = m_signUps++ > 0;
    return app.reaches("/setup", 30000) && finishSetup(app, trayAskedBefore);
  }

  // From the welcome page: signs in to `email`'s account, set up before, on to the home page.
  static bool signIn(AppProcess& app, const char* email) {
    if (!openEmailForm(app, false) || !fillField(app, "email", email) ||
        !fillField(app, "password", kSharedPassword))
      return false;
    if (!app.tapUntil(
            {{"name", "submit"}}, [&] { return app.location() != "/sign-in"; }, 30000))
      return false;
    if (!eventually([&] { return app.location() == "/home" || app.location() == "/accessibility"; },
                    30000))
      return false;
    if (app.location() == "/home") return true;
    return app.tapTo({{"text", "Skip"}, {"class", "meridale::SecondaryButton"}}, "/home");
  }

  // From the home page: Log out, confirmed, back to the welcome page.
  static bool logOut(AppProcess& app) {
    if (!app.tapTo({{"class", "meridale::SecondaryButton"},
                    {"in", {{"class", "meridale::HomeButtonTools"}}},
                    {"index", 3}},
                   "/settings"))
      return false;
    if (!app.tapUntil({{"name", "accountButton"}},
                      [&] { return !app.find(kConfirmLogOut).empty(); }))
      return false;
    return app.tapTo(kConfirmLogOut, "/welcome", 30000);
  }

  // The account document of the user whose e-mail is `email`, as the server holds it.
  Json serverAccount(const char* email) const {
    for (const Json& account : cloud->documents("accounts"))
      if (account.value("email", Json()) == email) return account;
    return {};
  }

  // The entity document `id`, as the server holds it; null when it holds none.
  Json serverEntity(const std::string& id) const {
    for (const Json& entity : cloud->documents("entities"))
      if (entity.value("id", std::string()) == id) return entity;
    return {};
  }

  // Whether one of the server's entities mentions `text`.
  bool serverMentions(const std::string& text) const {
    return std::ranges::any_of(cloud->documents("entities"), [&](const Json& entity) {
      return entity.dump().find(text) != std::string::npos;
    });
  }

  std::unique_ptr<JourneyCloud> cloud;
  std::unique_ptr<test::FaultProxy> network;

 private:
  QString m_verification;
  int m_signUps = 0;
};

TEST_F(SharedComputerJourney, OfflineSignOutsNeitherStrandTheNextSignInNorReplaceAnAccount) {
  const QStringList erinsPlaces = {"New York City", "Lisbon", "Tokyo"};
  Device shared;
  AppProcess app(shared, overTheNetwork(), "shared");
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(signUp(app, "erin@example.com")) << app.describeScreen();
  ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
  ASSERT_TRUE(addPlace(app, "Tokyo", "Tokyo"));
  ASSERT_TRUE(eventually([&] {
    return serverAccount("erin@example.com").value("entityIds", Json::array()).size() == 2;
  })) << serverAccount("erin@example.com").dump();
  const Json erinBefore = serverAccount("erin@example.com");
  const Json erinsOwnBefore = serverEntity(erinBefore.value("id", std::string()));
  ASSERT_TRUE(erinsOwnBefore.is_object()) << erinBefore.dump();

  // Erin adds a place offline and logs out while still offline: Log out says a change is not
  // sent yet, and she waits for it; the sign-out ends once the network is back.
  cutNetwork();
  ASSERT_TRUE(addPlace(app, "London", "London"));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("London"); }))
      << app.describeScreen();
  ASSERT_TRUE(app.tapTo({{"class", "meridale::SecondaryButton"},
                         {"in", {{"class", "meridale::HomeButtonTools"}}},
                         {"index", 3}},
                        "/settings"));
  const Json wait = {{"name", "cancel"}, {"text", "Wait, then log out"}};
  ASSERT_TRUE(app.tapUntil({{"name", "accountButton"}}, [&] { return !app.find(wait).empty(); }))
      << app.describeScreen();
  app.snapshot("erin-unsent-changes");
  ASSERT_TRUE(app.click(wait));
  EXPECT_FALSE(serverMentions("London")) << "the network was never cut";
  restoreNetwork();
  ASSERT_TRUE(app.reaches("/welcome", 30000)) << app.describeScreen();
  EXPECT_TRUE(eventually([&] { return serverMentions("London"); })) << "the waited-for place";

  // Dora signs up on the same program, then logs out offline too.
  ASSERT_TRUE(signUp(app, "dora@example.com")) << app.describeScreen();
  app.snapshot("dora-home");
  cutNetwork();
  ASSERT_TRUE(logOut(app)) << app.describeScreen();
  restoreNetwork();

  // Erin again: her account as she left it, never a new one.
  ASSERT_TRUE(signIn(app, "erin@example.com")) << app.describeScreen();
  EXPECT_TRUE(eventually([&] {
    const QStringList shown = cardNames(app);
    return std::ranges::all_of(erinsPlaces, [&](const QString& p) { return shown.contains(p); });
  })) << app.describeScreen();
  app.snapshot("erin-back");
  const Json erinAfter = serverAccount("erin@example.com");
  EXPECT_EQ(erinAfter.value("name", Json()), erinBefore.value("name", Json()));
  const Json erinsOwnAfter = serverEntity(erinBefore.value("id", std::string()));
  for (const char* field : {"name", "userLocation"})
    EXPECT_EQ(erinsOwnAfter.value(field, Json()), erinsOwnBefore.value(field, Json())) << field;
  for (const Json& id : erinBefore["entityIds"])
    EXPECT_NE(std::ranges::find(erinAfter["entityIds"], id), erinAfter["entityIds"].end())
        << "the server lost " << id.dump() << ": " << erinAfter.dump();
  EXPECT_TRUE(eventually([&] { return cardNames(app).contains("London"); }))
      << app.describeScreen();
  EXPECT_TRUE(serverAccount("dora@example.com").is_object());
  app.quit();

  // A clean second device shows every one of her places.
  Device second;
  AppProcess other(second, cloud->device(), "second");
  ASSERT_TRUE(other.start());
  ASSERT_TRUE(signIn(other, "erin@example.com")) << other.describeScreen();
  EXPECT_TRUE(eventually([&] {
    const QStringList shown = cardNames(other);
    return std::ranges::all_of(erinsPlaces, [&](const QString& p) { return shown.contains(p); }) &&
           shown.contains("London");
  })) << other.describeScreen();
  other.snapshot("second-device");
  other.quit();
}

}  // namespace
}  // namespace meridale::e2e
