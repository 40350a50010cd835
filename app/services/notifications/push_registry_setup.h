#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "app/services/notifications/notifications_service.h"
#include "platform/app_server/embedded_app_server.h"
#include "platform/messaging/embedded_messaging.h"

namespace meridale {

class AuthService;
class EmbeddedAuth;
class EmbeddedDocumentStore;

/// What start-up keeps for the whole process: this device's messaging and, for a loopback
/// deployment address, the embedded application server. Against a meridale-cloud server the
/// messaging is a RemoteMessaging on the document store's connection.
struct PushInfrastructure {
  std::unique_ptr<EmbeddedAppServer> appServer;
  std::unique_ptr<DeviceMessaging> messaging;
};

/// Binds the embedded server when the deployment address is a loopback origin (port 0: a free
/// one) and points every later ServerApiClient at it; an https origin starts nothing. The
/// server's bindings and the push hub live in `cloudFolder`; the server checks identity tokens
/// and whether accounts still exist with `auth`, and reads documents for the bearer of a
/// request from `documents`.
std::unique_ptr<PushInfrastructure> startPushInfrastructure(const QString& cloudFolder,
                                                            EmbeddedAuth& auth,
                                                            EmbeddedDocumentStore& documents);

/// A NotificationsService over the device's messaging, posting with the signed-in user's
/// identity token and asking the user through `prompts`.
std::unique_ptr<NotificationsService> makeNotificationsService(
    PushInfrastructure& push, AuthService& auth, std::shared_ptr<NotificationPrompts> prompts = {});

}  // namespace meridale
