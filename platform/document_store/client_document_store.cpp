/*
 * Carries writes from the caller to the store's queue and local changes back to the listeners. A
 * write is checked, packed into a PendingWrite, handed to enqueue and awaited through its ticket.
 * A listener is registered, started by the deriving store, and shown snapshots once it is primed,
 * each compared with the last one shown. Notifications are gathered into one pass of the event
 * loop. The deriving store has to fill m_client before any of this runs, as it is used without a
 * check.
 */
#include "platform/document_store/client_document_store.h"

#include "platform/document_store/document_data.h"
#include "platform/document_store/document_limits.h"
#include "platform/document_store/document_write_ticket.h"

namespace meridale {

using nlohmann::ordered_json;

ClientDocumentStore::ClientDocumentStore(QObject* parent) : QObject(parent) {}

ClientDocumentStore::~ClientDocumentStore() { closeListeners(); }

// Clearing the flag keeps registrations that outlive the store from calling into it. Running this
// twice does no harm, which matters because the deriving destructor calls it before the base one
// does.
void ClientDocumentStore::closeListeners() {
  *m_alive = false;
  for (auto& listener : m_listeners) listener->active = false;
}

// The arguments are taken by value because the coroutine may outlive the caller's own objects. A
// check that throws is held in the task and surfaces when the task is awaited.
QCoro::Task<void> ClientDocumentStore::set(std::string collection, std::string id,
                                           ordered_json data, bool merge) {
  validatePath(collection, id);
  if (!data.is_object())
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument, "Document data must be a map.");
  if (auto error = DocumentLimits::checkWrite(&data, {})) throw *error;
  PendingWrite write;
  write.kind = merge ? PendingWrite::Kind::merge : PendingWrite::Kind::set;
  write.collection = std::move(collection);
  write.id = std::move(id);
  write.data = std::move(data);
  // A merge depends on what is already stored, so its result is checked too; a plain set is the
  // whole document and was checked above. This has to come before enqueue, which takes the write
  // away.
  if (merge) m_client->requireLocalResultWithinLimits(write);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

QCoro::Task<void> ClientDocumentStore::create(std::string collection, std::string id,
                                              ordered_json data) {
  validatePath(collection, id);
  if (!data.is_object())
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument, "Document data must be a map.");
  if (auto error = DocumentLimits::checkWrite(&data, {})) throw *error;
  // Nothing here looks at whether the document already exists; the write only carries the kind.
  PendingWrite write;
  write.kind = PendingWrite::Kind::create;
  write.collection = std::move(collection);
  write.id = std::move(id);
  write.data = std::move(data);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

QCoro::Task<void> ClientDocumentStore::update(std::string collection, std::string id,
                                              std::vector<FieldUpdate> updates) {
  validatePath(collection, id);
  for (const auto& u : updates) {
    // Array operations need an array as value, and each update needs a path. An empty list of
    // updates passes this loop. The error text uses collection and id, so they must not be moved
    // away before it.
    const bool arrayOp =
        u.op == FieldUpdate::Op::arrayUnion || u.op == FieldUpdate::Op::arrayRemove;
    if (u.path.empty() || (arrayOp && !u.value.is_array()))
      throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                               "Invalid field update for " + collection + "/" + id + ".");
  }
  if (auto error = DocumentLimits::checkWrite(nullptr, updates)) throw *error;
  PendingWrite write;
  write.kind = PendingWrite::Kind::update;
  write.collection = std::move(collection);
  write.id = std::move(id);
  write.updates = std::move(updates);
  m_client->requireLocalResultWithinLimits(write);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

QCoro::Task<void> ClientDocumentStore::remove(std::string collection, std::string id) {
  validatePath(collection, id);
  PendingWrite write;
  write.kind = PendingWrite::Kind::remove;
  write.collection = std::move(collection);
  write.id = std::move(id);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

size_t ClientDocumentStore::unsentWriteCount() const { return m_client->ownWriteCount(); }

void ClientDocumentStore::forgetUser(const std::string& uid) {
  m_client->forgetUser(uid);
  // The local view may have changed for the listeners; those whose snapshot stays the same hear
  // nothing.
  scheduleNotify();
}

ListenerRegistration ClientDocumentStore::listen(std::string collection, std::string id,
                                                 DocumentCallback onNext, ErrorCallback onError,
                                                 MetadataChanges changes) {
  validatePath(collection, id);
  auto listener = newListener();
  listener->collection = std::move(collection);
  listener->id = std::move(id);
  listener->changes = changes;
  listener->onDocument = std::move(onNext);
  listener->onError = std::move(onError);
  return registrationFor(listener);
}

ListenerRegistration ClientDocumentStore::listenQuery(DocumentQuery query, QueryCallback onNext,
                                                      ErrorCallback onError,
                                                      MetadataChanges changes) {
  // A query has no document id, so a fixed word fills that place and only the collection is really
  // being checked.
  validatePath(query.collection, "query");
  auto listener = newListener();
  listener->isQuery = true;
  // Copied before the next line moves the query away.
  listener->collection = query.collection;
  listener->query = std::move(query);
  listener->changes = changes;
  listener->onQuery = std::move(onNext);
  listener->onError = std::move(onError);
  return registrationFor(listener);
}

ListenerRegistration ClientDocumentStore::registrationFor(
    const std::shared_ptr<Listener>& listener) {
  // The listener joins the list before it is started, so a start that answers at once already
  // finds it there.
  m_listeners.push_back(listener);
  startListening(listener);
  return ListenerRegistration(
      [this, store = std::weak_ptr<bool>(m_alive), weak = std::weak_ptr<Listener>(listener)] {
        // Both pointers are weak, so holding a registration keeps neither the listener nor the
        // store alive. The listener is switched off first, which stops deliveries at once; its
        // entry is erased on the next notifyAll. The store pointer is used only after stillAlive.
        const auto l = weak.lock();
        if (!l) return;
        l->active = false;
        if (stillAlive(store)) stopListening(*l);
      });
}

void ClientDocumentStore::deliver(Listener& listener) {
  if (!listener.active) return;
  // Without metadata changes, a snapshot that only moves from cache to server with the same data
  // is not shown again.
  const bool metadataCounts = listener.changes == MetadataChanges::include;
  const bool cacheOnly = fromCache(listener);
  if (!listener.isQuery) {
    DocumentSnapshot snapshot =
        m_client->localDocument(listener.collection, listener.id, cacheOnly);
    if (listener.delivered) {
      const auto& last = listener.lastDocument;
      const bool same = last.exists == snapshot.exists &&
                        sameDocumentData(last.data, snapshot.data) &&
                        (!metadataCounts || last.metadata == snapshot.metadata);
      if (same) return;
    }
    // What was shown is recorded before the callback, so a delivery set off from inside it
    // compares with the new snapshot. Nothing touches the store after the callback, which may have
    // deleted it.
    listener.delivered = true;
    listener.lastDocument = snapshot;
    listener.onDocument(snapshot);
    return;
  }
  // Until the server has answered the query, the cached ids of the collection stand in for its
  // matches.
  QuerySnapshot snapshot = m_client->localQuery(
      listener.query,
      listener.serverAnswered ? listener.serverIds : m_client->cachedIds(listener.collection),
      cacheOnly);
  if (listener.delivered) {
    const auto& last = listener.lastQuery;
    // Comparing the sizes first keeps last.docs[i] within range. Documents are compared by
    // position, so a change of order counts: a, b becoming b, a differs at i = 0 and is delivered.
    bool same = last.docs.size() == snapshot.docs.size() &&
                (!metadataCounts || last.metadata == snapshot.metadata);
    for (size_t i = 0; same && i < snapshot.docs.size(); ++i) {
      const auto& a = last.docs[i];
      const auto& b = snapshot.docs[i];
      same = a.id == b.id && sameDocumentData(a.data, b.data) &&
             (!metadataCounts || a.metadata == b.metadata);
    }
    if (same) return;
  }
  listener.delivered = true;
  listener.lastQuery = snapshot;
  listener.onQuery(snapshot);
}

void ClientDocumentStore::fail(Listener& listener, const DocumentStoreError& error) {
  // Switched off before the callback, so nothing it sets off can deliver to this listener again.
  listener.active = false;
  if (listener.onError) listener.onError(error);
}

// Keeps the ids of the server's last answer in step with a write answered since. A null or deleted
// document, or one that no longer matches, is taken out. It delivers nothing itself.
void ClientDocumentStore::followAnsweredWrite(const std::string& collection, const std::string& id,
                                              const CachedDocument* stored) {
  for (auto& listener : m_listeners) {
    if (!listener->isQuery || listener->query.collection != collection) continue;
    if (stored && stored->exists && matchesQuery(stored->data, listener->query))
      listener->serverIds.insert(id);
    else
      listener->serverIds.erase(id);
  }
}

void ClientDocumentStore::scheduleNotify() {
  // Three changes in a row queue one notifyAll: the first sets the flag and the other two return
  // here.
  if (m_notifyScheduled) return;
  m_notifyScheduled = true;
  QMetaObject::invokeMethod(this, &ClientDocumentStore::notifyAll, Qt::QueuedConnection);
}

void ClientDocumentStore::notifyAll() {
  // Cleared before any callback runs, so a change made inside one queues another pass.
  m_notifyScheduled = false;
  std::erase_if(m_listeners, [](const auto& l) { return !l->active; });
  // A copy, because callbacks may add listeners and upset a loop over m_listeners. It also keeps
  // each listener alive through its own callback, even if the store is deleted there.
  const auto listeners = m_listeners;
  const std::weak_ptr<bool> store = m_alive;
  for (const auto& listener : listeners) {
    // A callback may delete this store.
    if (!stillAlive(store)) return;
    // Checked here again because an earlier callback in this pass may have removed this listener.
    if (listener->active && listener->primed) deliver(*listener);
  }
}

}  // namespace meridale
