/*
 * Builds the parts of device A in the order they need each other: storage, the user's account,
 * documents, messaging, the application server and last the reminders service. The document store,
 * the push hub and the token bindings lie in the shared cloud folder, where a peer process can
 * meet them; preferences, the session and the client databases lie under "a". A cancel request
 * travels from the service over HTTP to the server, which reads the reminder as the calling user
 * and passes pushes on through the hub.
 */
#pragma once

// Device A of two devices of one user, for the tests that run device B in a peer process: this
// process with its own data folder over one cloud folder, its reminders service, and the
// application server between the two devices.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/services/reminders/reminders_service.h"
#include "app/services/reminders/tests/fake_local_notifications.h"
#include "packages/core/server_api_client.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/app_server/embedded_app_server.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/messaging/embedded_messaging.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

struct TwoDevicesFixture : ::testing::Test {
  // `folderName` names the test's temporary folder.
  explicit TwoDevicesFixture(const QString& folderName)
      : dir(tempRoot() + "/" + folderName + "-XXXXXX") {
    // Ends any storage an earlier test left open in this process before opening this one's.
    VellStorage::close();
    runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/a/preferences.json"))));
    EmbeddedAuth::Options authOptions;
    authOptions.serverFolder = cloud();
    authOptions.sessionPath = dir.path() + "/a/auth_session.json";
    auth = std::make_unique<EmbeddedAuth>(std::move(authOptions));
    // Creates the account here, so a peer that signs in with the same address and password must be
    // started after the fixture is built.
    uid = runTask(auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).user.uid;
    // The store takes the user from `uid`, which is set once above and does not follow a later
    // sign-out.
    documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        .databasePath = cloud() + "/documents.sqlite",
        .currentUid = [this] { return std::optional<std::string>(uid); },
        .pollIntervalMs = 50,
        .clientDatabasePath = dir.path() + "/a/documents-client.sqlite"});
    // Reads the same hub file that the server is given below, which is how a push gets from one to
    // the other. Incoming messages always find the app active.
    messaging = std::make_unique<EmbeddedMessaging>(
        EmbeddedMessaging::Options{.hubPath = cloud() + "/push_hub.sqlite",
                                   .devicePath = dir.path() + "/a/messaging.sqlite",
                                   .notifications = &facility,
                                   .isActive = [] { return true; }});
    // Shares the signing key with the sign-in part, so it can check the identity tokens issued
    // there.
    server = std::make_unique<EmbeddedAppServer>(EmbeddedAppServer::Options{
        .databasePath = cloud() + "/push_bindings.sqlite",
        .signingKey = auth->signingKey(),
        .hubPath = cloud() + "/push_hub.sqlite",
        .readDocument = [this](const std::string& bearer, const std::string& collection,
                               const std::string& id) {
          // Counted before the read, so a request whose read fails is counted too.
          ++cancelRequests;
          return documents->readAsUser(bearer, collection, id);
        }});
    // Has to listen before the service is built, which is given the server's origin as its base
    // address.
    EXPECT_TRUE(server->listen());
    service = std::make_unique<RemindersService>(RemindersService::Dependencies{
        .auth = auth.get(),
        .documents = documents.get(),
        .messaging = messaging.get(),
        .notifications = &facility,
        .identityToken = [this]() -> QCoro::Task<std::optional<QString>> {
          // Asks for the token at each request, so a renewed one is picked up.
          const std::string token = co_await auth->getIdToken();
          co_return QString::fromStdString(token);
        },
        .server = {.baseAddress = server->origin().toString()}});
    runTask(service->init());
  }
  ~TwoDevicesFixture() override {
    // The service goes first, while storage and the parts it points to are still there.
    service.reset();
    VellStorage::close();
  }
  QString cloud() const { return dir.path() + "/cloud"; }

  // Registers a device token for the user, as the token registry does on each device.
  void bind(const std::string& token) {
    // Every token is registered under A's identity. That also fits B's token, because both devices
    // belong to the same user.
    ServerApiClient client(
        [this]() -> QCoro::Task<std::optional<QString>> {
          const std::string idToken = co_await auth->getIdToken();
          co_return QString::fromStdString(idToken);
        },
        {.baseAddress = server->origin().toString()});
    runTask(client.post("notifications/register", {{"token", token}}));
  }

  QTemporaryDir dir;
  LogCapture logs{false};
  FakeLocalNotifications facility;
  std::unique_ptr<EmbeddedAuth> auth;
  std::string uid;
  // Declared before the server, whose readDocument callback uses it, so it is destroyed after the
  // server.
  std::unique_ptr<EmbeddedDocumentStore> documents;
  std::unique_ptr<EmbeddedMessaging> messaging;
  std::unique_ptr<EmbeddedAppServer> server;
  // The documents the application server read, one for each cancel request it checked.
  int cancelRequests = 0;
  std::unique_ptr<RemindersService> service;
};

}  // namespace meridale::test
