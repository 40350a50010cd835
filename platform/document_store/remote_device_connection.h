#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/secure_address/trust_store.h"

class QWebSocket;

namespace meridale {

/// This device's one WebSocket to a meridale-cloud server: it says hello as the signed-in
/// user, renews the identity token before it expires and, when the connection is lost or
/// refused, connects again after a capped exponential back-off with jitter.
class RemoteDeviceConnection : public QObject {
  Q_OBJECT

 public:
  enum class State { offline, connecting, online };

  /// The signed-in user's identity token, fresh when `forceRefresh`; none when signed out.
  using TokenProvider = std::function<QCoro::Task<std::optional<std::string>>(bool forceRefresh)>;

  struct Options {
    /// The server's address: "https://…", or "http://…" on a loopback address only.
    QUrl server;
    std::function<std::optional<std::string>()> currentUid;
    TokenProvider idToken;
    /// Names this device's write queue to the server.
    std::string clientId;
    /// The push token whose mailbox this device receives; none for no push delivery. When it
    /// changes, the connection says hello again with the new one.
    std::function<std::optional<std::string>()> pushToken = {};
    int firstRetryMs = 250;
    int maxRetryMs = 30'000;
    /// Identity tokens last an hour; a new one goes out well before.
    int tokenRenewalMs = 45 * 60 * 1000;
  };

  /// The device socket's address for `server`; throws `DocumentStoreError`
  /// ("invalid-argument") unless it is https, or http to a loopback address.
  static QUrl deviceUrl(const QUrl& server);

  /// Starts connecting at once; throws as `deviceUrl` does.
  explicit RemoteDeviceConnection(Options options, QObject* parent = nullptr);
  ~RemoteDeviceConnection() override;

  State state() const { return m_state; }
  /// The server certificate the last handshake refused; none once the server answered.
  const std::optional<UntrustedCertificate>& untrusted() const { return m_untrusted; }
  /// Whether the server is known to be out of reach: the network is disabled, or the last
  /// attempt failed and the next waits in back-off. A connection still being made is not.
  bool unreachable() const { return !m_enabled || m_attempt > 0; }
  /// The user the server accepted the hello of; none unless online.
  std::optional<std::string> uid() const { return m_state == State::online ? m_uid : std::nullopt; }
  /// How many writes the server takes in one "writes" message; 1 for a server that takes
  /// them only one at a time.
  int writeBatch() const { return m_writeBatch; }

  /// Sends one message; dropped unless online.
  void send(const nlohmann::ordered_json& message);
  /// Disconnects and stays offline (false) or connects again (true).
  void setEnabled(bool enabled);
  /// Drops the socket and connects again at once, as the signed-in user now.
  void reconnect();
  /// Where the push token comes from from now on (replacing `Options::pushToken`); the socket
  /// says hello again when it names another token than the last hello.
  void setPushToken(std::function<std::optional<std::string>()> pushToken);
  /// Ends the socket after a server message that cannot be handled, logging `message`, and
  /// connects again after the back-off.
  void protocolError(const char* message);
  /// Ends the socket after the server said it cannot serve now ("unavailable"), and connects
  /// again after the back-off, which such answers lengthen as protocol faults do.
  void retryLater();
  /// Tells the server that push mail `id` was handled, so it drops it; dropped unless online
  /// (the server then sends the mail again on the next connection).
  void confirmPush(qint64 id);

 signals:
  void stateChanged(meridale::RemoteDeviceConnection::State state);
  /// The server accepted the hello: listeners and queued writes may go out.
  void ready();
  /// A message from the server after the hello, but push mail.
  void received(const nlohmann::ordered_json& message);
  /// Push mail `id` of this device's mailbox arrived; `message` is its {"data": …} object.
  /// Each stays in the mailbox, and comes again after a reconnect, until `confirmPush(id)`.
  void pushArrived(qint64 id, const nlohmann::ordered_json& message);

 private:
  QCoro::Task<void> open();
  QCoro::Task<void> renewToken();
  void handleText(const QString& text);
  void dropSocket();
  void lost();
  void setState(State state);
  void checkUser();
  std::optional<std::string> currentPushToken() const;

  Options m_options;
  QUrl m_url;
  std::unique_ptr<QWebSocket> m_socket;
  State m_state = State::offline;
  std::optional<UntrustedCertificate> m_untrusted;
  std::optional<std::string> m_uid;
  // Who the socket was last tried as; none while nobody is signed in.
  std::optional<std::string> m_attemptUid;
  int m_writeBatch = 1;
  // The user and the push token the current socket said hello with.
  std::optional<std::string> m_helloUid;
  std::optional<std::string> m_helloPushToken;
  bool m_enabled = true;
  bool m_forceToken = false;
  int m_attempt = 0;
  // Sockets ended for a server message that cannot be handled or a server that cannot serve,
  // since the last steady one: such a server says "ready" every time, so the back-off counts
  // these too.
  int m_protocolFaults = 0;
  QTimer m_steady;
  // Tells a late answer of an older attempt from the current one.
  quint64 m_generation = 0;
  QTimer m_retry;
  QTimer m_renewal;
  QTimer m_userCheck;
  QTimer m_helloTimeout;
  QTimer m_keepAlive;
  bool m_pongAwaited = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace meridale
