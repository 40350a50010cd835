// Another device of the same user in its own process, over the shared cloud folder, with the
// data folders the environment names. "background": only this device's messaging, never in
// front, with the background push handler; "active": in front, with a reminders service and
// the foreground push handlers. Prints "ready TOKEN STORE" once started (STORE: the local
// notifications' file); in active mode answers "listed" with "listed JSON", the reminders as
// {"id", "fireAtMs"}. It ends when stdin closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cstdio>
#include <iostream>

#include "app/services/push/background_push_handler.h"
#include "app/services/push/push_message_handlers.h"
#include "app/services/reminders/reminders_service.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/messaging/embedded_messaging.h"

using namespace meridale;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 6) {
    std::fprintf(stderr, "usage: push_peer CLOUD DATA background|active EMAIL PASSWORD\n");
    return 2;
  }
  const QString cloud = QString::fromLocal8Bit(argv[1]);
  const QString data = QString::fromLocal8Bit(argv[2]);
  const bool active = std::string(argv[3]) == "active";
  VellLogger::init(LogMode::enabled, false);
  QCoro::waitFor(VellStorage::init(std::make_unique<SharedPreferencesBackend>()));
  EmbeddedAuth::Options authOptions;
  authOptions.serverFolder = cloud;
  authOptions.sessionPath = data + "/auth_session.json";
  EmbeddedAuth auth(std::move(authOptions));
  const AuthSignInResult signedIn =
      QCoro::waitFor(auth.signInWithEmailAndPassword(argv[4], argv[5]));
  // What the account store remembers at sign-in; the background worker reads only this.
  QCoro::waitFor(
      VellStorage::instance().setString("last_uid", QString::fromStdString(signedIn.user.uid)));

  EmbeddedMessaging messaging({.hubPath = cloud + "/push_hub.sqlite",
                               .devicePath = data + "/messaging.sqlite",
                               .isActive = [active] { return active; }});
  messaging.onBackgroundMessage(firebaseMessagingBackgroundHandler);

  std::unique_ptr<EmbeddedDocumentStore> documents;
  std::unique_ptr<RemindersService> reminders;
  if (active) {
    documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        .databasePath = cloud + "/documents.sqlite",
        .currentUid =
            [&auth] {
              const auto user = auth.currentUser();
              return user ? std::optional<std::string>(user->uid) : std::nullopt;
            },
        .pollIntervalMs = 50,
        .clientDatabasePath = data + "/documents-client.sqlite",
        .sessionUid = [&auth] { return auth.sessionUid(); }});
    RemindersPushHandlers handlers = pushMessageHandlers(auth);
    reminders = std::make_unique<RemindersService>(RemindersService::Dependencies{
        .auth = &auth,
        .documents = documents.get(),
        .messaging = &messaging,
        .onForegroundMessage = std::move(handlers.onForegroundMessage),
        .onMessageOpenedApp = std::move(handlers.onMessageOpenedApp)});
    QCoro::waitFor(reminders->init());
  }
  const std::optional<std::string> token = QCoro::waitFor(messaging.getToken());
  const QString store =
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/notifications.sqlite";
  std::cout << "ready " << token.value_or("") << " " << store.toStdString() << std::endl;

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      app.quit();
      return;
    }
    nlohmann::ordered_json listed = nlohmann::ordered_json::array();
    if (reminders) {
      for (const Reminder& reminder : *reminders->reminders())
        listed.push_back({{"id", reminder.id}, {"fireAtMs", reminder.fireAtMs}});
    }
    std::cout << "listed " << listed.dump() << std::endl;
  });
  const int code = app.exec();
  reminders.reset();
  VellStorage::close();
  return code;
}
