#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meridale_export.h"
#include "platform/document_store/client_document_store.h"

namespace meridale {

class SqliteChangeWatcher;
class SqliteDatabase;

/// The document store the app uses by default. The "server" is one SQLite database file
/// (WAL mode) that enforces `DocumentAccessRules` for the signed-in user; this object is
/// the client, with a cache of what it last read, a queue of pending writes and listeners.
/// The cache and the queue are kept in a client file too, so writes made offline and the
/// cache survive a restart; queued writes are sent again in order, and the server applies
/// each write once. Writes belong to the user signed in when they were made: they are
/// sent, and shown over the cache, only while that user is signed in, so another account
/// never sends or sees them; likewise the cache shows only what the signed-in user read. Two stores
/// on one server file (also in two processes) behave as two devices, each with its own client file:
/// each looks at the server file's change counter whenever the file changes and brings its
/// listeners up to date.
class MERIDALE_EXPORT EmbeddedDocumentStore : public ClientDocumentStore {
  Q_OBJECT

 public:
  struct Options {
    /// The server database file; empty means "cloud/documents.sqlite" in the app's data folder.
    QString databasePath;
    /// The signed-in user's uid as the server sees it for each request; none when signed out.
    std::function<std::optional<std::string>()> currentUid;
    /// How often other clients' changes are looked for, in ms, where the system cannot say
    /// when the server file changes.
    int pollIntervalMs = 100;
    /// This device's cache and pending writes; empty means the server file's name with
    /// "-client" added, beside it. One store uses a client file at a time.
    QString clientDatabasePath = {};
    /// The uid whose session the accounts database still holds (`EmbeddedAuth::sessionUid`),
    /// asked at every server-side decision; empty means `currentUid` is taken as checked.
    std::function<std::optional<std::string>()> sessionUid = {};
  };

  /// Opens (creating when needed) the server and client databases and queues again the
  /// writes the client file still holds; throws `DocumentStoreError` ("unavailable") when
  /// either cannot be opened or read.
  explicit EmbeddedDocumentStore(Options options, QObject* parent = nullptr);
  ~EmbeddedDocumentStore() override;

  QCoro::Task<DocumentSnapshot> get(std::string collection, std::string id,
                                    Source source = Source::serverThenCache) override;
  QCoro::Task<QuerySnapshot> getQuery(DocumentQuery query,
                                      Source source = Source::serverThenCache) override;
  void disableNetwork() override;
  void enableNetwork() override;
  bool online() const override { return m_networkEnabled && m_serverReachable; }
  bool keepsDataOnThisComputer() const override { return true; }

  /// The server's copy of "collection/id" as `uid` may read it, past this client's cache and
  /// queue (the application server acts for the bearer of a request): none when it does not
  /// exist. Throws `DocumentStoreError`: "permission-denied" when `uid` may not read it.
  std::optional<nlohmann::ordered_json> readAsUser(const std::string& uid,
                                                   const std::string& collection,
                                                   const std::string& id);

  /// The listeners waiting for their first answer now, and those started from now on, get
  /// it only at `resumePrimes`: a first page drawn from the cache need not wait while the
  /// server reads and the client caches the user's whole list. Writes go out meanwhile, and
  /// each held listener's first answer holds all of them.
  void holdPrimes();
  /// Gives the held listeners their first answers.
  void resumePrimes();

  /// The server database file in use.
  QString databasePath() const { return m_databasePath; }
  /// The client database file in use.
  QString clientDatabasePath() const { return m_clientPath; }

  // Fault hook for tests.

  /// Makes the server refuse reads and writes of `path` ("collection/id", or "collection"
  /// for all its documents) with `code`.
  void refusePath(const std::string& path,
                  const std::string& code = DocumentStoreError::kPermissionDenied);
  /// Lifts every refusal set by `refusePath`.
  void clearRefusals();
  /// Delays the server's handling of each write by `delayMs`.
  void setAcknowledgementDelay(int delayMs);
  /// Makes the server unreachable (or reachable again), as a lost connection would.
  void setServerReachable(bool reachable);

 private:
  struct ServerAnswer {
    std::optional<DocumentStoreError> error;
    /// The document as the server holds it after the write; none when it cannot be read.
    std::optional<CachedDocument> document;
  };
  using CacheRows = DocumentClientState::CacheRows;

  std::optional<std::string> uid() const;
  // Who the server serves: the user of a session the accounts database still holds.
  std::optional<std::string> serverUid() const;
  // The server's record of which writes it applied, one per client and user.
  std::string appliedKey(const PendingWrite& write) const;
  std::optional<DocumentStoreError> refusalFor(const std::string& collection,
                                               const std::string& id) const;

  // Server side: the database file and its rules.
  void openDatabase();
  std::optional<nlohmann::ordered_json> readRow(const std::string& collection,
                                                const std::string& id);
  CachedDocument serverFetch(const std::string& collection, const std::string& id);
  CachedDocument serverRead(const std::string& collection, const std::string& id);
  std::vector<std::pair<std::string, nlohmann::ordered_json>> serverQuery(
      const DocumentQuery& query);
  ServerAnswer serverApply(const PendingWrite& write);
  bool alreadyApplied(const PendingWrite& write);
  void recordApplied(const PendingWrite& write);
  qint64 dataVersion();

  void moveSequencePastServerMark();

  // Client side: cache, pending writes and listeners.
  std::shared_ptr<DocumentWriteTicket> enqueue(PendingWrite write) override;
  void startListening(const std::shared_ptr<Listener>& listener) override;
  bool fromCache(const Listener&) const override { return !online(); }
  void scheduleApply();
  // Sends the signed-in user's oldest write; false when the server could not take it and
  // it stays queued.
  bool applyNextWrite();
  DocumentSnapshot localDocument(const std::string& collection, const std::string& id) const;
  QuerySnapshot localQuery(const DocumentQuery& query, const std::set<std::string>& ids) const;
  void refreshFromServer(Listener& listener);
  // False when a listener's callback deleted this store.
  bool refreshAllListeners();
  void prime(const std::shared_ptr<Listener>& listener);
  void poll();

  QString m_databasePath;
  std::function<std::optional<std::string>()> m_currentUid;
  std::function<std::optional<std::string>()> m_sessionUid;
  std::unique_ptr<SqliteDatabase> m_db;
  QString m_clientPath;
  qint64 m_dataVersion = 0;
  std::unique_ptr<SqliteChangeWatcher> m_serverChanges;

  bool m_networkEnabled = true;
  bool m_serverReachable = true;
  bool m_applyScheduled = false;
  bool m_primesHeld = false;
  int m_ackDelayMs = 0;
  std::map<std::string, std::string> m_refusals;
};

}  // namespace meridale
