/*
 * Counts marks per key, so a caller holding an older mark learns that a newer one exists.
 */
#include "app/services/write_ledger/local_write_ledger.h"

namespace meridale {

int LocalWriteLedger::mark(const std::string& key) { return ++m_counts[key]; }

bool LocalWriteLedger::isLatest(const std::string& key, int mark) const {
  const auto found = m_counts.find(key);
  return found != m_counts.end() && found->second == mark;
}

}  // namespace meridale
