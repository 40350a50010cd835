// Another device on the same push hub, in its own process: prints "ready TOKEN" once its
// mailbox is open, then "message DATA" (the JSON of the message's data) for each message that
// reaches its foreground handler. Its token is kept in DEVICE_FILE; it ends when stdin closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>

#include "platform/messaging/embedded_messaging.h"
#include "platform/messaging/tests/permission_only_notifications.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: messaging_peer HUB DEVICE_FILE [POLL_MS]\n");
    return 2;
  }
  meridale::test::PermissionOnlyNotifications notifications;
  meridale::EmbeddedMessaging messaging({.hubPath = QString::fromLocal8Bit(argv[1]),
                                         .devicePath = QString::fromLocal8Bit(argv[2]),
                                         .notifications = &notifications,
                                         .pollIntervalMs = argc > 3 ? std::atoi(argv[3]) : 100,
                                         .isActive = [] { return true; }});
  QObject::connect(&messaging, &meridale::MessagingService::foregroundMessage,
                   [](const meridale::RemoteMessage& message) {
                     std::cout << "message " << message.data.dump() << std::endl;
                   });
  const std::optional<std::string> token = QCoro::waitFor(messaging.getToken());
  std::cout << "ready " << token.value_or("") << std::endl;

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
  });
  return app.exec();
}
