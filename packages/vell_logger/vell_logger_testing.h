#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packages/vell_logger/log_entry.h"
#include "packages/vell_logger/log_printer.h"

namespace meridale {

/// A hook of the entry pipeline: returns the entry to go on with, or none to drop it.
using EntryHook = std::function<std::optional<LogEntry>(const LogEntry&)>;

/// Test access to this thread's logger state. Not for application code.
struct VellLoggerTesting {
  /// Forgets everything, as in a fresh worker (the Qt handler stays installed).
  static void reset();
  /// Replaces the printer chosen by the first `init`.
  static void setPrinter(std::unique_ptr<LogPrinter> printer);
  static const LogPrinter* printer();
  static bool captureStackTrace();
  /// The two hook lists; `init` empties them.
  static std::vector<EntryHook>& interceptors();
  static std::vector<EntryHook>& sanitizers();
  /// Keys of the record-logger cache, least recently used first.
  static std::vector<std::string> loggerCacheKeys();
  /// How often this thread subscribed to Qt's record stream.
  static int bridgeSubscriptions();
};

}  // namespace meridale
