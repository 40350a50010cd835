#include "platform/document_store/remote_device_connection.h"

#include <QRandomGenerator>
#include <QWebSocket>
#include <algorithm>

#include "packages/core/cloud_request.h"
#include "packages/secure_address/secure_address.h"
#include "packages/tamsel/bounded_json.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store_error.h"
#include "platform/document_store/server_message_shape.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr int kHelloAnswerMs = 10'000;
// A connection the network dropped silently shows as a ping left unanswered.
constexpr int kKeepAliveMs = 15'000;
constexpr int kUserCheckMs = 200;
// A socket that stays this long without a protocol fault proves the server sound again.
constexpr int kSteadyMs = 60'000;
constexpr const char* kConnectionLostMessage = "Lost the connection to the cloud server.";
constexpr const char* kUnreadableMessage =
    "Closed the connection after a cloud server message that cannot be read.";
constexpr const char* kMisshapenMessage =
    "Closed the connection after a cloud server message of the wrong shape.";
constexpr const char* kOtherUserMessage =
    "Closed the connection after the cloud server accepted the hello as another user.";

}  // namespace

QUrl RemoteDeviceConnection::deviceUrl(const QUrl& server) {
  const QString scheme = server.scheme().toLower();
  // Identity tokens travel in the clear over plain http: only to this machine.
  if (!server.isValid() || server.host().isEmpty() || !isSecureOrLoopback(server))
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                             "The cloud address must be https://, or http:// to this machine.");
  QUrl url = server;
  url.setScheme(scheme == "https" ? "wss" : "ws");
  QString path = url.path();
  if (path.endsWith('/')) path.chop(1);
  url.setPath(path + "/v1/device");
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

RemoteDeviceConnection::RemoteDeviceConnection(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_url(deviceUrl(m_options.server)) {
  m_retry.setSingleShot(true);
  connect(&m_retry, &QTimer::timeout, this, [this] { open(); });
  connect(&m_renewal, &QTimer::timeout, this, [this] { renewToken(); });
  connect(&m_userCheck, &QTimer::timeout, this, &RemoteDeviceConnection::checkUser);
  m_userCheck.start(kUserCheckMs);
  m_steady.setSingleShot(true);
  connect(&m_steady, &QTimer::timeout, this, [this] { m_protocolFaults = 0; });
  m_helloTimeout.setSingleShot(true);
  connect(&m_helloTimeout, &QTimer::timeout, this, &RemoteDeviceConnection::lost);
  connect(&m_keepAlive, &QTimer::timeout, this, [this] {
    if (!m_socket) return;
    if (m_pongAwaited) {
      lost();
      return;
    }
    m_pongAwaited = true;
    m_socket->ping();
  });
  open();
}

RemoteDeviceConnection::~RemoteDeviceConnection() {
  *m_alive = false;
  dropSocket();
}

void RemoteDeviceConnection::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  emit stateChanged(state);
}

QCoro::Task<void> RemoteDeviceConnection::open() {
  if (!m_enabled || m_socket || m_state == State::connecting) co_return;
  const std::optional<std::string> user =
      m_options.currentUid ? m_options.currentUid() : std::nullopt;
  // What failed for the last user says nothing about this one's socket.
  if (user != m_attemptUid) {
    m_attempt = 0;
    m_protocolFaults = 0;
  }
  m_attemptUid = user;
  if (!user) co_return;  // signed out: nobody to be
  setState(State::connecting);
  const quint64 generation = ++m_generation;
  const std::weak_ptr<bool> alive = m_alive;
  std::optional<std::string> token;
  try {
    const bool force = std::exchange(m_forceToken, false);
    auto pending = m_options.idToken(force);
    token = co_await std::move(pending);
  } catch (const std::exception&) {
    token.reset();
  }
  if (alive.expired() || generation != m_generation) co_return;
  if (!token) {
    lost();
    co_return;
  }
  m_helloUid = user;
  m_socket = std::make_unique<QWebSocket>();
  QWebSocket* socket = m_socket.get();
  connect(socket, &QWebSocket::connected, this, [this, socket, token = *token] {
    ordered_json hello = {{"type", "hello"}, {"token", token}, {"clientId", m_options.clientId}};
    m_helloPushToken = currentPushToken();
    if (m_helloPushToken) hello["pushToken"] = *m_helloPushToken;
    socket->sendTextMessage(QString::fromStdString(hello.dump()));
  });
  connect(socket, &QWebSocket::textMessageReceived, this, &RemoteDeviceConnection::handleText);
  connect(socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    auto found = untrustedCertificate(m_url.host(), errors);
    // Said once per cause, not at every retry.
    if (found && found != m_untrusted) logUntrustedCertificate(*found);
    m_untrusted = std::move(found);
  });
  connect(socket, &QWebSocket::pong, this, [this] { m_pongAwaited = false; });
  connect(socket, &QWebSocket::disconnected, this, &RemoteDeviceConnection::lost);
  connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [this](QAbstractSocket::SocketError) { lost(); });
  m_helloTimeout.start(kHelloAnswerMs);
  socket->open(m_url);
}

void RemoteDeviceConnection::handleText(const QString& text) {
  ordered_json message;
  try {
    message = parseBoundedJson(text.toStdString());
  } catch (const std::exception&) {
    protocolError(kUnreadableMessage);
    return;
  }
  if (!fitsServerMessage(message)) {
    protocolError(kMisshapenMessage);
    return;
  }
  const std::string type = message.at("type").get<std::string>();
  if (type == "ready") {
    std::string uid = message.at("uid").get<std::string>();
    // Another user than the one whose token the hello carried: such a server answers so every
    // time, so the next hello waits out the back-off. (A change of user since the hello is
    // the user check's, which says hello again at once.)
    if (uid != m_helloUid) {
      protocolError(kOtherUserMessage);
      return;
    }
    m_helloTimeout.stop();
    m_untrusted.reset();
    m_uid = std::move(uid);
    m_writeBatch = int(std::clamp<qint64>(message.value("writeBatch", qint64(1)), 1, 1000));
    m_attempt = 0;
    m_pongAwaited = false;
    m_keepAlive.start(kKeepAliveMs);
    m_steady.start(kSteadyMs);
    m_renewal.start(std::max(1000, m_options.tokenRenewalMs));
    setState(State::online);
    emit ready();
    return;
  }
  if (type == "error" && !message.contains("target") &&
      message.value("code", "") == "unauthenticated") {
    // The token expired or the hello was refused: a fresh token, on a new socket.
    m_forceToken = true;
    lost();
    return;
  }
  if (m_state != State::online) return;
  if (type == "push") {
    emit pushArrived(message.at("id").get<qint64>(),
                     message.value("message", ordered_json::object()));
    return;
  }
  emit received(message);
}

std::optional<std::string> RemoteDeviceConnection::currentPushToken() const {
  return m_options.pushToken ? m_options.pushToken() : std::nullopt;
}

void RemoteDeviceConnection::setPushToken(std::function<std::optional<std::string>()> pushToken) {
  m_options.pushToken = std::move(pushToken);
}

void RemoteDeviceConnection::confirmPush(qint64 id) {
  send({{"type", "pushReceived"}, {"id", id}});
}

QCoro::Task<void> RemoteDeviceConnection::renewToken() {
  if (m_state != State::online) co_return;
  const quint64 generation = m_generation;
  const std::weak_ptr<bool> alive = m_alive;
  std::optional<std::string> token;
  try {
    auto pending = m_options.idToken(true);
    token = co_await std::move(pending);
  } catch (const std::exception&) {
    token.reset();
  }
  if (alive.expired() || generation != m_generation || !token) co_return;
  send({{"type", "token"}, {"token", *token}});
}

void RemoteDeviceConnection::send(const ordered_json& message) {
  if (m_state != State::online || !m_socket) return;
  m_socket->sendTextMessage(QString::fromStdString(message.dump()));
}

void RemoteDeviceConnection::dropSocket() {
  m_helloTimeout.stop();
  m_keepAlive.stop();
  m_renewal.stop();
  m_steady.stop();
  if (!m_socket) return;
  m_socket->disconnect(this);
  m_socket->abort();
  // The socket may be inside one of its own signals.
  m_socket.release()->deleteLater();
}

void RemoteDeviceConnection::protocolError(const char* message) {
  // What was asked on this socket may never be answered: a new one asks again, and the server
  // applies a resent write once by its sequence.
  VellLogger::warning<RemoteDeviceConnection>(message);
  retryLater();
}

void RemoteDeviceConnection::retryLater() {
  ++m_protocolFaults;
  lost();
}

void RemoteDeviceConnection::lost() {
  const bool wasOnline = m_state == State::online;
  ++m_generation;
  dropSocket();
  m_uid.reset();
  setState(State::offline);
  if (wasOnline) VellLogger::info<RemoteDeviceConnection>(kConnectionLostMessage);
  if (!m_enabled) return;
  // Capped exponential back-off; the jitter keeps many devices from coming back at once.
  const int step = std::max(m_attempt, m_protocolFaults);
  const qint64 ceiling = std::min<qint64>(
      m_options.maxRetryMs, qint64(std::max(1, m_options.firstRetryMs)) << std::min(step, 20));
  ++m_attempt;
  const qint64 delay = ceiling / 2 + QRandomGenerator::global()->bounded(ceiling / 2 + 1);
  m_retry.start(int(delay));
}

void RemoteDeviceConnection::checkUser() {
  if (!m_enabled) return;
  const auto user = m_options.currentUid ? m_options.currentUid() : std::nullopt;
  // Another user, or a push token made or dropped since the hello: say hello again.
  if (m_state == State::online) {
    if (user != m_uid || currentPushToken() != m_helloPushToken) reconnect();
    return;
  }
  // Signed out or in since the socket was last tried: the next one's starts at once.
  if (user != m_attemptUid) {
    reconnect();
    return;
  }
  if (m_state == State::offline && user && !m_retry.isActive()) open();
}

void RemoteDeviceConnection::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  m_retry.stop();
  if (!enabled) {
    ++m_generation;
    dropSocket();
    m_uid.reset();
    setState(State::offline);
    return;
  }
  m_attempt = 0;
  open();
}

void RemoteDeviceConnection::reconnect() {
  ++m_generation;
  dropSocket();
  m_uid.reset();
  m_retry.stop();
  m_attempt = 0;
  setState(State::offline);
  open();
}

}  // namespace meridale
