/*
 * Runs the start-up push wiring against a real embedded server, auth and document store in a
 * temporary folder; the device's notification facility is the fake. The fixture builds them in
 * dependency order and registers the resulting service in a locator. The test then follows one
 * device binding from sign-in through registration to the deletion of its account.
 */
#include "app/services/notifications/push_registry_setup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/services/reminders/tests/fake_local_notifications.h"
#include "packages/core/server_api_client.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// Start-up's push set-up over a temporary cloud folder, with the device allowing notifications.
struct PushRegistrySetupTest : ::testing::Test {
  PushRegistrySetupTest() {
    VellStorage::close();
    test::runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
    // Permission is granted and the facility provided before the push set-up starts, so the
    // registration check finds notifications allowed.
    facility->setPermission(NotificationPermission::allowed);
    LocalNotifications::provideForThisThread(facility);
    EmbeddedAuth::Options authOptions;
    authOptions.serverFolder = dir.path() + "/cloud";
    authOptions.sessionPath = dir.path() + "/auth_session.json";
    authOptions.signingKey = "push-setup-test-key-0123456789abcdef";
    auth = std::make_unique<EmbeddedAuth>(std::move(authOptions));
    documents = std::make_unique<EmbeddedDocumentStore>(
        EmbeddedDocumentStore::Options{.databasePath = dir.path() + "/cloud/documents.sqlite",
                                       .currentUid = [] { return std::optional<std::string>(); }});
    push = startPushInfrastructure(dir.path() + "/cloud", *auth, *documents);
    locator.registerSingleton(makeNotificationsService(*push, *auth));
  }
  // The service goes first, while the messaging it uses still exists. The address override and the
  // thread's facility outlive the fixture, so both are cleared for the next test.
  ~PushRegistrySetupTest() override {
    test::runTask(locator.reset());
    ServerApiClient::setBaseAddressOverride({});
    LocalNotifications::provideForThisThread(nullptr);
    VellStorage::close();
  }

  QTemporaryDir dir{test::tempRoot() + "/push-setup-XXXXXX"};
  test::LogCapture logs{false};
  std::shared_ptr<test::FakeLocalNotifications> facility =
      std::make_shared<test::FakeLocalNotifications>();
  std::unique_ptr<EmbeddedAuth> auth;
  std::unique_ptr<EmbeddedDocumentStore> documents;
  // Declared after auth and documents so that it is destroyed before them: the embedded server
  // keeps using both.
  std::unique_ptr<PushInfrastructure> push;
  ServiceLocator locator;
};

TEST_F(PushRegistrySetupTest, AResumeBindsTheDeviceUntilItsAccountIsDeleted) {
  ASSERT_TRUE(push->appServer) << "the default address is a loopback origin";
  EXPECT_EQ(ServerApiClient::deploymentBaseAddress(), push->appServer->origin().toString());
  const std::string uid = test::runTask(auth->signInAnonymously()).uid;

  test::runTask(checkPermissionsAndRegisterForNotifications(locator));
  const std::string token = *test::runTask(push->messaging->getToken());
  // The server knows the account from the identity token sent with the post, so a matching uid
  // shows that the token was attached and accepted.
  EXPECT_EQ(push->appServer->bindingOf(token), uid) << "posted with the user's identity token";

  test::runTask(auth->deleteUser());
  // Called directly, so the test does not depend on when the server would look for deleted
  // accounts.
  push->appServer->dropBindingsOfGoneAccounts();
  EXPECT_FALSE(push->appServer->bindingOf(token));
}

}  // namespace
}  // namespace meridale
