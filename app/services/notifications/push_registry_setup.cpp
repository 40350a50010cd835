/*
 * Builds the push side of the app: a messaging object, an embedded application server when the
 * configured address points to this machine, and the NotificationsService that uses them.
 * startPushInfrastructure comes first, since makeNotificationsService takes its result. The server
 * and the messaging object share one hub file, which is how they are joined.
 */
#include "app/services/notifications/push_registry_setup.h"

#include <QUrl>

#include "packages/core/generate_id.h"
#include "packages/core/server_api_client.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_service.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"

namespace meridale {

// The server's callbacks hold references to auth and documents, so both must outlive the returned
// object.
std::unique_ptr<PushInfrastructure> startPushInfrastructure(const QString& cloudFolder,
                                                            EmbeddedAuth& auth,
                                                            EmbeddedDocumentStore& documents) {
  const QString hubPath = cloudFolder + "/push_hub.sqlite";
  auto push = std::make_unique<PushInfrastructure>();
  const QUrl configured(ServerApiClient::configuredBaseAddress().trimmed());
  const QHostAddress host(configured.host());
  if (configured.scheme() == "http" && (host.isLoopback() || configured.host() == "localhost")) {
    push->appServer = std::make_unique<EmbeddedAppServer>(EmbeddedAppServer::Options{
        .databasePath = cloudFolder + "/push_bindings.sqlite",
        .signingKey = auth.signingKey(),
        .accountExists = [&auth](const std::string& uid) { return auth.accountExists(uid); },
        .hubPath = hubPath,
        .readDocument =
            [&documents](const std::string& uid, const std::string& collection,
                         const std::string& id) {
              return documents.readAsUser(uid, collection, id);
            }});
    // An address without a port gives 0, so the override below is taken from the running server's
    // origin and not from the configured address.
    const quint16 port = quint16(std::max(0, configured.port(0)));
    if (push->appServer->listen(QHostAddress::LocalHost, port)) {
      ServerApiClient::setBaseAddressOverride(push->appServer->origin().toString());
    } else {
      // On failure the server is dropped and no override is set; messaging is still created.
      VellLogger::error("Could not start the embedded application server");
      push->appServer.reset();
    }
  }
  push->messaging = std::make_unique<EmbeddedMessaging>(
      EmbeddedMessaging::Options{.hubPath = hubPath, .makeToken = [] { return generateId(); }});
  return push;
}

// The service keeps plain pointers to push.messaging and auth, so both must outlive it.
std::unique_ptr<NotificationsService> makeNotificationsService(
    PushInfrastructure& push, AuthService& auth, std::shared_ptr<NotificationPrompts> prompts) {
  // std::function needs a copyable callable, which a unique_ptr capture would prevent. Through the
  // shared_ptr, copies of the callback also share one client.
  auto client = std::make_shared<std::unique_ptr<ServerApiClient>>();
  AuthService* source = &auth;
  return std::make_unique<NotificationsService>(NotificationsService::Dependencies{
      .messaging = push.messaging.get(),
      .currentUid =
          [source] {
            const auto user = source->currentUser();
            return user ? std::optional<std::string>(user->uid) : std::nullopt;
          },
      .post = [client, source](QString path,
                               nlohmann::ordered_json body) -> QCoro::Task<nlohmann::ordered_json> {
        // Made on first use, so it takes the embedded server's address.
        if (!*client) {
          *client =
              std::make_unique<ServerApiClient>([source]() -> QCoro::Task<std::optional<QString>> {
                // Asked through the callback, so the token belongs to whoever is signed in then,
                // not when the client was made.
                if (!source->currentUser()) co_return std::nullopt;
                const std::string token = co_await source->getIdToken();
                co_return QString::fromStdString(token);
              });
        }
        ServerApiClient& api = **client;
        co_return co_await api.post(std::move(path), std::move(body));
      },
      .prompts = std::move(prompts)});
}

}  // namespace meridale
