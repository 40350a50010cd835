/*
 * Turns each change of a user's card list or tag slots into field updates on that user's account
 * document. Most methods build the updates and return the store's task directly, so a refusal or a
 * missing document reaches whoever awaits it. Reordering first runs `mergeEntityIdsOrder`, which
 * settles the new list without touching the store.
 */
#include "app/services/account_writer/account_writer.h"

#include <algorithm>

#include "packages/core/insertion_ordered.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kAccounts = "accounts";

bool containsId(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

QCoro::Task<> AccountWriter::addEntityId(std::string entityId, std::string uid) {
  return m_documents.update(kAccounts, uid,
                            {FieldUpdate::arrayUnion({"entityIds"}, Json::array({entityId}))});
}

QCoro::Task<> AccountWriter::removeEntityId(std::string entityId, std::string uid) {
  // The path is a list of segments, so an id such as "b.c" names one slot and not a field "c"
  // inside "b".
  return m_documents.update(kAccounts, uid,
                            {FieldUpdate::arrayRemove({"entityIds"}, Json::array({entityId})),
                             FieldUpdate::remove({"tags", entityId})});
}

QCoro::Task<> AccountWriter::setEntityIdsOrder(std::vector<std::string> current,
                                               std::vector<std::string> wanted, std::string uid) {
  // This replaces the whole list, unlike the union and the removal, so what is written depends on
  // the `current` the caller passes.
  return m_documents.update(
      kAccounts, uid, {FieldUpdate::set({"entityIds"}, mergeEntityIdsOrder(current, wanted))});
}

QCoro::Task<> AccountWriter::setTagsForEntity(std::string entityId, std::vector<std::string> tags,
                                              std::string uid) {
  // Repeats sent to the server would come back with the next snapshot.
  const std::vector<std::string> unique = uniqueTexts(tags);
  return m_documents.update(kAccounts, uid,
                            {unique.empty() ? FieldUpdate::remove({"tags", entityId})
                                            : FieldUpdate::set({"tags", entityId}, unique)});
}

QCoro::Task<> AccountWriter::deleteTagSlots(std::vector<std::string> entityIds, std::string uid) {
  std::vector<FieldUpdate> updates;
  for (const std::string& id : entityIds) updates.push_back(FieldUpdate::remove({"tags", id}));
  return m_documents.update(kAccounts, uid, std::move(updates));
}

std::vector<std::string> AccountWriter::mergeEntityIdsOrder(
    const std::vector<std::string>& current, const std::vector<std::string>& wanted) {
  std::vector<std::string> merged;
  merged.reserve(current.size());
  for (const std::string& id : wanted) {
    // With current a, b, c and wanted c, x, a, this loop yields c, a: x is not current. The next
    // loop appends b.
    if (containsId(current, id) && !containsId(merged, id)) merged.push_back(id);
  }
  for (const std::string& id : current) {
    if (!containsId(merged, id)) merged.push_back(id);
  }
  return merged;
}

}  // namespace meridale
