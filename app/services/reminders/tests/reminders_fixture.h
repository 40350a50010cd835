/*
 * Replaces the cloud store and push messaging with objects a test drives by hand. Writes are
 * recorded in order but not applied: reads do not return them and no snapshot follows them. The
 * service's query listener is kept, and the test plays the server by passing documents to deliver.
 * The messaging side counts token reads and answers with the token or failure the test has set.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/document_store/document_store.h"
#include "platform/messaging/messaging_service.h"

namespace meridale::test {

// The cloud as the reminders service sees it: the query listener the test feeds snapshots to,
// and every write it was asked for.
class FakeReminderCloud : public DocumentStore {
 public:
  // A set or create fills `whole`, an update fills `updates`; an empty `whole` therefore marks an
  // update. Removals leave no record.
  struct Write {
    std::string id;
    std::optional<nlohmann::ordered_json> whole;  // a set
    std::vector<FieldUpdate> updates;             // an update
  };

  QCoro::Task<DocumentSnapshot> get(std::string collection, std::string id, Source) override {
    co_return DocumentSnapshot{collection, id};
  }
  QCoro::Task<QuerySnapshot> getQuery(DocumentQuery, Source) override { co_return {}; }
  QCoro::Task<void> set(std::string, std::string id, nlohmann::ordered_json data, bool) override {
    // The flag argument is dropped, so a set looks the same as a create in `writes`.
    writes.push_back({id, std::move(data), {}});
    co_return;
  }
  QCoro::Task<void> create(std::string, std::string id, nlohmann::ordered_json data) override {
    writes.push_back({id, std::move(data), {}});
    co_return;
  }
  QCoro::Task<void> update(std::string, std::string id, std::vector<FieldUpdate> changes) override {
    writes.push_back({id, std::nullopt, std::move(changes)});
    co_return;
  }
  QCoro::Task<void> remove(std::string, std::string) override { co_return; }
  ListenerRegistration listen(std::string, std::string, DocumentCallback, ErrorCallback,
                              MetadataChanges) override {
    // Single-document listeners are accepted but never called; only query listeners receive
    // anything.
    return ListenerRegistration([] {});
  }
  ListenerRegistration listenQuery(DocumentQuery query, QueryCallback onNext, ErrorCallback,
                                   MetadataChanges changes) override {
    listenedQuery = query;
    listenedChanges = changes;
    // One listener is held at a time, so a later listenQuery replaces the earlier one;
    // `listensStarted` still counts both.
    listener = std::move(onNext);
    ++listensStarted;
    // Ending the registration empties `listener`, after which deliver returns false. The callback
    // holds `this`, so the fake has to outlive the registration.
    return ListenerRegistration([this] { listener = nullptr; });
  }
  void disableNetwork() override {}
  void enableNetwork() override {}

  // Delivers the documents (id, data) as one snapshot, when someone listens.
  bool deliver(const std::vector<std::pair<std::string, nlohmann::ordered_json>>& documents) {
    // The result lets a test tell that nobody is listening from a snapshot that had no effect.
    if (!listener) return false;
    QuerySnapshot snapshot;
    for (const auto& [id, data] : documents) snapshot.docs.push_back({"reminders", id, true, data});
    // Runs inside this call, but a coroutine the listener starts may still be unfinished when
    // deliver returns.
    listener(snapshot);
    return true;
  }

  QueryCallback listener;
  std::optional<DocumentQuery> listenedQuery;
  MetadataChanges listenedChanges = MetadataChanges::include;
  int listensStarted = 0;
  std::vector<Write> writes;
};

// Messaging with a fixed device token (none, or a failure, as the test sets it).
class FakeTokenMessaging : public MessagingService {
 public:
  bool isSupported() const override { return true; }
  QCoro::Task<MessagingNotificationSettings> getNotificationSettings() override { co_return {}; }
  QCoro::Task<MessagingNotificationSettings> requestPermission() override { co_return {}; }
  QCoro::Task<std::optional<std::string>> getToken() override {
    // Counted before the failure is thrown, so failed reads are included.
    ++tokenReads;
    if (failToken) throw MessagingError("unknown", "no token");
    // A copy: QCoro moves from what co_return names.
    std::optional<std::string> answer = token;
    co_return answer;
  }
  QCoro::Task<std::optional<std::string>> getAPNSToken() override { co_return std::nullopt; }
  QCoro::Task<> deleteToken() override { co_return; }
  QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override { co_return std::nullopt; }
  void onBackgroundMessage(BackgroundHandler) override {}

  std::optional<std::string> token = "device-a";
  bool failToken = false;
  int tokenReads = 0;
};

}  // namespace meridale::test
