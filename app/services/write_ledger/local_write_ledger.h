#pragma once

#include <map>
#include <string>

namespace meridale {

/// Per-key write counter of the account store, in memory only: each local write and each
/// server-confirmed snapshot marks its key, and only the latest mark may revert a refusal.
class LocalWriteLedger {
 public:
  /// Raises the key's count by one and returns it; a key never marked counts 0.
  int mark(const std::string& key);
  /// Whether `mark` is still the key's latest marking.
  bool isLatest(const std::string& key, int mark) const;

 private:
  std::map<std::string, int> m_counts;
};

/// The ledger keys of the account, the user's own entity and one shared entity.
inline constexpr const char* kAccountWriteKey = "account";
inline constexpr const char* kUserWriteKey = "user";
inline std::string entityWriteKey(const std::string& entityId) { return "entity:" + entityId; }

}  // namespace meridale
