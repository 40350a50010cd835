#pragma once

#include <QCoro/QCoroTask>
#include <string>
#include <vector>

namespace meridale {

class DocumentStore;

/// Writes single fields of the document "accounts"/uid, always by an update, so a field
/// another device changed meanwhile is never overwritten as a whole.
class AccountWriter {
 public:
  explicit AccountWriter(DocumentStore& documents) : m_documents(documents) {}

  /// Adds one identifier to "entityIds" by array union.
  QCoro::Task<> addEntityId(std::string entityId, std::string uid);
  /// Removes the identifier from "entityIds" and deletes its tag slot, in one update.
  QCoro::Task<> removeEntityId(std::string entityId, std::string uid);
  /// Sets "entityIds" to `mergeEntityIdsOrder(current, wanted)`.
  QCoro::Task<> setEntityIdsOrder(std::vector<std::string> current, std::vector<std::string> wanted,
                                  std::string uid);
  /// Sets the entity's tag slot to `tags` without repeats; an empty list deletes the slot.
  QCoro::Task<> setTagsForEntity(std::string entityId, std::vector<std::string> tags,
                                 std::string uid);
  /// Deletes the tag slot of every given identifier, in one update.
  QCoro::Task<> deleteTagSlots(std::vector<std::string> entityIds, std::string uid);

  /// The wanted identifiers that are current, in the wanted order (first occurrence kept),
  /// then the current ones not wanted, in their current order.
  static std::vector<std::string> mergeEntityIdsOrder(const std::vector<std::string>& current,
                                                      const std::vector<std::string>& wanted);

 private:
  DocumentStore& m_documents;
};

}  // namespace meridale
