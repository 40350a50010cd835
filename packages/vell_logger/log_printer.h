#pragma once

#include "packages/vell_logger/log_entry.h"

namespace meridale {

/// Writes entries out. `log` may throw; the logger catches it.
class LogPrinter {
 public:
  virtual ~LogPrinter() = default;
  virtual void log(const LogEntry& entry) = 0;
};

}  // namespace meridale
