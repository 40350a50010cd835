#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "packages/vell_logger/log_error.h"
#include "packages/vell_logger/log_level.h"
#include "packages/vell_logger/log_message.h"
#include "packages/vell_logger/log_time.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// What an entry carries: a `LogMessage` for the logger's own calls, a record's attached value
/// for entries bridged from elsewhere, or nothing.
using LogObject = std::variant<std::monostate, LogMessage, nlohmann::ordered_json>;

/// One event as the pipeline and the printers see it.
struct LogEntry {
  LogLevel level = LogLevel::info;
  std::string message;
  LogObject object;
  std::string loggerName;
  LogTime time;
  std::optional<LogError> error;
  std::optional<StackTrace> stackTrace;
  std::optional<std::string> scopeTag;

  /// The object when it is a `LogMessage`, else null.
  const LogMessage* logMessage() const { return std::get_if<LogMessage>(&object); }

  /// A copy with only `object` replaced.
  LogEntry copyWith(LogObject newObject) const {
    LogEntry copy = *this;
    copy.object = std::move(newObject);
    return copy;
  }
};

}  // namespace meridale
