// A device's listeners: their answers read, delivered as changes arrive, and read again
// when a change may alter them.
#include "server/device_socket.h"

#include <QCryptographicHash>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>

#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "server/cloud_protocol.h"
#include "server/cloud_server.h"
#include "server/device_socket_database.h"
#include "server/push_hub.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

// Whether `change`, in a query listener's collection, may alter its answer: it touches a
// document the answer holds (of `ids`) or one that matches the query now.
bool mayAlterAnswer(const DocumentQuery& query, const std::set<std::string>& ids,
                    const DocumentStorage::Change& change) {
  return ids.count(change.id) ||
         (change.data && !change.data->is_discarded() && matchesQuery(*change.data, query));
}

}  // namespace

DeviceSocket::Answer DeviceSocket::read(CloudBackend& backend,
                                        const std::optional<std::string>& uid,
                                        const Listener& listener, qsizetype maxAnswerBytes) {
  Answer answer;
  try {
    if (listener.isQuery) {
      auto pages = backend.documents->queryWhole(uid, listener.query, maxAnswerBytes);
      QCryptographicHash digest(QCryptographicHash::Sha256);
      for (auto& result : pages) {
        Answer page;
        ordered_json docs = ordered_json::array();
        for (auto& row : result.docs) {
          answer.ids.insert(row.id);
          docs.push_back({{"id", std::move(row.id)}, {"data", std::move(row.data)}});
        }
        page.version = result.version;
        page.nextPageToken = result.nextPageToken;
        if (pages.size() > 1) {
          page.docsText = docs.dump();
          digest.addData(QByteArray::fromStdString(page.docsText));
        }
        if (&result == &pages.front()) {
          answer.snapshot = {{"docs", std::move(docs)}};
          if (result.nextPageToken) answer.snapshot["nextPageToken"] = *result.nextPageToken;
          answer.version = page.version;
          answer.nextPageToken = page.nextPageToken;
        } else {
          answer.laterPages.push_back(std::move(page));
        }
      }
      if (pages.size() > 1) answer.digest = digest.result();
    } else {
      const auto found = backend.documents->read(uid, listener.collection, listener.id);
      answer.snapshot = {{"exists", found.exists}, {"data", found.data}};
      answer.version = found.version;
    }
  } catch (const DocumentStoreError& error) {
    answer.error = error;
  }
  return answer;
}

void DeviceSocket::takePage(long long target, Answer& page) {
  const auto found = m_listeners.find(target);
  if (found == m_listeners.end()) return;
  // Every page carries the answer's version: the changes after it are still its to hear.
  Listener& listener = found->second;
  listener.nextPageToken = page.nextPageToken;
  ordered_json head = {{"type", "page"}, {"target", target}, {"version", page.version}};
  if (page.nextPageToken) head["nextPageToken"] = *page.nextPageToken;
  // The documents' text goes in as it was kept, never parsed again.
  std::string text = head.dump();
  text.pop_back();
  text += ",\"docs\":" + page.docsText + "}";
  m_socket->sendTextMessage(QString::fromStdString(text));
  // The whole answer is out: a change it waited for may read it again now.
  if (!listener.nextPageToken && listener.stale) scheduleReread(target);
}

void DeviceSocket::take(long long target, Answer& answer, bool force) {
  const auto found = m_listeners.find(target);
  if (found == m_listeners.end()) return;
  Listener& listener = found->second;
  if (answer.error) {
    // As in the embedded store, an error ends the listener.
    sendError(answer.error->code(), answer.error->what(), target);
    m_listeners.erase(found);
    return;
  }
  const qint64 now = m_clock.elapsed();
  listener.version = answer.version;
  listener.readAtMs = now;
  listener.stale = false;
  if (listener.isQuery) listener.lastIds = std::move(answer.ids);
  ordered_json snapshot = {{"type", "snapshot"}, {"target", target}};
  for (auto& [key, value] : answer.snapshot.items()) snapshot[key] = std::move(value);
  // An answer of several pages is told by the digest of them all: its first page alike tells
  // nothing of the others. One unchanged leaves the device with what it has or is taking.
  if (!force) {
    const bool several = !answer.digest.isEmpty();
    if (!several && listener.digest.isEmpty() && sameDocumentData(snapshot, listener.last)) return;
    if (several && answer.digest == listener.digest) return;
  }
  listener.nextPageToken = answer.nextPageToken;
  listener.heldPages = std::move(answer.laterPages);
  listener.digest = answer.digest;
  listener.last = snapshot;
  snapshot["version"] = answer.version;
  send(snapshot);
}

void DeviceSocket::refresh(std::vector<long long> targets, bool force) {
  std::vector<std::pair<long long, Listener>> listeners;
  for (const long long target : targets)
    if (const auto found = m_listeners.find(target); found != m_listeners.end()) {
      // What reading needs, without the answer held for the device.
      Listener reading;
      reading.isQuery = found->second.isQuery;
      reading.collection = found->second.collection;
      reading.id = found->second.id;
      reading.query = found->second.query;
      listeners.emplace_back(target, std::move(reading));
    }
  using Answers = std::vector<std::pair<long long, Answer>>;
  onDatabase<Answers>(
      [uid = m_uid, listeners,
       limit = m_server.m_options.maxListenerAnswerBytes](CloudBackend& backend) {
        Answers answers;
        for (const auto& [target, listener] : listeners)
          answers.emplace_back(target, read(backend, uid, listener, limit));
        return answers;
      },
      [this, force](Answers& answers) {
        for (auto& [target, answer] : answers) take(target, answer, force);
        stepDone();
      });
}

void DeviceSocket::deliverMail() {
  if (m_mailQueued) return;
  m_mailQueued = true;
  enqueue({[this] {
             m_mailQueued = false;
             deliverMailNow();
           },
           false});
}

void DeviceSocket::deliverMailNow() {
  if (m_pushToken.empty() || !identityStillValid()) return stepDone();
  struct Mailbox {
    std::optional<std::string> bound;
    std::vector<PushHub::Mail> mail;
  };
  onDatabase<Mailbox>(
      [token = m_pushToken, uid = m_uid](CloudBackend& backend) {
        Mailbox mailbox{backend.push->bindingOf(token), {}};
        if (mailbox.bound == uid) mailbox.mail = backend.push->mailbox(token);
        return mailbox;
      },
      [this, token = m_pushToken](Mailbox& mailbox) {
        // A token bound to another user since stops receiving here; one not bound yet waits.
        if (token == m_pushToken && mailbox.bound != m_uid && mailbox.bound) m_pushToken.clear();
        if (token == m_pushToken && mailbox.bound == m_uid)
          for (const auto& mail : mailbox.mail)
            if (m_mailSent.insert(mail.id).second)
              send({{"type", "push"}, {"id", mail.id}, {"message", mail.data}});
        stepDone();
      });
}

void DeviceSocket::deliver(const std::vector<DocumentStorage::Change>& changes) {
  if (changes.empty()) return;
  m_waitingChanges.insert(m_waitingChanges.end(), changes.begin(), changes.end());
  if (m_deliveryQueued) return;
  m_deliveryQueued = true;
  enqueue({[this] { deliverWaitingChanges(); }, false});
}

void DeviceSocket::deliverWaitingChanges() {
  m_deliveryQueued = false;
  const auto changes = std::exchange(m_waitingChanges, {});
  const long long version = changes.back().version;
  // A document listener's document is the last change to it; a query reads again. A
  // listener whose answer is as new as these changes already has them.
  std::vector<std::pair<long long, const DocumentStorage::Change*>> documents;
  std::vector<long long> queries;
  for (auto& [target, listener] : m_listeners) {
    if (listener.version >= version) continue;
    const DocumentStorage::Change* last = nullptr;
    bool queryAffected = false;
    for (const auto& change : changes) {
      if (change.collection != listener.collection || change.version <= listener.version) continue;
      if (!listener.isQuery) {
        if (change.id == listener.id) last = &change;
      } else if (mayAlterAnswer(listener.query, listener.lastIds, change)) {
        queryAffected = true;
        break;
      }
    }
    if (last) documents.emplace_back(target, last);
    if (queryAffected && mayReadAgain(listener, target)) queries.push_back(target);
  }
  if ((documents.empty() && queries.empty()) || !identityStillValid()) return stepDone();
  for (const auto& [target, change] : documents)
    if (auto found = m_listeners.find(target); found != m_listeners.end())
      refreshFrom(target, found->second, *change, version);
  if (queries.empty()) return stepDone();
  refresh(std::move(queries), false);
}

void DeviceSocket::resync() {
  if (m_resyncQueued) return;
  m_resyncQueued = true;
  enqueue({[this] {
             m_resyncQueued = false;
             if (m_listeners.empty() || !identityStillValid()) return stepDone();
             std::vector<long long> targets;
             for (auto& [target, listener] : m_listeners)
               if (mayReadAgain(listener, target)) targets.push_back(target);
             if (targets.empty()) return stepDone();
             refresh(std::move(targets), false);
           },
           false});
}

qint64 DeviceSocket::rereadDelay(const Listener& listener) const {
  if (listener.digest.isEmpty()) return 0;
  return listener.readAtMs + m_server.m_options.largeAnswerRereadMs - m_clock.elapsed();
}

bool DeviceSocket::mayReadAgain(Listener& listener, long long target) {
  // A device taking its pages is never cut off: the answer is read again after its last.
  if (listener.heldPages.empty() && rereadDelay(listener) <= 0) return true;
  listener.stale = true;
  if (listener.heldPages.empty()) scheduleReread(target);
  return false;
}

void DeviceSocket::scheduleReread(long long target) {
  const auto found = m_listeners.find(target);
  if (found == m_listeners.end() || found->second.rereadScheduled) return;
  found->second.rereadScheduled = true;
  const qint64 delay = std::max<qint64>(0, rereadDelay(found->second));
  const long long identity = m_identity;
  QTimer::singleShot(delay, this, [this, target, identity] {
    const auto listener = m_listeners.find(target);
    if (identity != m_identity || listener == m_listeners.end()) return;
    listener->second.rereadScheduled = false;
    // Pages still held: the device's last page schedules the read.
    if (!listener->second.stale || !listener->second.heldPages.empty()) return;
    if (rereadDelay(listener->second) > 0) return scheduleReread(target);
    enqueue({[this, target] {
               const auto again = m_listeners.find(target);
               if (again == m_listeners.end() || !again->second.stale || !identityStillValid())
                 return stepDone();
               refresh({target}, false);
             },
             false});
  });
}

void DeviceSocket::refreshFrom(long long target, Listener& listener,
                               const DocumentStorage::Change& change, long long version) {
  // Unreadable content takes the read's way, which names the loss.
  if (change.data && change.data->is_discarded()) {
    listener.version = -1;
    return resync();
  }
  // The same rules as a read, on the document the change log already brought.
  if (!DocumentAccessRules::canRead(m_uid, change.collection, change.id, change.data)) {
    const DocumentStoreError error = permissionDeniedError();
    sendError(error.code(), error.what(), target);
    m_listeners.erase(target);
    return;
  }
  listener.version = version;
  ordered_json content = {{"type", "snapshot"},
                          {"target", target},
                          {"exists", change.data.has_value()},
                          {"data", change.data ? *change.data : ordered_json()}};
  if (sameDocumentData(content, listener.last)) return;
  ordered_json snapshot = content;
  snapshot["version"] = version;
  listener.last = std::move(content);
  send(snapshot);
}

}  // namespace meridale
