#pragma once

#include <QObject>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/document_store/document_client_state.h"
#include "platform/document_store/document_store.h"

namespace meridale {

class DocumentWriteTicket;

/// What every store with a client file does alike, whatever server it talks to: it checks
/// writes and queues them, and keeps the listeners, each fed from the local view (the cache
/// with the pending writes over it) and told only what changed. A store says how writes and
/// listeners reach its server.
class ClientDocumentStore : public QObject, public DocumentStore {
  Q_OBJECT

 public:
  ~ClientDocumentStore() override;

  QCoro::Task<void> set(std::string collection, std::string id, nlohmann::ordered_json data,
                        bool merge = false) override;
  QCoro::Task<void> create(std::string collection, std::string id,
                           nlohmann::ordered_json data) override;
  QCoro::Task<void> update(std::string collection, std::string id,
                           std::vector<FieldUpdate> updates) override;
  QCoro::Task<void> remove(std::string collection, std::string id) override;
  ListenerRegistration listen(std::string collection, std::string id, DocumentCallback onNext,
                              ErrorCallback onError,
                              MetadataChanges changes = MetadataChanges::include) override;
  ListenerRegistration listenQuery(DocumentQuery query, QueryCallback onNext, ErrorCallback onError,
                                   MetadataChanges changes = MetadataChanges::include) override;
  size_t unsentWriteCount() const override;
  void forgetUser(const std::string& uid) override;

 protected:
  /// One snapshot listener and what it was last shown.
  struct Listener {
    virtual ~Listener() = default;
    bool active = true;
    /// Shown the local view from now on; until then it waits for its first answer.
    bool primed = false;
    bool isQuery = false;
    std::string collection;
    std::string id;
    DocumentQuery query;
    /// The query's matching ids as the server last answered.
    std::set<std::string> serverIds;
    bool serverAnswered = false;
    MetadataChanges changes = MetadataChanges::include;
    DocumentCallback onDocument;
    QueryCallback onQuery;
    ErrorCallback onError;
    bool delivered = false;
    DocumentSnapshot lastDocument;
    QuerySnapshot lastQuery;
  };

  explicit ClientDocumentStore(QObject* parent);

  /// Queues a checked write and sends it when it can; the ticket finishes with the answer.
  virtual std::shared_ptr<DocumentWriteTicket> enqueue(PendingWrite write) = 0;
  /// A listener of the store's own kind, not yet started.
  virtual std::shared_ptr<Listener> newListener() const { return std::make_shared<Listener>(); }
  /// Starts `listener`, already among `m_listeners`.
  virtual void startListening(const std::shared_ptr<Listener>& listener) = 0;
  /// Called when a live store's listener is removed.
  virtual void stopListening(Listener&) {}
  /// Whether what `listener` is shown now comes only from the cache.
  virtual bool fromCache(const Listener& listener) const = 0;
  /// Ends `listener` with `error`.
  virtual void fail(Listener& listener, const DocumentStoreError& error);

  /// Shows `listener` the local view, unless it saw the same last time.
  void deliver(Listener& listener);
  /// Delivers to every primed listener from the event loop, once however often it is asked.
  void scheduleNotify();
  /// After the server answered a write to `collection/id`: the query listeners hold it among
  /// their matches when `stored` (as the server left it, null when unknown) matches.
  void followAnsweredWrite(const std::string& collection, const std::string& id,
                           const CachedDocument* stored);
  /// Whether this store still lives; a callback may have deleted it.
  static bool stillAlive(const std::weak_ptr<bool>& flag) {
    return !flag.expired() && *flag.lock();
  }
  /// Ends every listener before the store goes; a store calls it first in its destructor.
  void closeListeners();

  std::unique_ptr<DocumentClientState> m_client;
  std::vector<std::shared_ptr<Listener>> m_listeners;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

 private:
  ListenerRegistration registrationFor(const std::shared_ptr<Listener>& listener);
  void notifyAll();

  bool m_notifyScheduled = false;
};

}  // namespace meridale
