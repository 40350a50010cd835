#include "server/cloud_server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSysInfo>
#include <QTcpServer>
#include <QThread>
#include <QWebSocket>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/mail/curl_smtp_client.h"
#include "platform/oidc/provider_token_verifier.h"
#include "server/cloud_protocol.h"
#include "server/device_socket.h"
#include "server/http_answers.h"
#include "server/idle_threads.h"
#include "server/mail_queue.h"
#include "server/mail_sender.h"
#include "server/request_size_guard.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

constexpr int kMinimumSigningKeyBytes = 32;
// Each authentication thread holds a database connection.
constexpr int kMaxHashingThreads = 8;

// How long a refused device socket is given to read its close frame.
constexpr int kRefusedSocketLingerMs = 2000;
// How often the anonymous accounts nobody came back to are looked for, and how many go in
// one statement.
constexpr int kUnusedAccountsRoundMs = 10 * 60 * 1000;
constexpr int kUnusedAccountsBatch = 1000;
// PostgreSQL's code for a write refused by a read-only transaction.
constexpr const char* kReadOnlyState = "25006";

std::string bearerOf(const QHttpServerRequest& request) {
  const QByteArray header = request.value("Authorization");
  if (!header.startsWith("Bearer ")) return {};
  return header.mid(7).trimmed().toStdString();
}

// The connections this process's descriptor limit leaves room for.
int connectionsAllowedByDescriptors() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  return connectionsForDescriptors(limit.rlim_cur);
}

// One throttle key per IPv4 address and per IPv6 /64, the share of one household or host.
std::string throttleKey(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) return QHostAddress(v4).toString().toStdString();
  Q_IPV6ADDR bytes = address.toIPv6Address();
  for (int i = 8; i < 16; ++i) bytes[i] = 0;
  return QHostAddress(bytes).toString().toStdString() + "/64";
}

// A peer's address as the trusted proxies are written, an IPv4 one mapped into IPv6 as itself.
QString peerText(const QHostAddress& peer) {
  bool isV4 = false;
  const quint32 v4 = peer.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

// The name this server's mail claims carry: a restart on the same host and port is the same
// server; one on a free port has no earlier self.
std::string senderName(const CloudServer::Options& options) {
  if (!options.serverName.empty()) return options.serverName;
  if (options.port == 0) return {};
  return QSysInfo::machineHostName().toStdString() + ":" + std::to_string(options.port);
}

}  // namespace

CloudServer::CloudServer(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_authThrottle(m_options.authRequestsPerWindow, m_options.authWindowMs),
      m_renewalThrottle(m_options.renewalsPerWindow, m_options.authWindowMs),
      m_failedSignIns(m_options.authWindowMs) {
  if (m_options.signingKey.size() < kMinimumSigningKeyBytes)
    throw std::runtime_error("The signing key must hold at least 32 bytes.");
  const bool tls = !m_options.certificatePath.isEmpty() || !m_options.keyPath.isEmpty();
  if (!tls && !m_options.address.isLoopback())
    throw std::runtime_error(
        "Plain TCP is allowed only on loopback: set a TLS certificate and key to listen on " +
        m_options.address.toString().toStdString() + ".");
  if (!m_options.publicOrigin.isEmpty()) {
    const QUrl origin(m_options.publicOrigin);
    const bool loopbackHttp = origin.scheme() == "http" && QHostAddress(origin.host()).isLoopback();
    if (!origin.isValid() || (origin.scheme() != "https" && !loopbackHttp) ||
        origin.host().isEmpty() || !origin.path().isEmpty() || origin.hasQuery())
      throw std::runtime_error("The public origin must be https://host[:port].");
  }

  if (!m_options.mail.from.isEmpty()) {
    const auto sender = mailSenderAddress(m_options.mail.from);
    if (!sender)
      throw std::runtime_error("The mail sender \"" + m_options.mail.from.toStdString() +
                               "\" is not an address: give no-reply@example.com or "
                               "Meridale <no-reply@example.com>.");
    m_options.mail.from = *sender;
  }
  // The schema step once for the process, before any worker's connection: theirs take the
  // tables as they are.
  {
    PgConnection schemaDb(m_options.databaseUrl, m_options.databaseTimeouts);
    // A server on a database that takes no writes would refuse every sign-in and write.
    if (schemaDb.exec("SELECT current_setting('transaction_read_only')").text(0, 0) == "on")
      throw PgError("The database is read-only.", kReadOnlyState);
    DocumentStorage::ensureSchema(schemaDb);
    AccountStorage::ensureSchema(schemaDb);
    FileStorage::ensureSchema(schemaDb);
    PushHub::ensureSchema(schemaDb);
  }
  // The mail queue sends from a thread of its own, on a connection of its own.
  if (m_options.mail.route() == MailSettings::Route::smtp) {
    // The server links the libcurl client the app loads as a plugin.
    MailSettings mail = m_options.mail;
    mail.smtpClient = std::make_shared<CurlSmtpClient>();
    m_mailDb = std::make_unique<PgConnection>(m_options.databaseUrl, m_options.databaseTimeouts);
    m_mailQueue = std::make_unique<MailQueue>(
        *m_mailDb,
        MailQueue::Options{.mail = std::move(mail),
                           .sealingKey = AuthCrypto::hmacSha256(m_options.signingKey, "mail queue"),
                           .nowMs = m_options.nowMs,
                           .senderId = senderName(m_options)});
    m_mailThread = std::make_unique<QThread>();
    m_mailQueue->moveToThread(m_mailThread.get());
    m_mailThread->start();
  }
  const int hashingThreads = m_options.authThreads > 0
                                 ? m_options.authThreads
                                 : hashingThreadsFor(QThread::idealThreadCount());
  // The authentication threads hash on as many idle threads, waiting for them.
  m_hashing = std::make_unique<IdleThreads>(hashingThreads);
  const auto backends = [&](int count) {
    std::vector<std::unique_ptr<CloudBackend>> made;
    for (int i = 0; i < std::max(1, count); ++i) made.push_back(makeBackend(m_mailQueue.get()));
    return made;
  };
  auto reading = backends(m_options.databaseThreads);
  setUpProviders();
  m_seenVersion = reading.front()->documents->headVersion();
  m_database = std::make_unique<Pool>(std::move(reading), m_options.maxQueuedRequests);
  m_auth = std::make_unique<Pool>(backends(hashingThreads), m_options.maxQueuedAuthRequests,
                                  m_options.maxQueuedAuthPerSource);
  // One batch at a time: what arrives meanwhile waits here and goes in the next.
  m_writer = std::make_unique<Pool>(backends(1), 1);

  m_listenDb = std::make_shared<PgConnection>(m_options.databaseUrl, m_options.databaseTimeouts);
  m_listenDb->exec(std::string("LISTEN ") + DocumentStorage::kChangeChannel);
  m_listenDb->exec(std::string("LISTEN ") + PushHub::kMailChannel);
  m_listenDb->exec(std::string("LISTEN ") + AccountStorage::kAccountChannel);
  m_listenDb->exec(std::string("LISTEN ") + AccountStorage::kSessionChannel);
  m_changeNotifier = std::make_unique<QSocketNotifier>(m_listenDb->socket(), QSocketNotifier::Read);
  connect(m_changeNotifier.get(), &QSocketNotifier::activated, this,
          &CloudServer::takeNotifications);
  // A notification lost with a dropped connection is made up for within a second.
  connect(&m_catchUp, &QTimer::timeout, this, &CloudServer::catchUp);
  m_catchUp.start(1000);

  ConnectionLimits::Options limits = m_options.connections;
  if (limits.maxConnections <= 0) limits.maxConnections = connectionsAllowedByDescriptors();
  if (!limits.nowMs) limits.nowMs = m_options.nowMs;
  for (const QString& proxy : m_options.trustedProxies)
    limits.unlimitedPeers.insert(QHostAddress(proxy).toString());
  m_connections = std::make_unique<ConnectionLimits>(std::move(limits));
  connect(&m_sweep, &QTimer::timeout, this, &CloudServer::sweepConnections);
  m_sweep.start(1000);
  connect(&m_unusedAccounts, &QTimer::timeout, this, [this] { removeUnusedAccounts(); });
  m_unusedAccounts.start(kUnusedAccountsRoundMs);

  m_http = std::make_unique<QHttpServer>();
  m_http->route("/v1/documents/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& op, const QHttpServerRequest& request,
                       QHttpServerResponder&& responder) {
                  if (op == "write") return acceptDocumentWrite(request, std::move(responder));
                  answerOn(*m_database, DocumentStoreError::kUnavailable,
                           &CloudServer::handleDocuments, op, request, std::move(responder));
                });
  // The mails' links are auth requests too: each one tried is a guess at a code.
  m_http->route(kActionPath, QHttpServerRequest::Method::Get,
                [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                  if (!m_authThrottle.allow(sourceOf(request), nowMs())) {
                    tooManyTriesPage().write(std::move(responder));
                    return;
                  }
                  answerOn(*m_database, DocumentStoreError::kUnavailable,
                           &CloudServer::handleActionPage, {}, request, std::move(responder));
                });
  m_http->route(
      "/v1/auth/<arg>", QHttpServerRequest::Method::Post,
      [this](const QString& op, const QHttpServerRequest& request,
             QHttpServerResponder&& responder) {
        // A renewal needs a session, hashes nothing: it never waits for the hashing.
        if (op == "token") {
          if (!m_renewalThrottle.allow(sourceOf(request), nowMs()))
            return errorResponse("too-many-requests", kBusyMessage).write(std::move(responder));
          return answerOn(*m_database, DocumentStoreError::kUnavailable,
                          &CloudServer::handleRenewal, op, request, std::move(responder));
        }
        // Every other operation counts, anonymous ones and sign-ups too, whether the
        // address asked about exists or not.
        if (!m_authThrottle.allow(sourceOf(request), nowMs())) {
          // The new-password form posts here from a browser, which shows a page.
          if (op == "action")
            tooManyTriesPage().write(std::move(responder));
          else
            errorResponse("too-many-requests", kBusyMessage).write(std::move(responder));
          return;
        }
        answerOn(*m_auth, "too-many-requests", &CloudServer::handleAuth, op, request,
                 std::move(responder), true);
      });
  m_http->route("/v1/auth/provider/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& op, const QHttpServerRequest& request,
                       QHttpServerResponder&& responder) {
                  if (!m_authThrottle.allow(sourceOf(request), nowMs())) {
                    errorResponse("too-many-requests", kBusyMessage).write(std::move(responder));
                    return;
                  }
                  handleProviderAuth(op, request, std::move(responder));
                });
  m_http->route("/v1/files/download", QHttpServerRequest::Method::Get,
                [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                  answerOn(*m_database, DocumentStoreError::kUnavailable,
                           &CloudServer::handleDownload, {}, request, std::move(responder));
                });
  m_http->route("/v1/files/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& op, const QHttpServerRequest& request,
                       QHttpServerResponder&& responder) {
                  answerOn(*m_database, DocumentStoreError::kUnavailable, &CloudServer::handleFiles,
                           op, request, std::move(responder));
                });
  m_http->route("/v1/app/<arg>/<arg>", QHttpServerRequest::Method::Post,
                [this](const QString& group, const QString& op, const QHttpServerRequest& request,
                       QHttpServerResponder&& responder) {
                  answerOn(*m_database, DocumentStoreError::kUnavailable,
                           &CloudServer::handleAppServer, group + "/" + op, request,
                           std::move(responder));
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
    auto secure = std::make_unique<SizeGuardedServer<QSslServer>>(limitFor, *m_connections);
    secure->setSslConfiguration(configuration);
    listener = std::move(secure);
  } else {
    listener = std::make_unique<SizeGuardedServer<QTcpServer>>(limitFor, *m_connections);
  }
  if (!listener->listen(m_options.address, m_options.port))
    throw std::runtime_error("Could not listen on " + m_options.address.toString().toStdString() +
                             ":" + std::to_string(m_options.port) + ".");
  m_port = listener->serverPort();
  m_http->bind(listener.release());
}

int CloudServer::hashingThreadsFor(int cores) {
  return std::clamp(cores / 2, 1, kMaxHashingThreads);
}

CloudServer::~CloudServer() {
  // The workers first: their answers are posted to this server, which must outlive them.
  m_writer.reset();
  m_auth.reset();
  m_database.reset();
  // Devices next: their sockets talk back to the server while closing.
  m_devices.clear();
  // The sockets (and their guards, which the limits count) before the limits.
  m_http.reset();
  if (m_mailThread) {
    // Ended on its own thread, whose timers only that thread may stop.
    connect(m_mailThread.get(), &QThread::finished, m_mailQueue.release(), &QObject::deleteLater);
    m_mailThread->quit();
    m_mailThread->wait();
  }
}

std::unique_ptr<CloudBackend> CloudServer::makeBackend(MailQueue* mailQueue) const {
  auto backend = std::make_unique<CloudBackend>();
  backend->db = std::make_unique<PgConnection>(m_options.databaseUrl, m_options.databaseTimeouts);
  backend->documents = std::make_unique<DocumentStorage>(
      *backend->db, m_options.documentQuota,
      AnswerPaging{.maxPageBytes = m_options.maxAnswerPageBytes,
                   .tokenKey = AuthCrypto::hmacSha256(m_options.signingKey, "query pages")},
      SchemaStep::done);
  std::function<void(const MailMessage&)> sendMail;
  if (mailQueue)
    sendMail = [mailQueue, db = backend->db.get()](const MailMessage& mail) {
      mailQueue->enqueue(*db, mail);
    };
  backend->accounts = std::make_unique<AccountStorage>(
      *backend->db,
      AccountStorage::Options{
          .mailFolder = m_options.mailFolder,
          .mailFrom = m_options.mail.from,
          .actionLinkBase = m_options.publicOrigin.isEmpty()
                                ? std::string(auth_rules::kActionLinkBase)
                                : m_options.publicOrigin.toStdString() + kActionPath,
          .sendMail = std::move(sendMail),
          .passwordIterations = m_options.passwordIterations,
          .hashing = [hashing = m_hashing.get()](
                         const std::function<void()>& work) { hashing->run(work); },
          .mailsPerHour = m_options.mailsPerHour,
          .nowMs = m_options.nowMs},
      SchemaStep::done);
  backend->files = std::make_unique<FileStorage>(*backend->db, SchemaStep::done);
  backend->push = std::make_unique<PushHub>(*backend->db, *backend->documents, SchemaStep::done);
  return backend;
}

qint64 CloudServer::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void CloudServer::sweepConnections() { m_connections->sweep(); }

void CloudServer::removeUnusedAccounts(std::function<void(int)> done) {
  const qint64 age =
      std::max(m_options.unusedAnonymousAccountMs, qint64(m_options.tokenLifetimeSeconds) * 1000);
  const bool posted = onDatabase([age, done](CloudBackend& backend) -> std::function<void()> {
    int removed = 0;
    // A batch at a time keeps each statement short; every server runs them, which is harmless.
    for (int batch = kUnusedAccountsBatch; batch == kUnusedAccountsBatch; removed += batch)
      batch = backend.accounts->removeUnusedAnonymousAccounts(age, kUnusedAccountsBatch);
    if (removed > 0) qInfo("meridale-cloud: removed %d unused anonymous accounts", removed);
    return [done, removed] {
      if (done) done(removed);
    };
  });
  if (!posted && done) done(0);
}

std::string CloudServer::sourceOf(const QHttpServerRequest& request) const {
  return sourceOf(request.remoteAddress(), request.value("X-Real-IP"));
}

std::string CloudServer::sourceOf(const QHostAddress& peer,
                                  const QByteArray& clientAddressHeader) const {
  if (m_options.trustedProxies.contains(peerText(peer))) {
    const QHostAddress client(QString::fromLatin1(clientAddressHeader.trimmed()));
    if (!client.isNull()) return throttleKey(client);
  }
  return throttleKey(peer);
}

bool CloudServer::holdAccountDevice(const std::string& uid) {
  int& count = m_devicesPerAccount[uid];
  if (count >= m_options.maxDevicesPerAccount) {
    if (count == 0) m_devicesPerAccount.erase(uid);
    return false;
  }
  ++count;
  return true;
}

void CloudServer::releaseAccountDevice(const std::string& uid) {
  const auto found = m_devicesPerAccount.find(uid);
  if (found != m_devicesPerAccount.end() && --found->second <= 0) m_devicesPerAccount.erase(found);
}

void CloudServer::answerOn(Pool& pool, const char* busyCode, Handler handler, const QString& op,
                           const QHttpServerRequest& request, QHttpServerResponder&& responder,
                           bool bySource) {
  HttpCall call{.op = op,
                .body = request.body(),
                .bearer = bearerOf(request),
                .url = request.url(),
                .contentType = request.value("Content-Type"),
                .metadata = request.value("X-Meridale-Metadata"),
                .cookie = request.value("Cookie"),
                .source = sourceOf(request)};
  auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
  // The request and its responder belong to the socket: once it is gone, no answer is sent.
  const QPointer<QTcpSocket> socket(held->socket());
  const std::string key = bySource ? call.source : std::string();
  // A source whose sign-ins failed lately waits behind those whose did not: a flood of
  // guesses delays the guesses, not the people who know their passwords.
  const bool later = bySource && m_failedSignIns.recent(key, nowMs());
  const bool posted = pool.tryPost(
      key,
      [this, handler, held, socket, bySource, call = std::move(call)](CloudBackend& backend) {
        std::shared_ptr<QHttpServerResponse> response;
        try {
          response = std::make_shared<QHttpServerResponse>((this->*handler)(backend, call));
        } catch (const std::exception& error) {
          qWarning("meridale-cloud: a request failed: %s", error.what());
          response = std::make_shared<QHttpServerResponse>(
              errorResponse(DocumentStoreError::kUnavailable, "The server failed."));
        }
        QMetaObject::invokeMethod(
            this,
            [this, held, socket, response, bySource, source = call.source] {
              if (bySource &&
                  response->statusCode() == QHttpServerResponse::StatusCode::Unauthorized)
                m_failedSignIns.record(source, nowMs());
              if (socket && socket->state() == QAbstractSocket::ConnectedState)
                response->write(std::move(*held));
            },
            Qt::QueuedConnection);
      },
      // Made way for another source's request.
      [held, socket, busyCode] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
          errorResponse(busyCode, kBusyMessage).write(std::move(*held));
      },
      later);
  if (!posted) errorResponse(busyCode, kBusyMessage).write(std::move(*held));
}

bool CloudServer::onDatabase(std::function<std::function<void()>(CloudBackend&)> work) {
  return m_database->tryPost([this, work = std::move(work)](CloudBackend& backend) {
    std::function<void()> then;
    try {
      then = work(backend);
    } catch (const PgError& error) {
      logPgError(error);
    } catch (const std::exception& error) {
      qWarning("meridale-cloud: a database task failed: %s", error.what());
    }
    if (then) QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
  });
}

void CloudServer::acceptDocumentWrite(const QHttpServerRequest& request,
                                      QHttpServerResponder&& responder) {
  auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
  const QPointer<QTcpSocket> socket(held->socket());
  const auto answer = [held, socket](QHttpServerResponse response) {
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
      response.write(std::move(*held));
  };
  const bool posted = onDatabase([this, answer, body = request.body(), bearer = bearerOf(request)](
                                     CloudBackend& backend) -> std::function<void()> {
    std::optional<DocumentStorage::PendingWrite> pending;
    std::optional<DocumentStoreError> refusal;
    try {
      const auto message = decodeMessage(body);
      const auto uid = verifyIdToken(bearer, backend.accounts.get());
      if (!bearer.empty() && !uid)
        throw DocumentStoreError("unauthenticated", "The identity token is not valid.");
      if (!uid) throw DocumentStoreError("unauthenticated", "Writing needs an identity token.");
      const auto found = message.find("write");
      if (found == message.end())
        throw ProtocolError(DocumentStoreError::kInvalidArgument, "The request needs a \"write\".");
      const long long sequence = integerOf(message, "sequence");
      pending = DocumentStorage::PendingWrite{*uid, textOf(message, "clientId"), sequence,
                                              DocumentWrite::fromJson(*found)};
    } catch (const DocumentStoreError& error) {
      refusal = error;
    } catch (const PgError& error) {
      logPgError(error);
      refusal = DocumentStoreError(DocumentStoreError::kUnavailable, "The database failed.");
    }
    return [this, answer, pending = std::move(pending), refusal]() mutable {
      if (refusal) return answer(errorResponse(refusal->code(), refusal->what()));
      const long long sequence = pending->sequence;
      queueWrite(std::move(*pending),
                 [answer, sequence](const DocumentStorage::WriteAnswer& written) {
                   if (written.error)
                     return answer(errorResponse(written.error->code(), written.error->what()));
                   answer(jsonResponse({{"sequence", sequence},
                                        {"version", written.version},
                                        {"exists", written.exists},
                                        {"data", written.data},
                                        {"replayed", written.replayed}}));
                 });
    };
  });
  if (!posted) answer(errorResponse(DocumentStoreError::kUnavailable, kBusyMessage));
}

void CloudServer::acceptSocket() {
  while (m_http->hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> socket = m_http->nextPendingWebSocketConnection();
    // Its 101 is out: the connection's deadlines are the device's own from now on.
    RequestSizeGuard* guard = m_connections->handedOver(socket->peerAddress(), socket->peerPort());
    std::string source =
        sourceOf(socket->peerAddress(), guard ? guard->clientAddressHeader() : QByteArray());
    // A trusted proxy that names no client is not one client: only its account caps hold.
    const std::string proxy = sourceOf(socket->peerAddress(), {});
    const bool named =
        source != proxy || !m_options.trustedProxies.contains(peerText(socket->peerAddress()));
    const auto refuse = [](std::unique_ptr<QWebSocket> socket, const char* why) {
      QWebSocket* refused = socket.release();
      refused->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
      connect(refused, &QWebSocket::disconnected, refused, &QObject::deleteLater);
      QTimer::singleShot(kRefusedSocketLingerMs, refused, &QObject::deleteLater);
    };
    const auto fromSource = m_devicesPerSource.find(source);
    if (named && fromSource != m_devicesPerSource.end() &&
        fromSource->second >= m_options.maxDevicesPerSource) {
      // Behind a proxy the connection caps see only the proxy: the client's own share.
      refuse(std::move(socket), "Too many devices are connected from this address.");
      continue;
    }
    // Devices never hold the connections kept for requests.
    if (guard && !guard->admitAsDevice()) {
      refuse(std::move(socket), "The server holds all the devices it may; try again later.");
      continue;
    }
    ++m_devicesPerSource[source];
    auto device = std::make_unique<DeviceSocket>(*this, std::move(socket));
    DeviceSocket* raw = device.get();
    // Queued: a device closes from inside its socket's signals or while changes go out.
    connect(
        raw, &DeviceSocket::closed, this,
        [this, raw] {
          if (auto found = m_devices.find(raw); found != m_devices.end()) {
            found->second.release()->deleteLater();
            m_devices.erase(found);
          }
          if (auto found = m_deviceSources.find(raw); found != m_deviceSources.end()) {
            if (auto count = m_devicesPerSource.find(found->second);
                count != m_devicesPerSource.end() && --count->second <= 0)
              m_devicesPerSource.erase(count);
            m_deviceSources.erase(found);
          }
        },
        Qt::QueuedConnection);
    m_devices.emplace(raw, std::move(device));
    m_deviceSources.emplace(raw, std::move(source));
  }
}

}  // namespace meridale
