#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "packages/secure_address/trust_store.h"
#include "platform/document_store/document_query.h"
#include "platform/document_store/document_snapshot.h"
#include "platform/document_store/document_store_error.h"
#include "platform/document_store/field_update.h"
#include "platform/document_store/listener_registration.h"

namespace meridale {

/// The cloud document database as the app uses it: documents addressed by collection and
/// id, merge writes, field updates, queries and snapshot listeners with pending-write
/// metadata. Failures are `DocumentStoreError`s carrying the cloud's error codes.
///
/// Writes are applied locally at once (listeners see them with pending writes) and their
/// tasks complete when the server applied them; they fail with the server's refusal code and
/// stay pending while offline. One store's writes reach the server in call order.
class DocumentStore {
 public:
  enum class Source {
    /// The server; the local cache when the server cannot be reached.
    serverThenCache,
    /// The server only; fails "unavailable" when it cannot be reached.
    server,
  };
  enum class MetadataChanges {
    /// Also deliver snapshots whose only change is their metadata (a write confirmed).
    include,
    /// Deliver only snapshots whose documents changed.
    exclude,
  };
  using DocumentCallback = std::function<void(const DocumentSnapshot&)>;
  using QueryCallback = std::function<void(const QuerySnapshot&)>;
  using ErrorCallback = std::function<void(const DocumentStoreError&)>;

  virtual ~DocumentStore() = default;

  /// Reads one document; a missing document gives a snapshot with `exists` false.
  virtual QCoro::Task<DocumentSnapshot> get(std::string collection, std::string id,
                                            Source source = Source::serverThenCache) = 0;
  /// Runs a query once.
  virtual QCoro::Task<QuerySnapshot> getQuery(DocumentQuery query,
                                              Source source = Source::serverThenCache) = 0;

  /// Writes a whole document; with `merge`, nested maps are merged key by key and lists
  /// and scalars replaced, so no existing key is removed.
  virtual QCoro::Task<void> set(std::string collection, std::string id, nlohmann::ordered_json data,
                                bool merge = false) = 0;
  /// Makes a document only where the server holds none: fails "already-exists" when it holds
  /// one, which stays as it is. Offline it waits in the queue like any write, and the server
  /// judges it when it arrives.
  virtual QCoro::Task<void> create(std::string collection, std::string id,
                                   nlohmann::ordered_json data) = 0;
  /// Applies field updates in order; fails "not-found" when the document does not exist.
  virtual QCoro::Task<void> update(std::string collection, std::string id,
                                   std::vector<FieldUpdate> updates) = 0;
  /// Deletes a document; deleting a missing document succeeds.
  virtual QCoro::Task<void> remove(std::string collection, std::string id) = 0;

  /// Listens to one document: the current state first, then every change. An error ends
  /// the listener. Throws `DocumentStoreError` ("invalid-argument") for a bad id.
  virtual ListenerRegistration listen(std::string collection, std::string id,
                                      DocumentCallback onNext, ErrorCallback onError,
                                      MetadataChanges changes = MetadataChanges::include) = 0;
  /// Listens to a query, as `listen` does for a document.
  virtual ListenerRegistration listenQuery(DocumentQuery query, QueryCallback onNext,
                                           ErrorCallback onError,
                                           MetadataChanges changes = MetadataChanges::include) = 0;

  /// Stops talking to the server: reads come from the cache, writes wait in the queue.
  virtual void disableNetwork() = 0;
  /// Talks to the server again: queued writes are sent and listeners catch up.
  virtual void enableNetwork() = 0;
  /// Whether the server can answer now; false while the network is disabled or the server is
  /// out of reach, when writes only wait in the queue. A store that cannot tell says true.
  virtual bool online() const { return true; }
  /// How many of the signed-in user's writes still wait for the server.
  virtual size_t unsentWriteCount() const { return 0; }
  /// For a sign-out: removes from this device what it keeps of `uid`, the cached documents and
  /// the writes the server has not answered (lost: their tasks fail "cancelled").
  virtual void forgetUser(const std::string& uid) { (void)uid; }
  /// The server certificate this computer refused at the last attempt to reach the server;
  /// none once the server answers, and always none for a store without TLS.
  virtual std::optional<UntrustedCertificate> untrustedServer() const { return std::nullopt; }
  /// Whether the "server" is a file on this computer (the embedded cloud): nothing is copied
  /// off the device.
  virtual bool keepsDataOnThisComputer() const { return false; }

  /// Throws `DocumentStoreError` ("invalid-argument") unless `collection` and `id` are
  /// non-empty, contain no "/" and are not "." or "..".
  static void validatePath(const std::string& collection, const std::string& id);
};

}  // namespace meridale
