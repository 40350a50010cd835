// CloudServer's sign-in with an OpenID provider. The provider's token is checked on the
// socket thread, which fetches the provider's keys without blocking (they are cached); the
// account work then runs on an auth worker like every other auth request.
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

#include "packages/tamsel/detached_task.h"
#include "platform/cloud_rules/auth_error.h"
#include "platform/cloud_rules/auth_user_json.h"
#include "platform/oidc/provider_token_verifier.h"
#include "server/cloud_backend.h"
#include "server/cloud_protocol.h"
#include "server/cloud_server.h"
#include "server/http_answers.h"
#include "server/pg_connection.h"
#include "server/provider_accounts.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

constexpr const char* kProviderBusyMessage = "The server is busy; try again shortly.";
// Compared exactly with the request's "providerId", so any other spelling is refused before its
// token is looked at.
constexpr const char* kGoogleProviderId = "google.com";

// Answers on the socket's thread, unless the socket went meanwhile.
void answerLater(QObject* context, std::shared_ptr<QHttpServerResponder> held,
                 QPointer<QTcpSocket> socket, std::shared_ptr<QHttpServerResponse> response) {
  // Queued, so a worker thread may call this: the write happens later, in the event loop of the
  // thread `context` lives on. The socket is tested there and not by the caller, as it can close
  // in between.
  QMetaObject::invokeMethod(
      context,
      [held, socket, response] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
          response->write(std::move(*held));
      },
      Qt::QueuedConnection);
}

}  // namespace

// Has to run before the first `handleProviderAuth`, which uses the verifier without a null check.
// The verifier gets the same clock as the account work.
void CloudServer::setUpProviders() {
  m_providerVerifier = std::make_unique<ProviderTokenVerifier>(
      ProviderTokenVerifier::Options{.discoveryUrl = m_options.googleDiscoveryUrl,
                                     .audience = m_options.googleClientId,
                                     .nowMs = m_options.nowMs});
}

// Works in three steps: the body is decoded here, a detached coroutine waits for the token check,
// and an auth worker does the account work. The responder travels along, and whichever step ends
// the request answers through it.
void CloudServer::handleProviderAuth(const QString& op, const QHttpServerRequest& request,
                                     QHttpServerResponder&& responder) {
  // A responder can only be moved, yet the failure, sign-in and dropped paths each need to hold
  // it. Sharing it allows that, but it can be moved out only once, so only one of them may answer.
  auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
  const QPointer<QTcpSocket> socket(held->socket());
  ordered_json body;
  try {
    body = decodeMessage(request.body());
  } catch (const ProtocolError& error) {
    // Still inside the request's handler on the socket's thread, so the answer is written
    // directly, without `answerLater`.
    errorResponse(error.code(), error.what()).write(std::move(*held));
    return;
  }
  // The lambda captures nothing and takes everything as by-value parameters: these live in the
  // coroutine's frame, while captures would go with the temporary lambda at the first suspension.
  startDetached([](QPointer<CloudServer> self, QString op, ordered_json body,
                   std::shared_ptr<QHttpServerResponder> held, QPointer<QTcpSocket> socket,
                   std::string source) -> QCoro::Task<> {
    const auto fail = [&](const std::string& code, const std::string& message) {
      if (self)
        answerLater(self, held, socket,
                    std::make_shared<QHttpServerResponse>(errorResponse(code, message)));
    };
    ProviderIdentity identity;
    std::string providerId;
    try {
      providerId = textOf(body, "providerId");
      // Checked ahead of the verifier: "example.com" is answered "unavailable" without any key
      // being fetched.
      if (providerId != kGoogleProviderId)
        throw AuthError("unavailable", "This sign-in method is not available in this version.");
      identity =
          co_await self->m_providerVerifier->verify(textOf(body, "idToken"), textOf(body, "nonce"));
    } catch (const AuthError& error) {
      fail(error.code(), error.what());
      co_return;
    } catch (const DocumentStoreError& error) {
      fail(error.code(), error.what());
      co_return;
    }
    // The server may have been destroyed during the wait, which leaves `self` null; its members
    // must not be touched then.
    if (!self) co_return;
    CloudServer* server = self;
    // Captures copies, since the coroutine can finish, and its frame go, before a worker runs
    // this.
    const auto signIn = [server, op, body, providerId, identity, held,
                         socket](CloudBackend& backend) {
      std::shared_ptr<QHttpServerResponse> response;
      try {
        ProviderAccounts accounts(*backend.db, *backend.accounts, server->m_options.nowMs);
        if (op == "signIn") {
          const AccountStorage::Session session = accounts.signIn(providerId, identity);
          // Only "signIn" hands out tokens; "link" and "reauthenticate" work on the session whose
          // token the body carries.
          response = std::make_shared<QHttpServerResponse>(
              jsonResponse({{"user", authUserToJson(session.user)},
                            {"isNewUser", session.isNewUser},
                            {"sessionToken", session.sessionToken},
                            {"idToken", server->issueIdToken(session)}}));
        } else if (op == "link") {
          const AuthUser user = accounts.link(textOf(body, "sessionToken"), providerId, identity);
          response =
              std::make_shared<QHttpServerResponse>(jsonResponse({{"user", authUserToJson(user)}}));
        } else if (op == "reauthenticate") {
          accounts.reauthenticate(textOf(body, "sessionToken"), providerId, identity);
          // Success has nothing to report, so the answer is an empty object; a refusal arrives as
          // an exception.
          response = std::make_shared<QHttpServerResponse>(jsonResponse(ordered_json::object()));
        } else {
          // An operation such as "unlink" gets this answer only after its token passed the check
          // and a worker took the job.
          response = std::make_shared<QHttpServerResponse>(
              errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation."));
        }
      } catch (const AuthError& error) {
        response = std::make_shared<QHttpServerResponse>(errorResponse(error.code(), error.what()));
      } catch (const DocumentStoreError& error) {
        response = std::make_shared<QHttpServerResponse>(errorResponse(error.code(), error.what()));
      } catch (const PgError& error) {
        response = std::make_shared<QHttpServerResponse>(accountDatabaseFailed(error));
      }
      answerLater(server, held, socket, response);
    };
    // Made way for a source holding fewer places.
    const auto dropped = [server, held, socket] {
      answerLater(server, held, socket,
                  std::make_shared<QHttpServerResponse>(
                      errorResponse("too-many-requests", kProviderBusyMessage)));
    };
    // In the source's turn, as the password sign-ins.
    if (!server->m_auth->tryPost(source, signIn, dropped))
      fail("too-many-requests", kProviderBusyMessage);
  }(this, op, std::move(body), held, socket, sourceOf(request)));
}

}  // namespace meridale
