#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

class QTcpSocket;

namespace meridale {

/// Where the browser hands a sign-in back to the app: an HTTP listener on 127.0.0.1 at a
/// random port. Every other local user can reach a loopback port too, so it serves only
/// programs of this user: the start page, which sends the browser on to the provider (the
/// browser's command line then carries no secret of the sign-in), and the provider's redirect,
/// taken only when it carries this attempt's state. Anything else is refused and the wait goes
/// on.
class LoopbackRedirectListener : public QObject {
  Q_OBJECT

 public:
  struct Options {
    /// The attempt's state, which the provider's redirect must carry.
    QByteArray state;
    /// Plain text of the page the browser shows once it handed the answer back.
    QString donePageText;
    /// The uid that owns the far end of a connection; empty: the kernel's socket tables.
    std::function<std::optional<uint>(const QTcpSocket&)> peerOwner;
  };

  explicit LoopbackRedirectListener(Options options, QObject* parent = nullptr);
  ~LoopbackRedirectListener() override;

  /// Starts listening on 127.0.0.1 at a port the system picks; false when it cannot.
  bool listen();
  void close();
  QHostAddress address() const { return m_server.serverAddress(); }
  quint16 port() const { return m_server.serverPort(); }
  /// The address the provider redirects to.
  QString redirectUri() const;
  /// The address to open in the browser.
  QUrl startUrl() const;
  /// Where the start page sends the browser: the provider's page, which names the redirect.
  void setAuthorization(QUrl authorization) { m_authorization = std::move(authorization); }

 signals:
  /// The provider's redirect of this attempt arrived, with its query's values.
  void answered(const QVariantMap& values);

 private:
  void accept();
  void serve(QTcpSocket* socket);

  Options m_options;
  QUrl m_authorization;
  QTcpServer m_server;
  // Names the start page, so nothing but the opened address starts this attempt.
  QByteArray m_startPath;
  bool m_answered = false;
};

}  // namespace meridale
