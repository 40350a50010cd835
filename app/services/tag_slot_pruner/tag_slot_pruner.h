#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "packages/core/account.h"

namespace meridale {

class AccountWriter;
class DocumentStore;

/// Removes the account's orphaned tag slots (keys of "tags" not in "entityIds"), but only
/// those whose entity the user no longer shares, as the server says. One run at a time; what
/// it learns lasts as long as the pruner.
class TagSlotPruner {
 public:
  TagSlotPruner(DocumentStore& documents, std::shared_ptr<AccountWriter> writer);

  /// Deletes the orphaned slots whose entity document is gone or no longer lists `uid`, in one
  /// update, and returns their ids; empty when it deleted nothing, failed, or a run was already
  /// in progress. Never fails.
  QCoro::Task<std::vector<std::string>> prune(Account account, std::string uid);

  /// Slots whose deletion failed; this pruner never tries them again.
  const std::set<std::string>& failedSlots() const { return m_failedSlots; }
  /// Slots whose entity still lists the user (or lists nobody); never deleted by this pruner.
  const std::set<std::string>& verifiedSlots() const { return m_verifiedSlots; }
  /// Whether a run is in progress.
  bool pruning() const { return m_pruning; }

 private:
  enum class Verdict { orphaned, verified, unknown };

  QCoro::Task<Verdict> verify(std::string entityId, std::string uid);
  QCoro::Task<std::vector<std::string>> deleteSlots(std::vector<std::string> ids, std::string uid);

  DocumentStore& m_documents;
  std::shared_ptr<AccountWriter> m_writer;
  std::set<std::string> m_failedSlots;
  std::set<std::string> m_verifiedSlots;
  bool m_pruning = false;
};

}  // namespace meridale
