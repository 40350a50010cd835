#include "server/cloud_server.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/cloud_rules/id_token.h"
#include "platform/file_store/file_store.h"
#include "server/account_storage.h"
#include "server/action_page.h"
#include "server/cloud_protocol.h"
#include "server/device_socket.h"
#include "server/document_storage.h"
#include "server/file_storage.h"
#include "server/mail_queue.h"
#include "server/pg_connection.h"
#include "server/push_hub.h"
#include "server/request_size_guard.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

constexpr int kMinimumSigningKeyBytes = 32;
// Bounds one transaction's statements however fast the devices write.
constexpr size_t kMaxQueuedWrites = 256;

constexpr const char* kActionPath = "/v1/auth/action";
constexpr const char* kCsrfCookie = "meridale_form";

QByteArray csrfCookie(const QByteArray& token) {
  return QByteArray(kCsrfCookie) + "=" + token +
         "; Path=/v1/auth/action; HttpOnly; SameSite=Strict; Max-Age=3600";
}

// The value of cookie `name` in a Cookie header, empty when it has none.
QByteArray cookieValue(const QByteArray& header, const char* name) {
  for (const QByteArray& part : header.split(';')) {
    const QByteArray pair = part.trimmed();
    if (pair.startsWith(QByteArray(name) + "=")) return pair.mid(int(qstrlen(name)) + 1);
  }
  return {};
}

// The fields of an application/x-www-form-urlencoded body, where browsers write a space as "+".
QUrlQuery formFields(QByteArray body) {
  body.replace('+', "%20");
  return QUrlQuery(QString::fromUtf8(body));
}

QHttpServerResponse jsonResponse(const ordered_json& body, int status = 200) {
  return QHttpServerResponse("application/json", QByteArray::fromStdString(body.dump()),
                             static_cast<QHttpServerResponse::StatusCode>(status));
}

QHttpServerResponse errorResponse(const std::string& code, const std::string& message) {
  return jsonResponse(errorBody(code, message), httpStatusFor(code));
}

ordered_json userJson(const AuthUser& user) {
  ordered_json json = {
      {"uid", user.uid},
      {"isAnonymous", user.isAnonymous},
      {"email", user.email ? ordered_json(*user.email) : ordered_json()},
      {"emailVerified", user.emailVerified},
      {"displayName", user.displayName ? ordered_json(*user.displayName) : ordered_json()},
      {"providerIds", user.providerIds}};
  return json;
}

// The address a request came from.
std::string sourceOf(const QHttpServerRequest& request) {
  return request.remoteAddress().toString().toStdString();
}

std::string bearerOf(const QHttpServerRequest& request) {
  const QByteArray header = request.value("Authorization");
  if (!header.startsWith("Bearer ")) return {};
  return header.mid(7).trimmed().toStdString();
}

}  // namespace

CloudServer::CloudServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
  if (m_options.signingKey.size() < kMinimumSigningKeyBytes)
    throw std::runtime_error("The signing key must hold at least 32 bytes.");
  const bool tls = !m_options.certificatePath.isEmpty() || !m_options.keyPath.isEmpty();
  if (!tls && !m_options.address.isLoopback())
    throw std::runtime_error(
        "Plain TCP is allowed only on loopback: set a TLS certificate and key to listen on " +
        m_options.address.toString().toStdString() + ".");

  m_db = std::make_unique<PgConnection>(m_options.databaseUrl);
  m_documents = std::make_unique<DocumentStorage>(*m_db);
  std::function<void(const MailMessage&)> sendMail;
  if (m_options.mail.route() == MailSettings::Route::smtp) {
    m_mailQueue = std::make_unique<MailQueue>(
        *m_db,
        MailQueue::Options{.mail = m_options.mail,
                           .sealingKey = AuthCrypto::hmacSha256(m_options.signingKey, "mail queue"),
                           .nowMs = m_options.nowMs});
    sendMail = [queue = m_mailQueue.get()](const MailMessage& mail) { queue->enqueue(mail); };
  }
  if (!m_options.publicOrigin.isEmpty()) {
    const QUrl origin(m_options.publicOrigin);
    const bool loopbackHttp = origin.scheme() == "http" && QHostAddress(origin.host()).isLoopback();
    if (!origin.isValid() || (origin.scheme() != "https" && !loopbackHttp) ||
        origin.host().isEmpty() || !origin.path().isEmpty() || origin.hasQuery())
      throw std::runtime_error("The public origin must be https://host[:port].");
  }
  m_accounts = std::make_unique<AccountStorage>(
      *m_db, AccountStorage::Options{
                 .mailFolder = m_options.mailFolder,
                 .mailFrom = m_options.mail.from,
                 .actionLinkBase = m_options.publicOrigin.isEmpty()
                                       ? std::string(auth_rules::kActionLinkBase)
                                       : m_options.publicOrigin.toStdString() + kActionPath,
                 .sendMail = std::move(sendMail),
                 .passwordIterations = m_options.passwordIterations,
                 .nowMs = m_options.nowMs});
  m_files = std::make_unique<FileStorage>(*m_db);
  m_push = std::make_unique<PushHub>(*m_db, *m_documents);
  m_seenVersion = m_documents->headVersion();
  listenForNotifications();
  // A notification lost with a dropped connection is made up for within a second.
  connect(&m_catchUp, &QTimer::timeout, this, &CloudServer::catchUp);
  m_catchUp.start(1000);

  m_http = std::make_unique<QHttpServer>();
  m_http->route("/v1/documents/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& op, const QHttpServerRequest& request) {
                  return handleDocuments(op, request);
                });
  m_http->route(kActionPath, QHttpServerRequest::Method::Get,
                [this](const QHttpServerRequest& request) { return handleActionPage(request); });
  m_http->route("/v1/auth/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& op, const QHttpServerRequest& request) {
                  return handleAuth(op, request);
                });
  m_http->route("/v1/files/download", QHttpServerRequest::Method::Get,
                [this](const QHttpServerRequest& request) { return handleDownload(request); });
  m_http->route("/v1/files/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& op, const QHttpServerRequest& request) {
                  return handleFiles(op, request);
                });
  m_http->route("/v1/app/<arg>/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& group, const QString& op, const QHttpServerRequest& request) {
                  return handleAppServer(group + "/" + op, request);
                });
  // A device's WebSocket upgrade is taken only on a route of its own; the handler answers
  // nothing, since the socket is handed to the WebSocket server.
  m_http->route("/v1/device",
                [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                  if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
                    responder.write(QHttpServerResponder::StatusCode::BadRequest);
                });
  connect(m_http.get(), &QAbstractHttpServer::newWebSocketConnection, this,
          &CloudServer::acceptSocket);
  // Our own listening server, so each request's size is judged before it is buffered.
  std::unique_ptr<QTcpServer> listener;
  const auto limitFor = [](const QByteArray& path) -> qint64 {
    return path == "/v1/files/upload" ? FileStorage::kMaxObjectBytes + kMaxMessageBytes
                                      : kMaxMessageBytes;
  };
  if (tls) {
    QFile certificateFile(m_options.certificatePath);
    QFile keyFile(m_options.keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
      throw std::runtime_error("Could not read the TLS certificate or key.");
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
      throw std::runtime_error("The TLS certificate or key is not valid PEM.");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    auto secure = std::make_unique<SizeGuardedServer<QSslServer>>(limitFor);
    secure->setSslConfiguration(configuration);
    listener = std::move(secure);
  } else {
    listener = std::make_unique<SizeGuardedServer<QTcpServer>>(limitFor);
  }
  if (!listener->listen(m_options.address, m_options.port))
    throw std::runtime_error("Could not listen on " + m_options.address.toString().toStdString() +
                             ":" + std::to_string(m_options.port) + ".");
  m_port = listener->serverPort();
  m_http->bind(listener.release());
}

CloudServer::~CloudServer() {
  // Devices first: their sockets talk back to the server while closing.
  m_devices.clear();
}

QString CloudServer::publicOrigin() const {
  if (!m_options.publicOrigin.isEmpty()) return m_options.publicOrigin;
  // Without one, the address it listens on: a request's Host header is the sender's to choose.
  const QString scheme = m_options.certificatePath.isEmpty() ? "http" : "https";
  const QString host = m_options.address.protocol() == QAbstractSocket::IPv6Protocol
                           ? "[" + m_options.address.toString() + "]"
                           : m_options.address.toString();
  return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(m_port);
}

qint64 CloudServer::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

std::string CloudServer::issueIdToken(const AccountStorage::Session& session) {
  auto claims =
      auth_rules::identityClaims(session.user, kIssuer, nowMs() / 1000,
                                 m_options.tokenLifetimeSeconds, session.signedInMs / 1000);
  claims["sid"] = session.sessionId;
  return IdToken::sign(claims, m_options.signingKey);
}

std::optional<CloudServer::Identity> CloudServer::verifyIdentity(const std::string& token,
                                                                 bool requireSession) {
  if (token.empty()) return std::nullopt;
  const auto claims = IdToken::verify(token, m_options.signingKey, nowMs() / 1000);
  if (!claims || !claims->is_object()) return std::nullopt;
  const auto issuer = claims->find("iss");
  const auto subject = claims->find("sub");
  const auto session = claims->find("sid");
  if (issuer == claims->end() || *issuer != kIssuer || subject == claims->end() ||
      !subject->is_string() || session == claims->end() || !session->is_string())
    return std::nullopt;
  Identity identity{subject->get<std::string>(), session->get<std::string>()};
  // A signed-out, reset or deleted account's tokens stop working at once, not when they expire.
  if (requireSession && !m_accounts->sessionActive(identity.uid, identity.sessionId))
    return std::nullopt;
  return identity;
}

std::optional<std::string> CloudServer::verifyIdToken(const std::string& token,
                                                      bool requireSession) {
  const auto identity = verifyIdentity(token, requireSession);
  if (!identity) return std::nullopt;
  return identity->uid;
}

QHttpServerResponse CloudServer::handleDocuments(const QString& op,
                                                 const QHttpServerRequest& request) {
  try {
    const auto body = decodeMessage(request.body());
    // Reference data is public; everything else needs a valid token, checked first.
    const auto uid = verifyIdToken(bearerOf(request));
    if (!bearerOf(request).empty() && !uid)
      return errorResponse("unauthenticated", "The identity token is not valid.");
    if (op == "get") {
      const auto read = m_documents->read(uid, textOf(body, "collection"), textOf(body, "id"));
      return jsonResponse(
          {{"exists", read.exists}, {"data", read.data}, {"version", read.version}});
    }
    if (op == "query") {
      const auto found = body.find("query");
      if (found == body.end())
        throw ProtocolError(DocumentStoreError::kInvalidArgument, "The request needs a \"query\".");
      const auto result = m_documents->query(uid, DocumentQuery::fromJson(*found));
      ordered_json docs = ordered_json::array();
      for (const auto& row : result.docs) docs.push_back({{"id", row.id}, {"data", row.data}});
      return jsonResponse({{"docs", docs}, {"version", result.version}});
    }
    if (op == "write") {
      if (!uid) return errorResponse("unauthenticated", "Writing needs an identity token.");
      const auto found = body.find("write");
      if (found == body.end())
        throw ProtocolError(DocumentStoreError::kInvalidArgument, "The request needs a \"write\".");
      const long long sequence = integerOf(body, "sequence");
      const auto write = DocumentWrite::fromJson(*found);
      // After the devices' writes that came before it.
      flushWrites();
      const auto answer = m_documents->apply(*uid, textOf(body, "clientId"), sequence, write);
      if (answer.error) return errorResponse(answer.error->code(), answer.error->what());
      return jsonResponse({{"sequence", sequence},
                           {"version", answer.version},
                           {"exists", answer.exists},
                           {"data", answer.data},
                           {"replayed", answer.replayed}});
    }
    return errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation.");
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    logPgError(error);
    return errorResponse(DocumentStoreError::kUnavailable, "The database failed.");
  }
}

QHttpServerResponse CloudServer::htmlResponse(const QByteArray& html, const QByteArray& nonce,
                                              int status) const {
  QHttpServerResponse response("text/html; charset=utf-8", html,
                               static_cast<QHttpServerResponse::StatusCode>(status));
  response.setHeader("Content-Security-Policy", action_page::contentSecurityPolicy(nonce));
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.setHeader("X-Frame-Options", "DENY");
  response.setHeader("Referrer-Policy", "no-referrer");
  response.setHeader("Cache-Control", "no-store");
  return response;
}

QHttpServerResponse CloudServer::handleActionPage(const QHttpServerRequest& request) {
  const QByteArray nonce = AuthCrypto::randomToken().left(22);
  const QUrlQuery query = request.query();
  const std::string mode = query.queryItemValue("mode").toStdString();
  const std::string code = query.queryItemValue("oobCode").toStdString();
  try {
    if (mode == auth_rules::kVerifyMode) {
      m_accounts->applyActionCode(code);
      return htmlResponse(action_page::messagePage(
                              "Email verified",
                              "Your email address is verified. You can go on in Meridale.", nonce),
                          nonce);
    }
    if (mode == auth_rules::kResetMode) {
      const auto [codeMode, email] = m_accounts->checkActionCode(code);
      if (codeMode != mode) throw auth_rules::error("invalid-action-code");
      // The form's token is also its cookie: a form another site made cannot post here.
      const QByteArray csrf = AuthCrypto::randomToken();
      QHttpServerResponse response = htmlResponse(
          action_page::resetForm(QString::fromStdString(email), QString::fromStdString(code),
                                 kActionPath, csrf, {}, nonce),
          nonce);
      response.addHeader("Set-Cookie", csrfCookie(csrf));
      return response;
    }
    return htmlResponse(action_page::messagePage("Not found", "This page does not exist.", nonce),
                        nonce, 404);
  } catch (const AuthError& error) {
    return htmlResponse(action_page::messagePage("This link cannot be used",
                                                 action_page::refusalText(error.code()), nonce),
                        nonce, 400);
  } catch (const PgError&) {
    return htmlResponse(action_page::messagePage("Something went wrong",
                                                 action_page::refusalText("internal-error"), nonce),
                        nonce, 503);
  }
}

QHttpServerResponse CloudServer::handleActionForm(const QHttpServerRequest& request) {
  const QByteArray nonce = AuthCrypto::randomToken().left(22);
  const QUrlQuery form = formFields(request.body());
  const QString code = form.queryItemValue("oobCode", QUrl::FullyDecoded);
  const QByteArray csrf = form.queryItemValue("csrf").toLatin1();
  const QString password = form.queryItemValue("password", QUrl::FullyDecoded);
  const QString confirm = form.queryItemValue("confirm", QUrl::FullyDecoded);
  if (csrf.isEmpty() || cookieValue(request.value("Cookie"), kCsrfCookie) != csrf)
    return htmlResponse(
        action_page::messagePage(
            "This form has expired",
            "Please open the link in the mail again and choose the password there.", nonce),
        nonce, 403);
  try {
    const auto [mode, email] = m_accounts->checkActionCode(code.toStdString());
    if (mode != auth_rules::kResetMode) throw auth_rules::error("invalid-action-code");
    const auto again = [&](const QString& error) {
      return htmlResponse(action_page::resetForm(QString::fromStdString(email), code, kActionPath,
                                                 csrf, error, nonce),
                          nonce, 400);
    };
    if (password != confirm) return again("Passwords do not match");
    try {
      m_accounts->confirmPasswordReset(code.toStdString(), password.toStdString());
    } catch (const AuthError& error) {
      if (error.code() == "weak-password") return again(action_page::refusalText(error.code()));
      throw;
    }
    return htmlResponse(
        action_page::messagePage("Password changed",
                                 "Your password has been changed. Sign in to Meridale with the "
                                 "new password.",
                                 nonce),
        nonce);
  } catch (const AuthError& error) {
    return htmlResponse(action_page::messagePage("This link cannot be used",
                                                 action_page::refusalText(error.code()), nonce),
                        nonce, 400);
  } catch (const PgError&) {
    return htmlResponse(action_page::messagePage("Something went wrong",
                                                 action_page::refusalText("internal-error"), nonce),
                        nonce, 503);
  }
}

QHttpServerResponse CloudServer::handleAuth(const QString& op, const QHttpServerRequest& request) {
  if (op == "action") return handleActionForm(request);
  try {
    const auto body = decodeMessage(request.body());
    const auto sessionAnswer = [&](const AccountStorage::Session& session) {
      return jsonResponse({{"user", userJson(session.user)},
                           {"isNewUser", session.isNewUser},
                           {"sessionToken", session.sessionToken},
                           {"idToken", issueIdToken(session)}});
    };
    const auto session = [&] { return textOf(body, "sessionToken"); };
    if (op == "anonymous") return sessionAnswer(m_accounts->signInAnonymously());
    if (op == "signUp")
      return sessionAnswer(m_accounts->createUser(textOf(body, "email"), textOf(body, "password")));
    if (op == "signIn")
      return sessionAnswer(
          m_accounts->signIn(textOf(body, "email"), textOf(body, "password"), sourceOf(request)));
    if (op == "token") {
      const auto resumed = m_accounts->resume(session());
      return jsonResponse({{"user", userJson(resumed.user)}, {"idToken", issueIdToken(resumed)}});
    }
    if (op == "signOut") {
      m_accounts->signOut(session());
      return jsonResponse(ordered_json::object());
    }
    if (op == "linkPassword")
      return jsonResponse(
          {{"user", userJson(m_accounts->linkPassword(session(), textOf(body, "email"),
                                                      textOf(body, "password")))}});
    if (op == "unlink")
      return jsonResponse(
          {{"user", userJson(m_accounts->unlink(session(), textOf(body, "providerId")))}});
    if (op == "reauthenticate") {
      m_accounts->reauthenticate(session(), textOf(body, "email"), textOf(body, "password"),
                                 sourceOf(request));
      return jsonResponse(ordered_json::object());
    }
    if (op == "sendVerification") {
      m_accounts->sendEmailVerification(session());
      return jsonResponse(ordered_json::object());
    }
    if (op == "sendReset") {
      m_accounts->sendPasswordResetEmail(textOf(body, "email"));
      return jsonResponse(ordered_json::object());
    }
    if (op == "checkCode") {
      const auto [mode, email] = m_accounts->checkActionCode(textOf(body, "code"));
      return jsonResponse({{"mode", mode}, {"email", email}});
    }
    if (op == "applyCode") {
      m_accounts->applyActionCode(textOf(body, "code"));
      return jsonResponse(ordered_json::object());
    }
    if (op == "confirmReset") {
      m_accounts->confirmPasswordReset(textOf(body, "code"), textOf(body, "newPassword"));
      return jsonResponse(ordered_json::object());
    }
    if (op == "delete") {
      // Whatever the client removed first, nothing of the account stays behind; its
      // devices' queued writes land before, so none brings a document back.
      flushWrites();
      m_accounts->deleteUser(session(), [this](const std::string& uid) {
        m_push->removeAccountBindings(uid);
        m_files->removeAccountFiles(uid);
        m_documents->removeAccountDocuments(uid);
      });
      return jsonResponse(ordered_json::object());
    }
    return errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation.");
  } catch (const AuthError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    logPgError(error);
    return errorResponse("internal-error", "The account database could not be used.");
  }
}

void CloudServer::acceptSocket() {
  while (m_http->hasPendingWebSocketConnections()) {
    auto device = std::make_unique<DeviceSocket>(*this, m_http->nextPendingWebSocketConnection());
    DeviceSocket* raw = device.get();
    // Queued: a device closes from inside its socket's signals or while changes go out.
    connect(
        raw, &DeviceSocket::closed, this,
        [this, raw] {
          if (auto found = m_devices.find(raw); found != m_devices.end()) {
            found->second.release()->deleteLater();
            m_devices.erase(found);
          }
        },
        Qt::QueuedConnection);
    m_devices.emplace(raw, std::move(device));
  }
}

void CloudServer::takeNotifications() {
  bool changed = false;
  std::set<std::string> mailFor;
  std::set<std::string> accountsGone;
  std::set<std::string> sessionsEnded;
  m_listenDb->takeNotifications([&](const std::string& channel, const std::string& payload) {
    if (channel == PushHub::kMailChannel)
      mailFor.insert(payload);
    else if (channel == AccountStorage::kAccountChannel)
      accountsGone.insert(payload);
    else if (channel == AccountStorage::kSessionChannel)
      sessionsEnded.insert(payload);
    else
      changed = true;
  });
  if (!accountsGone.empty()) endAccounts(accountsGone);
  if (!sessionsEnded.empty()) endSessions(sessionsEnded);
  // A lost connection stays readable; the catch-up timer opens a new one.
  if (!m_listenDb->ok()) m_changeNotifier->setEnabled(false);
  try {
    if (changed) deliverChanges();
    if (!mailFor.empty())
      for (auto& [raw, device] : m_devices)
        if (mailFor.count(device->pushToken())) device->deliverMail();
  } catch (const PgError&) {
    // The next notification reads from the same version again.
  }
}

void CloudServer::listenForNotifications() {
  // Notifications wait on a connection of their own, so a request never reads one.
  m_changeNotifier.reset();
  m_listenDb = std::make_unique<PgConnection>(m_options.databaseUrl);
  m_listenDb->exec(std::string("LISTEN ") + DocumentStorage::kChangeChannel);
  m_listenDb->exec(std::string("LISTEN ") + PushHub::kMailChannel);
  m_listenDb->exec(std::string("LISTEN ") + AccountStorage::kAccountChannel);
  m_listenDb->exec(std::string("LISTEN ") + AccountStorage::kSessionChannel);
  m_changeNotifier = std::make_unique<QSocketNotifier>(m_listenDb->socket(), QSocketNotifier::Read);
  connect(m_changeNotifier.get(), &QSocketNotifier::activated, this,
          &CloudServer::takeNotifications);
}

void CloudServer::catchUp() {
  try {
    if (!m_listenDb || !m_listenDb->ok()) {
      listenForNotifications();
      // What was announced while no one listened is read from the tables instead.
      std::set<std::string> uids;
      std::set<std::string> sessions;
      for (auto& [raw, device] : m_devices)
        if (device->uid()) {
          uids.insert(*device->uid());
          sessions.insert(device->sessionId());
        }
      endAccounts(m_accounts->missingAccounts(uids));
      endSessions(m_accounts->endedSessions(sessions));
      for (auto& [raw, device] : m_devices) device->deliverMail();
    }
    deliverChanges();
    // Every server trims; a step between rounds keeps it one statement per many writes.
    if (m_seenVersion - m_trimmedAt > std::max(1LL, m_options.keptChanges / 10)) {
      m_documents->trimChanges(m_options.keptChanges);
      m_trimmedAt = m_seenVersion;
    }
  } catch (const PgError&) {
    // The database is away; the next round tries again.
  }
}

void CloudServer::queueWrite(DocumentStorage::PendingWrite write,
                             std::function<void(const DocumentStorage::WriteAnswer&)> done) {
  if (m_queuedWrites.empty())
    QMetaObject::invokeMethod(this, &CloudServer::flushWrites, Qt::QueuedConnection);
  m_queuedWrites.push_back({std::move(write), std::move(done)});
  if (m_queuedWrites.size() >= kMaxQueuedWrites) flushWrites();
}

void CloudServer::flushWrites() {
  if (m_queuedWrites.empty()) return;
  std::vector<QueuedWrite> queued = std::exchange(m_queuedWrites, {});
  std::vector<DocumentStorage::PendingWrite> writes;
  writes.reserve(queued.size());
  for (auto& entry : queued) writes.push_back(std::move(entry.write));
  const auto answers = m_documents->applyAll(writes);
  for (size_t i = 0; i < queued.size(); ++i) queued[i].done(answers[i]);
}

void CloudServer::deliverChanges() {
  const auto changes = m_documents->changesSince(m_seenVersion);
  if (!changes) {
    // Fallen behind what the log keeps: every listener reads its answer again. The head is
    // taken first, so a change made meanwhile is delivered once more, never missed.
    m_seenVersion = m_documents->headVersion();
    for (auto& [raw, device] : m_devices) device->resync();
    return;
  }
  if (changes->empty()) return;
  m_seenVersion = changes->back().version;
  for (auto& [raw, device] : m_devices) device->deliver(*changes);
}

void CloudServer::endAccounts(const std::set<std::string>& uids) {
  if (uids.empty()) return;
  for (auto& [raw, device] : m_devices)
    if (device->uid() && uids.count(*device->uid())) device->endIdentity();
}

void CloudServer::endSessions(const std::set<std::string>& sessionIds) {
  if (sessionIds.empty()) return;
  for (auto& [raw, device] : m_devices)
    if (device->uid() && sessionIds.count(device->sessionId())) device->endIdentity();
}

QHttpServerResponse CloudServer::handleFiles(const QString& op, const QHttpServerRequest& request) {
  try {
    const auto uid = verifyIdToken(bearerOf(request));
    if (!uid) return errorResponse("unauthenticated", "The identity token is not valid.");
    if (op == "upload") {
      const std::string path =
          QUrlQuery(request.url()).queryItemValue("path", QUrl::FullyDecoded).toStdString();
      FileStorage::Metadata metadata;
      metadata.contentType = request.value("Content-Type").toStdString();
      const QByteArray custom = request.value("X-Meridale-Metadata");
      if (!custom.isEmpty()) {
        const auto json = decodeMessage(custom);
        for (const auto& [key, value] : json.items()) {
          if (!value.is_string())
            throw FileStoreError("invalid-argument", "Custom metadata values must be text.");
          metadata.customMetadata[key] = value.get<std::string>();
        }
      }
      m_files->put(uid, path, request.body(), metadata);
      return jsonResponse({{"path", path}, {"bytes", request.body().size()}});
    }
    const auto body = decodeMessage(request.body());
    const std::string path = textOf(body, "path");
    if (op == "metadata") {
      const auto metadata = m_files->metadata(uid, path);
      ordered_json custom = ordered_json::object();
      for (const auto& [key, value] : metadata.customMetadata) custom[key] = value;
      return jsonResponse({{"contentType", metadata.contentType}, {"customMetadata", custom}});
    }
    if (op == "downloadUrl") {
      QUrl url(publicOrigin());
      url.setPath("/v1/files/download");
      QUrlQuery query;
      query.addQueryItem("path", QString::fromStdString(path));
      query.addQueryItem("token", QString::fromStdString(m_files->downloadToken(uid, path)));
      url.setQuery(query);
      return jsonResponse({{"url", url.toString().toStdString()}});
    }
    if (op == "delete") {
      m_files->remove(uid, path);
      return jsonResponse(ordered_json::object());
    }
    if (op == "deleteFolder") return jsonResponse({{"removed", m_files->removeFolder(uid, path)}});
    return errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation.");
  } catch (const FileStoreError& error) {
    const int status = error.code() == "unauthorized"       ? 403
                       : error.code() == "object-not-found" ? 404
                                                            : 400;
    return jsonResponse(errorBody(error.code(), error.what()), status);
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    logPgError(error);
    return errorResponse(DocumentStoreError::kUnavailable, "The database failed.");
  }
}

QHttpServerResponse CloudServer::handleDownload(const QHttpServerRequest& request) {
  const QUrlQuery query(request.url());
  try {
    const auto object =
        m_files->download(query.queryItemValue("path", QUrl::FullyDecoded).toStdString(),
                          query.queryItemValue("token", QUrl::FullyDecoded).toStdString());
    if (!object) return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    // Served on the cloud's own origin: never as a page, and never run if a browser is told to.
    QHttpServerResponse response(
        QByteArray::fromStdString(FileStorage::servedContentType(object->contentType)),
        object->data);
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Content-Security-Policy", "sandbox");
    return response;
  } catch (const PgError& error) {
    logPgError(error);
    return QHttpServerResponse(QHttpServerResponse::StatusCode::ServiceUnavailable);
  }
}

QHttpServerResponse CloudServer::handleAppServer(const QString& path,
                                                 const QHttpServerRequest& request) {
  try {
    const auto uid = verifyIdToken(bearerOf(request));
    if (!uid) return errorResponse("unauthenticated", "The identity token is not valid.");
    const auto body = decodeMessage(request.body());
    if (path == "notifications/register") return jsonResponse(m_push->registerToken(*uid, body));
    if (path == "notifications/unregister") return jsonResponse(m_push->unregisterTokens(body));
    if (path == "reminders/cancel") return jsonResponse(m_push->cancelReminder(*uid, body));
    return jsonResponse({{"error", "No such endpoint."}}, 404);
  } catch (const AppServerRefusal& refusal) {
    return jsonResponse({{"error", refusal.message}}, refusal.status);
  } catch (const DocumentStoreError& error) {
    return jsonResponse({{"error", error.what()}}, httpStatusFor(error.code()));
  } catch (const PgError& error) {
    logPgError(error);
    return jsonResponse({{"error", "The database failed."}}, 503);
  }
}

}  // namespace meridale
