#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/mail/mail_delivery.h"
#include "server/account_storage.h"
#include "server/document_storage.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QSocketNotifier;
class QWebSocket;

namespace meridale {

class MailQueue;
struct AuthUser;
class DeviceSocket;
class FileStorage;
class PgConnection;
class PushHub;

/// meridale-cloud: the document store, authentication and listeners for many devices, over
/// HTTP(S) and one WebSocket per device, on PostgreSQL; also the file store, the push hub
/// and the application server's endpoints. Several servers may share one
/// database: each hears every applied write through LISTEN/NOTIFY and brings its own
/// devices' listeners up to date. The wire protocol is in server/README.md.
class CloudServer : public QObject {
  Q_OBJECT

 public:
  struct Options {
    /// libpq connection string or URI of the database.
    std::string databaseUrl;
    QHostAddress address = QHostAddress::LocalHost;
    /// 0 picks a free port.
    quint16 port = 0;
    /// TLS certificate and key (PEM); both empty means plain TCP, allowed only on loopback.
    QString certificatePath;
    QString keyPath;
    /// The key identity tokens are signed with; only the server holds it.
    QByteArray signingKey;
    /// Verification and reset messages go here, for a mail relay to send, when no SMTP server
    /// is set (a development setting).
    QString mailFolder;
    /// How those messages are sent: with an SMTP address they are queued in the database and
    /// sent from there, and the mail folder is not used.
    MailSettings mail;
    /// The server's address as people reach it ("https://cloud.example.com"): the mails link to
    /// its pages. Empty: they carry the app's own link. Never taken from a request.
    QString publicOrigin;
    int tokenLifetimeSeconds = 3600;
    int passwordIterations = 210000;
    /// Changes the log keeps for servers that fell behind; one further behind reads every
    /// listener's answer afresh.
    long long keptChanges = 10'000;
    std::function<qint64()> nowMs;
  };

  /// Connects to the database, creates its tables and starts listening; throws
  /// `std::runtime_error` for a bad setting (plain TCP off loopback, an unreadable
  /// certificate, a short signing key) and `PgError` when the database cannot be used.
  explicit CloudServer(Options options, QObject* parent = nullptr);
  ~CloudServer() override;

  /// The port it listens on.
  quint16 port() const { return m_port; }
  /// Who sent an identity token, and in which session.
  struct Identity {
    std::string uid;
    std::string sessionId;
  };
  /// Who sent `token`: when it is this server's signature, unexpired, and (with
  /// `requireSession`) its session still holds: not signed out, reset or deleted.
  std::optional<Identity> verifyIdentity(const std::string& token, bool requireSession = true);
  /// The uid of `verifyIdentity`.
  std::optional<std::string> verifyIdToken(const std::string& token, bool requireSession = true);

  /// The issuer claim of this server's tokens.
  static constexpr const char* kIssuer = "meridale-cloud";

 private:
  friend class DeviceSocket;

  qint64 nowMs() const;
  /// Where people reach this server: the configured public origin, else its listening address.
  QString publicOrigin() const;
  QHttpServerResponse handleDocuments(const QString& op, const QHttpServerRequest& request);
  QHttpServerResponse handleAuth(const QString& op, const QHttpServerRequest& request);
  // The pages behind the mails' https links.
  QHttpServerResponse handleActionPage(const QHttpServerRequest& request);
  QHttpServerResponse handleActionForm(const QHttpServerRequest& request);
  QHttpServerResponse htmlResponse(const QByteArray& html, const QByteArray& nonce,
                                   int status = 200) const;
  QHttpServerResponse handleFiles(const QString& op, const QHttpServerRequest& request);
  QHttpServerResponse handleDownload(const QHttpServerRequest& request);
  QHttpServerResponse handleAppServer(const QString& path, const QHttpServerRequest& request);
  std::string issueIdToken(const AccountStorage::Session& session);
  void acceptSocket();
  void takeNotifications();
  void deliverChanges();
  void listenForNotifications();
  void catchUp();
  /// Ends the identity of every device signed in as one of `uids`, whose accounts are gone.
  void endAccounts(const std::set<std::string>& uids);
  /// Ends the identity of every device signed in in one of `sessionIds`, which have ended.
  void endSessions(const std::set<std::string>& sessionIds);
  /// Queues a device's write; the queue is applied in one transaction once the events that
  /// wait now are handled (or when it is full), and each answer goes to its `done`.
  void queueWrite(DocumentStorage::PendingWrite write,
                  std::function<void(const DocumentStorage::WriteAnswer&)> done);
  /// Applies the queued writes now.
  void flushWrites();

  struct QueuedWrite {
    DocumentStorage::PendingWrite write;
    std::function<void(const DocumentStorage::WriteAnswer&)> done;
  };

  Options m_options;
  std::unique_ptr<PgConnection> m_db;
  std::unique_ptr<PgConnection> m_listenDb;
  std::unique_ptr<DocumentStorage> m_documents;
  std::unique_ptr<MailQueue> m_mailQueue;
  std::unique_ptr<AccountStorage> m_accounts;
  std::unique_ptr<FileStorage> m_files;
  std::unique_ptr<PushHub> m_push;
  std::unique_ptr<QHttpServer> m_http;
  std::unique_ptr<QSocketNotifier> m_changeNotifier;
  QTimer m_catchUp;
  std::map<DeviceSocket*, std::unique_ptr<DeviceSocket>> m_devices;
  std::vector<QueuedWrite> m_queuedWrites;
  long long m_seenVersion = 0;
  long long m_trimmedAt = 0;
  quint16 m_port = 0;
};

}  // namespace meridale
