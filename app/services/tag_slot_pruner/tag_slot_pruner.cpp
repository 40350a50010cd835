/*
 * Deletes tag slots whose entity the user can no longer reach. A run takes the account's orphaned
 * slots as candidates, asks the server about them one after another, and removes the confirmed
 * ones in a single writer call, returning their ids. Slots found valid and slots whose deletion
 * failed are remembered in two sets and skipped by later runs of the same pruner.
 */
#include "app/services/tag_slot_pruner/tag_slot_pruner.h"

#include <algorithm>

#include "app/services/account_writer/account_writer.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kMethod = "prune";

// Clears the flag on every way out of a run.
class RunFlag {
 public:
  // Lives in the coroutine frame, so the flag stays set across every co_await of the run. It holds
  // a reference, so the pruner must outlive the run. A copy would clear the flag early, hence no
  // copying.
  explicit RunFlag(bool& flag) : m_flag(flag) { m_flag = true; }
  ~RunFlag() { m_flag = false; }
  RunFlag(const RunFlag&) = delete;
  RunFlag& operator=(const RunFlag&) = delete;

 private:
  bool& m_flag;
};

// Entries that are not strings never match. An empty list gives false, which verify treats as
// orphaned.
bool listsUser(const Json& users, const std::string& uid) {
  return std::any_of(users.begin(), users.end(),
                     [&](const Json& user) { return user.is_string() && user == uid; });
}

// The slot stays in neither set, so a later run asks again.
void unverified(const std::string& entityId, const std::exception& error) {
  VellLogger::warning<TagSlotPruner>(
      "Could not verify entity doc for tag slot pruning; skipping.",
      {.data = Json{{"entityId", entityId}, {"error", error.what()}}, .method = kMethod});
}

}  // namespace

TagSlotPruner::TagSlotPruner(DocumentStore& documents, std::shared_ptr<AccountWriter> writer)
    : m_documents(documents), m_writer(std::move(writer)) {}

QCoro::Task<std::vector<std::string>> TagSlotPruner::prune(Account account, std::string uid) {
  // A call made during a run returns an empty list at once and checks nothing itself.
  if (m_pruning) co_return std::vector<std::string>{};
  std::vector<std::string> candidates;
  for (const std::string& id : account.orphanedTagSlots()) {
    if (!m_failedSlots.count(id) && !m_verifiedSlots.count(id)) candidates.push_back(id);
  }
  if (candidates.empty()) co_return std::vector<std::string>{};

  // Nothing is awaited between the test of the flag and this line, so no second run can start in
  // between.
  RunFlag running(m_pruning);
  std::vector<std::string> orphaned;
  for (const std::string& id : candidates) {
    auto verifying = verify(id, uid);
    switch (co_await std::move(verifying)) {
      case Verdict::orphaned:
        orphaned.push_back(id);
        break;
      case Verdict::verified:
        m_verifiedSlots.insert(id);
        break;
      case Verdict::unknown:
        break;
    }
  }
  if (orphaned.empty()) co_return std::vector<std::string>{};
  auto deleting = deleteSlots(std::move(orphaned), std::move(uid));
  co_return co_await std::move(deleting);
}

// Orphaned needs proof: a missing document, a users array without uid, or a refused read. A
// document whose users field is absent or not an array counts as verified, so its slot is kept.
QCoro::Task<TagSlotPruner::Verdict> TagSlotPruner::verify(std::string entityId, std::string uid) {
  try {
    // Only the server knows whether the entity is still shared; a cached copy may be stale.
    const DocumentSnapshot snapshot =
        co_await m_documents.get("entities", entityId, DocumentStore::Source::server);
    if (!snapshot.exists) co_return Verdict::orphaned;
    const auto users =
        snapshot.data.is_object() ? snapshot.data.find("users") : snapshot.data.end();
    if (users != snapshot.data.end() && users->is_array() && !listsUser(*users, uid))
      co_return Verdict::orphaned;
    co_return Verdict::verified;
  } catch (const DocumentStoreError& error) {
    // The rules refuse an entity only to the users it no longer lists.
    if (error.code() == DocumentStoreError::kPermissionDenied) co_return Verdict::orphaned;
    unverified(entityId, error);
  } catch (const std::exception& error) {
    unverified(entityId, error);
  }
  co_return Verdict::unknown;
}

// All or nothing: one exception marks every id in the batch as failed. The ids are not moved into
// the writer because the sets, the log and the result still need them.
QCoro::Task<std::vector<std::string>> TagSlotPruner::deleteSlots(std::vector<std::string> ids,
                                                                 std::string uid) {
  try {
    co_await m_writer->deleteTagSlots(ids, uid);
  } catch (const std::exception& error) {
    m_failedSlots.insert(ids.begin(), ids.end());
    VellLogger::error<TagSlotPruner>(
        "Failed to prune orphaned tag slots; will not retry this session.",
        {.error = LogError(error), .stackTrace = StackTrace::current(), .method = kMethod});
    co_return std::vector<std::string>{};
  }
  VellLogger::warning<TagSlotPruner>("Pruned orphaned tag slots.",
                                     {.data = Json{{"entityIds", ids}}, .method = kMethod});
  co_return ids;
}

}  // namespace meridale
