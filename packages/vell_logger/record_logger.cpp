/*
 * Maps integer record levels onto Qt's four category checks, so 1000 and 1200 share the critical
 * switch, and 300 and 500 the debug one.
 */
#include "packages/vell_logger/record_logger.h"

namespace meridale {

RecordLogger::RecordLogger(std::string name)
    : m_name(std::move(name)), m_category(std::make_unique<QLoggingCategory>(m_name.c_str())) {}

bool RecordLogger::accepts(int recordLevel) const {
  if (recordLevel > 900) return m_category->isCriticalEnabled();
  if (recordLevel > 800) return m_category->isWarningEnabled();
  if (recordLevel > 500) return m_category->isInfoEnabled();
  return m_category->isDebugEnabled();
}

}  // namespace meridale
