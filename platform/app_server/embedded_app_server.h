#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace meridale {

class SqliteDatabase;

/// A refusal a handler answers with its HTTP status; the message goes out as {"error"}.
class AppServerError : public std::runtime_error {
 public:
  AppServerError(int status, const std::string& message)
      : std::runtime_error(message), m_status(status) {}
  int status() const { return m_status; }

 private:
  int m_status;
};

/// The application server's endpoints on loopback, for one device over the shared cloud
/// folder: HTTP/1.1 POSTs of JSON objects with a bearer identity token, answered with a JSON
/// object. Peers that are not on loopback are refused.
class EmbeddedAppServer : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBodyBytes = 64 * 1024;
  static constexpr int kReadTimeoutMs = 5000;

  struct Options {
    /// The push-token bindings; "cloud/push_bindings.sqlite" in the data folder by default.
    QString databasePath;
    /// The auth layer's key for identity tokens.
    QByteArray signingKey;
    /// Whether the auth layer still holds an account; every account by default. A failure
    /// counts as held, so nothing is dropped on a guess.
    std::function<bool(const std::string& uid)> accountExists;
    /// The push hub the server's messages go through.
    QString hubPath;
    /// Reads "collection/id" with the rights of `uid`: none when it does not exist; throws
    /// `DocumentStoreError` ("permission-denied") when refused. Without it "reminders/cancel"
    /// is not served.
    std::function<std::optional<nlohmann::ordered_json>(
        const std::string& uid, const std::string& collection, const std::string& id)>
        readDocument;
  };

  /// A request handler: the caller's uid and the body; answers the reply object. A
  /// std::invalid_argument becomes 400, an AppServerError its status.
  using Handler = std::function<nlohmann::ordered_json(const std::string& uid,
                                                       const nlohmann::ordered_json& body)>;

  explicit EmbeddedAppServer(Options options, QObject* parent = nullptr);
  ~EmbeddedAppServer() override;

  /// Listens on `address` and `port` (0: a free one); false when it cannot.
  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  /// "http://127.0.0.1:PORT" once listening.
  QUrl origin() const;

  /// Serves `path` ("reminders/cancel") with `handler`, replacing an earlier one.
  void route(const QString& path, Handler handler);

  /// Whether a peer may talk to this server: loopback only.
  static bool isAllowedPeer(const QHostAddress& peer);

  /// The uid a device token is bound to, or none.
  std::optional<std::string> bindingOf(const std::string& token) const;
  /// Drops every binding of `uid` (its account is gone).
  void dropBindingsOf(const std::string& uid);
  /// Drops the bindings of every uid whose account is gone; done when listening and before
  /// each request, since an account may be deleted on any device.
  void dropBindingsOfGoneAccounts();

 private:
  struct Connection;
  void accept();
  void serve(Connection& connection);
  nlohmann::ordered_json registerToken(const std::string& uid, const nlohmann::ordered_json& body);
  nlohmann::ordered_json unregisterTokens(const nlohmann::ordered_json& body);
  nlohmann::ordered_json cancelReminder(const std::string& uid, const nlohmann::ordered_json& body);
  bool accountGone(const std::string& uid) const;

  Options m_options;
  QTcpServer m_server;
  std::unique_ptr<SqliteDatabase> m_db;
  std::map<QString, Handler> m_routes;
};

}  // namespace meridale
