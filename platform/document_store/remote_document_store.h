#pragma once

#include <QString>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/document_store/client_document_store.h"
#include "platform/document_store/remote_device_connection.h"

class QNetworkAccessManager;

namespace meridale {

/// The document store against a meridale-cloud server, over this device's one WebSocket.
/// It keeps the same client file as the embedded store: the cache of what it last read and
/// the pending writes, per user, sent one at a time in order and applied once by the server
/// (client id and sequence). Listeners are fed by the server's snapshots and listen again
/// after every reconnect. Offline, reads come from the cache and writes wait as pending.
/// Signed out there is nobody to open the socket as: reads of single documents (the public
/// ones a first run needs) go to the server as plain requests, and a document listener is
/// primed that way, tried again with back-off until it is answered or someone signs in.
class RemoteDocumentStore : public ClientDocumentStore {
  Q_OBJECT

 public:
  struct Options {
    /// The server's address: "https://…", or "http://…" on a loopback address only.
    QUrl server;
    std::function<std::optional<std::string>()> currentUid;
    RemoteDeviceConnection::TokenProvider idToken;
    /// This device's cache and pending writes.
    QString clientDatabasePath;
    /// The push token whose mailbox this device receives; none for no push delivery.
    std::function<std::optional<std::string>()> pushToken = {};
    int firstRetryMs = 250;
    int maxRetryMs = 30'000;
    /// A write whose answer takes longer ends the socket; the next one sends it again.
    int ackTimeoutMs = 30'000;
  };

  /// Opens the client file and starts connecting; throws `DocumentStoreError`
  /// ("unavailable") when the client file cannot be opened, ("invalid-argument") for an
  /// address that is neither https nor loopback http.
  explicit RemoteDocumentStore(Options options, QObject* parent = nullptr);
  ~RemoteDocumentStore() override;

  QCoro::Task<DocumentSnapshot> get(std::string collection, std::string id,
                                    Source source = Source::serverThenCache) override;
  QCoro::Task<QuerySnapshot> getQuery(DocumentQuery query,
                                      Source source = Source::serverThenCache) override;
  void disableNetwork() override;
  void enableNetwork() override;
  /// False only while the server is known to be out of reach; a socket still connecting, or
  /// following a newly signed-in user, counts as online so that writes wait for its answer.
  bool online() const override;
  std::optional<UntrustedCertificate> untrustedServer() const override;

  /// The device socket, whose state the UI shows and which push delivery shares.
  RemoteDeviceConnection& connection() { return *m_connection; }

 private:
  /// Connected as the user signed in now; until the socket follows a new user, nothing goes out.
  bool connected() const;
  // Whether the socket comes up as the signed-in user before a read must answer: a socket
  // still being made (just signed in) is waited for; a server known out of reach is not.
  QCoro::Task<bool> connectedSoon();
  struct ServerListener;
  struct Read;
  // Every listener of this store is one.
  static ServerListener& onServer(Listener& listener);
  static const ServerListener& onServer(const Listener& listener);

  void connectionReady();
  void connectionChanged();
  void received(const nlohmann::ordered_json& message);
  // A listener's or read's first page; the answer once it is whole.
  void answerSnapshot(long long target, const nlohmann::ordered_json& message);
  // A page after the first of the answer for `target`.
  void answerPage(long long target, const nlohmann::ordered_json& message);
  // Asks for the page `message` names next, or takes the answer when it holds the last one.
  void followPages(long long target, const nlohmann::ordered_json& message);
  // Takes the whole answer for `target`.
  void answerWhole(long long target, const nlohmann::ordered_json& message);
  // Whether a read or an active listener waits for the answers to `target`.
  bool awaited(long long target) const;
  void answerError(long long target, const DocumentStoreError& error);
  void answerWrite(const nlohmann::ordered_json& message);

  std::shared_ptr<DocumentWriteTicket> enqueue(PendingWrite write) override;
  std::shared_ptr<Listener> newListener() const override;
  void startListening(const std::shared_ptr<Listener>& listener) override;
  void stopListening(Listener& listener) override;
  bool fromCache(const Listener& listener) const override;
  void fail(Listener& listener, const DocumentStoreError& error) override;
  void sendNextWrite();
  void listenOnServer(Listener& listener);
  std::shared_ptr<Read> startRead(bool isQuery, const std::string& collection,
                                  const std::string& id, const DocumentQuery& query);
  // Waits for a read's answer: true when it came, false when the socket went and the cache
  // may answer instead; throws the server's refusal, or "unavailable" for `Source::server`.
  QCoro::Task<bool> answered(std::shared_ptr<Read> read, Source source);
  // Caches a snapshot message; the ids it lists for a query.
  std::set<std::string> cacheSnapshot(const std::string& collection, const std::string& id,
                                      bool isQuery, const nlohmann::ordered_json& message);
  // Reads a document with no one signed in and caches it: true when the server answered,
  // false when it could not be reached; throws the DocumentStoreError it refused with.
  QCoro::Task<bool> fetchSignedOut(std::string collection, std::string id);
  QCoro::Task<void> primeSignedOut(std::weak_ptr<Listener> listener);

  std::function<std::optional<std::string>()> m_currentUid;
  QUrl m_server;
  int m_firstRetryMs;
  int m_maxRetryMs;
  int m_ackTimeoutMs;
  std::unique_ptr<QNetworkAccessManager> m_network;
  std::unique_ptr<RemoteDeviceConnection> m_connection;
  // What the last signed-out read made of the server's certificate.
  std::optional<UntrustedCertificate> m_untrusted;
  std::map<long long, std::shared_ptr<Read>> m_reads;
  // The documents of the pages so far of each answer whose pages go on, by target.
  std::map<long long, nlohmann::ordered_json> m_pages;
  long long m_nextTarget = 1;
  // The sequences of the writes sent and not answered yet, in order.
  std::deque<qint64> m_inFlight;
  QTimer m_writeRetry;
  QTimer m_ackTimeout;
};

}  // namespace meridale
