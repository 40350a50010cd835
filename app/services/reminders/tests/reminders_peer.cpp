// Another device of the same user in its own process: its own data folder over the shared
// cloud folder, signed in with the given e-mail and password, running a reminders service over
// an in-memory notification facility. Prints "ready TOKEN" once started and "push DATA" for each
// push that reaches it; answers "pending" with "pending JSON", the list of its pending
// notifications as {"id", "fireAtMs"}. It ends when stdin closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>

#include "app/services/reminders/reminders_service.h"
#include "app/services/reminders/tests/fake_local_notifications.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/messaging/embedded_messaging.h"

using namespace meridale;

// The objects are built in the order they depend on each other: storage, sign-in, documents,
// notifications, messaging, then the service. As locals they are destroyed in reverse, so the
// service goes before everything it points to.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The program name plus four arguments makes 5; extra arguments are ignored.
  if (argc < 5) {
    std::fprintf(stderr, "usage: reminders_peer CLOUD DATA EMAIL PASSWORD\n");
    return 2;
  }
  const QString cloud = QString::fromLocal8Bit(argv[1]);
  const QString data = QString::fromLocal8Bit(argv[2]);
  // The service loads its cache during init, so storage has to be ready before that.
  QCoro::waitFor(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
      std::make_shared<PreferencesStore>(data + "/preferences.json"))));
  EmbeddedAuth::Options authOptions;
  authOptions.serverFolder = cloud;
  authOptions.sessionPath = data + "/auth_session.json";
  EmbeddedAuth auth(std::move(authOptions));
  // Waits for the sign-in, so the user is already known when the service starts and can follow
  // that user's reminders at once.
  QCoro::waitFor(auth.signInWithEmailAndPassword(argv[3], argv[4]));
  // The user is passed as callbacks, not as a value, so the store can ask who is signed in at the
  // time of use.
  EmbeddedDocumentStore documents({.databasePath = cloud + "/documents.sqlite",
                                   .currentUid =
                                       [&auth] {
                                         const auto user = auth.currentUser();
                                         return user ? std::optional<std::string>(user->uid)
                                                     : std::nullopt;
                                       },
                                   .pollIntervalMs = 50,
                                   .clientDatabasePath = data + "/documents-client.sqlite",
                                   .sessionUid = [&auth] { return auth.sessionUid(); }});
  // Shared by messaging and the service, so both act on the same notifications that the "pending"
  // answer lists.
  test::FakeLocalNotifications facility;
  EmbeddedMessaging messaging({.hubPath = cloud + "/push_hub.sqlite",
                               .devicePath = data + "/messaging.sqlite",
                               .notifications = &facility,
                               .pollIntervalMs = 50,
                               .isActive = [] { return true; }});
  RemindersService reminders(
      {.auth = &auth,
       .documents = &documents,
       .messaging = &messaging,
       .notifications = &facility,
       .onForegroundMessage = [](RemindersService&, RemoteMessage message) -> QCoro::Task<> {
         // std::endl flushes, so the parent process sees the line at once even though output to a
         // pipe is normally buffered.
         std::cout << "push " << message.data.dump() << std::endl;
         co_return;
       }});
  // Finished before "ready" is printed, so a parent that waits for that line finds the service
  // started.
  QCoro::waitFor(reminders.init());
  const std::optional<std::string> token = QCoro::waitFor(messaging.getToken());
  // Without a token the line is just "ready" and a space.
  std::cout << "ready " << token.value_or("") << std::endl;

  // Input is watched through the event loop, so timers and pushes go on being handled between
  // requests.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    // The bytes read are not examined: one read gives one answer. Two requests that arrive
    // together may get a single reply, so the parent should wait for each answer before asking
    // again. Zero means stdin was closed and a negative result means an error; both end the
    // process.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      app.quit();
      return;
    }
    nlohmann::ordered_json pending = nlohmann::ordered_json::array();
    // Entries come in order of notification id, not of fire time. A payload that holds no reminder
    // is still listed, with an empty "id".
    for (const auto& [id, request] : facility.pending) {
      const auto reminder =
          LocalNotificationScheduler::decodePayload(request.second.payload.toStdString());
      pending.push_back({{"id", reminder ? reminder->id : ""}, {"fireAtMs", request.first}});
    }
    std::cout << "pending " << pending.dump() << std::endl;
  });
  const int code = app.exec();
  VellStorage::close();
  return code;
}
