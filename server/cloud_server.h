#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/mail/mail_delivery.h"
#include "server/cloud_backend.h"
#include "server/connection_limits.h"
#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/source_throttle.h"
#include "server/worker_pool.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QHttpServerResponder;
class QSocketNotifier;
class QThread;
class QWebSocket;

namespace meridale {

class AccountStorage;
class MailQueue;
struct AuthUser;
class DeviceSocket;
class FileStorage;
class IdleThreads;
class PgConnection;
class ProviderTokenVerifier;
class PushHub;

/// meridale-cloud: the document store, authentication and listeners for many devices, over
/// HTTP(S) and one WebSocket per device, on PostgreSQL; also the file store, the push hub
/// and the application server's endpoints. Several servers may share one
/// database: each hears every applied write through LISTEN/NOTIFY and brings its own
/// devices' listeners up to date. The wire protocol is in server/README.md.
///
/// The sockets are served on the thread that made the server; every database call and
/// password hash runs on worker threads with connections of their own and bounded queues,
/// so a slow statement, a held lock or a flood of sign-ins delays only its own requests.
/// Device writes go to one writer thread: those that arrive while it commits are applied
/// together in its next transaction (a group commit).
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
    /// Names this server among those on one database, for the mails it claims: one started
    /// again under the same name sends at once what it was sending when it stopped. Empty:
    /// the host's name and the port, or a name of its own on a free port.
    std::string serverName;
    /// The server's address as people reach it ("https://cloud.example.com"): the mails link to
    /// its pages. Empty: they carry the app's own link. Never taken from a request.
    QString publicOrigin;
    /// Google sign-in: the app's client identifier (empty: not offered) and the provider's
    /// discovery document.
    QString googleClientId;
    QUrl googleDiscoveryUrl;
    int tokenLifetimeSeconds = 3600;
    /// An anonymous account no device came back to (no session resumed, nothing stored) goes
    /// this long after it was made, as a client that gave up on its sign-up leaves it. Never
    /// less than the token lifetime, so none of its identity tokens still works by then.
    qint64 unusedAnonymousAccountMs = 24LL * 3600 * 1000;
    int passwordIterations = 210000;
    /// Verification and reset mails all sources together may ask for per hour (each source
    /// has a budget of its own too).
    int mailsPerHour = SignInThrottle::kMailsPerHour;
    /// Changes the log keeps for servers that fell behind; one further behind reads every
    /// listener's answer afresh.
    long long keptChanges = 10'000;
    std::function<qint64()> nowMs;

    /// Threads (each with a database connection) for reads, files and the like, and the
    /// requests that may wait for them; more are answered "unavailable".
    int databaseThreads = 4;
    size_t maxQueuedRequests = 1024;
    /// Threads for the authentication requests, which hash passwords (0: as
    /// `hashingThreadsFor` the cores), and the requests that may wait for them, all sources
    /// together and from one source; more are answered "too-many-requests". The threads take
    /// the sources in turn.
    int authThreads = 0;
    size_t maxQueuedAuthRequests = 256;
    size_t maxQueuedAuthPerSource = 2;
    /// Authentication requests taken from one source address per window.
    int authRequestsPerWindow = 30;
    qint64 authWindowMs = 60'000;
    /// Token renewals taken from one source per window, counted apart from the rest: they
    /// hash no password and guess no code, and a page that polls must not use up the
    /// allowance of the sign-in or of the mails' links. They run on the database threads.
    int renewalsPerWindow = 120;
    /// Called on an authentication thread as it takes each request (tests hold it there).
    std::function<void()> authStarted;
    /// Proxies (nginx) whose X-Real-IP header names the client; their own connections are
    /// not limited per address.
    QStringList trustedProxies;
    /// Device sockets open at once from one client address (as a trusted proxy names it),
    /// and signed in as one account: a person has a few devices, and the rest of an
    /// address's connections stay for its requests.
    int maxDevicesPerSource = 16;
    int maxDevicesPerAccount = 32;
    /// A device socket is pinged this often, and closed once a whole interval passed after a
    /// ping with nothing from it (no pong, no message): a device gone without a word.
    int devicePingIntervalMs = 30'000;
    /// The connections' limits; `maxConnections` 0 takes the descriptor limit less a
    /// reserve for the database and files.
    ConnectionLimits::Options connections{.maxConnections = 0};
    PgConnection::Timeouts databaseTimeouts;
    /// What one account's documents may hold together.
    DocumentQuota documentQuota;
    /// The most bytes of documents one page of a query's answer holds.
    qsizetype maxAnswerPageBytes = AnswerPaging::kDefaultMaxPageBytes;
    /// The most bytes of documents a listener's answer holds on all its pages together, which
    /// the server keeps until the device took them; past it the listener ends with
    /// "resource-exhausted".
    qsizetype maxListenerAnswerBytes = 100 * 1024 * 1024;
    /// The least time between two reads of a listener's answer of several pages, however
    /// often its documents change.
    qint64 largeAnswerRereadMs = 5000;
  };

  /// Connects to the database, creates its tables and starts listening; throws
  /// `std::runtime_error` for a bad setting (plain TCP off loopback, an unreadable
  /// certificate, a short signing key) and `PgError` when the database cannot be used.
  explicit CloudServer(Options options, QObject* parent = nullptr);
  ~CloudServer() override;

  /// The port it listens on.
  quint16 port() const { return m_port; }
  /// The hashing threads for `cores` cores: half of them, so that a flood of sign-ins leaves
  /// the serving threads and the database cores of their own, and at least one.
  static int hashingThreadsFor(int cores);
  /// Who sent `token`: its uid when it is this server's signature, unexpired, and (given
  /// `accounts`) the session it names still holds.
  std::optional<std::string> verifyIdToken(const std::string& token,
                                           AccountStorage* accounts) const;
  /// Who sent an identity token, and in which session.
  struct Identity {
    std::string uid;
    std::string sessionId;
  };
  /// As `verifyIdToken`, with the token's session; given `accounts`, that session must still
  /// hold (not signed out, reset or deleted).
  std::optional<Identity> verifyIdentity(const std::string& token, AccountStorage* accounts) const;
  /// Closes the connections past their deadlines now (a timer does so every second).
  void sweepConnections();
  /// Removes the unused anonymous accounts now (a timer does so every 10 minutes); `done`
  /// gets how many went.
  void removeUnusedAccounts(std::function<void(int)> done = {});

  /// The page behind the mails' links.
  static constexpr const char* kActionPath = "/v1/auth/action";
  /// The issuer claim of this server's tokens.
  static constexpr const char* kIssuer = "meridale-cloud";

 private:
  friend class DeviceSocket;

  static constexpr const char* kBusyMessage = "The server is busy; try again shortly.";

  // What a handler on a worker thread needs of a request, copied: the request itself
  // belongs to its socket.
  struct HttpCall {
    QString op;
    QByteArray body;
    std::string bearer;
    QUrl url;
    QByteArray contentType;
    QByteArray metadata;
    QByteArray cookie;
    /// The address it came from, as `sourceOf` tells it.
    std::string source;
  };
  using Pool = WorkerPool<CloudBackend>;
  using Handler = QHttpServerResponse (CloudServer::*)(CloudBackend&, const HttpCall&);

  qint64 nowMs() const;
  std::unique_ptr<CloudBackend> makeBackend(MailQueue* mailQueue) const;
  // Answers the request from `handler`, run on `pool`; a full pool answers `busyCode` at once.
  // With `bySource`, the pool takes the request in its source's turn.
  void answerOn(Pool& pool, const char* busyCode, Handler handler, const QString& op,
                const QHttpServerRequest& request, QHttpServerResponder&& responder,
                bool bySource = false);
  /// Runs `work` on a database thread, then the step it returns on this thread; false when
  /// the queue is full.
  bool onDatabase(std::function<std::function<void()>(CloudBackend&)> work);
  // The address a request came from: the proxy's word for it when a trusted proxy sent it.
  std::string sourceOf(const QHttpServerRequest& request) const;
  std::string sourceOf(const QHostAddress& peer, const QByteArray& clientAddressHeader) const;
  /// Counts a device signed in as `uid`; false when the account holds its share already.
  bool holdAccountDevice(const std::string& uid);
  void releaseAccountDevice(const std::string& uid);
  void acceptDocumentWrite(const QHttpServerRequest& request, QHttpServerResponder&& responder);

  QHttpServerResponse handleDocuments(CloudBackend& backend, const HttpCall& call);
  QHttpServerResponse handleAuth(CloudBackend& backend, const HttpCall& call);
  QHttpServerResponse handleRenewal(CloudBackend& backend, const HttpCall& call);
  // Sign-in with a provider's identity token (cloud_server_provider.cpp).
  void setUpProviders();
  void handleProviderAuth(const QString& op, const QHttpServerRequest& request,
                          QHttpServerResponder&& responder);
  // The pages behind the mails' https links.
  QHttpServerResponse handleActionPage(CloudBackend& backend, const HttpCall& call);
  QHttpServerResponse handleActionForm(CloudBackend& backend, const HttpCall& call);
  // The page a link opens: a button that posts its code, with the form's token as a cookie.
  QHttpServerResponse actionButtonPage(const QByteArray& nonce, const QString& mode,
                                       const QString& code) const;
  QHttpServerResponse htmlResponse(const QByteArray& html, const QByteArray& nonce,
                                   int status = 200) const;
  // The page a link or form from a source past the authentication throttle reads (429).
  QHttpServerResponse tooManyTriesPage() const;
  // The page `page` makes, or the page that says why the link cannot be used.
  QHttpServerResponse actionPageAnswer(const QByteArray& nonce,
                                       const std::function<QHttpServerResponse()>& page) const;
  QHttpServerResponse handleFiles(CloudBackend& backend, const HttpCall& call);
  QHttpServerResponse handleDownload(CloudBackend& backend, const HttpCall& call);
  QHttpServerResponse handleAppServer(CloudBackend& backend, const HttpCall& call);
  std::string issueIdToken(const AccountStorage::Session& session) const;
  /// Where people reach this server: the configured public origin, else its listening address.
  QString publicOrigin() const;
  void acceptSocket();
  void takeNotifications();
  void deliverChanges();
  void catchUp();
  /// Ends the identity of every device signed in as one of `uids`, whose accounts are gone.
  void endAccounts(const std::set<std::string>& uids);
  /// Ends the identity of every device signed in in one of `sessionIds`, which have ended.
  void endSessions(const std::set<std::string>& sessionIds);
  /// Queues a device's write; the queue goes to the writer once the events that wait now
  /// are handled (or, while it commits, after it), and each answer goes to its `done`.
  void queueWrite(DocumentStorage::PendingWrite write,
                  std::function<void(const DocumentStorage::WriteAnswer&)> done);
  /// Queues a device's batch of writes, which the writer takes whole into one of its batches
  /// (or refuses whole when the queue is full); `done` gets the answers in order.
  void queueWrites(std::vector<DocumentStorage::PendingWrite> writes,
                   std::function<void(std::vector<DocumentStorage::WriteAnswer>)> done);
  /// Hands the queued writes to the writer unless it is busy.
  void flushWrites();

  struct QueuedWrite {
    DocumentStorage::PendingWrite write;
    std::function<void(const DocumentStorage::WriteAnswer&)> done;
    // The next write belongs to the same device batch, which is never split.
    bool joinsNext = false;
  };

  Options m_options;
  std::unique_ptr<QThread> m_mailThread;
  std::unique_ptr<PgConnection> m_mailDb;
  std::unique_ptr<MailQueue> m_mailQueue;
  std::unique_ptr<Pool> m_database;
  // The authentication threads' hashing, which they wait for: it outlives them.
  std::unique_ptr<IdleThreads> m_hashing;
  std::unique_ptr<Pool> m_auth;
  std::unique_ptr<ProviderTokenVerifier> m_providerVerifier;
  std::unique_ptr<Pool> m_writer;
  std::shared_ptr<PgConnection> m_listenDb;
  std::unique_ptr<QHttpServer> m_http;
  std::unique_ptr<QSocketNotifier> m_changeNotifier;
  std::unique_ptr<ConnectionLimits> m_connections;
  SourceThrottle m_authThrottle;
  SourceThrottle m_renewalThrottle;
  // The sources whose authentication requests were answered 401 lately.
  SourceFailures m_failedSignIns;
  QTimer m_catchUp;
  QTimer m_sweep;
  QTimer m_unusedAccounts;
  std::map<DeviceSocket*, std::unique_ptr<DeviceSocket>> m_devices;
  // Each device's client address, and the devices per address and per account.
  std::map<DeviceSocket*, std::string> m_deviceSources;
  std::map<std::string, int> m_devicesPerSource;
  std::map<std::string, int> m_devicesPerAccount;
  std::vector<QueuedWrite> m_queuedWrites;
  // The answers the writer's batch under way goes to, in its order.
  std::vector<std::function<void(const DocumentStorage::WriteAnswer&)>> m_writing;
  bool m_flushScheduled = false;
  bool m_delivering = false;
  bool m_deliverAgain = false;
  bool m_reconnecting = false;
  long long m_seenVersion = 0;
  long long m_trimmedAt = 0;
  quint16 m_port = 0;
};

}  // namespace meridale
