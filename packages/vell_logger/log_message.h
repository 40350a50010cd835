#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/vell_logger/log_time.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// The structured payload of one logging call.
struct LogMessage {
  std::string message;
  /// Any value; in practice an object.
  std::optional<nlohmann::ordered_json> data;
  /// The name of the call's logger-name type.
  std::string type;
  std::optional<std::string> method;
  std::optional<StackTrace> callerStackTrace;
  /// An object of context members; scoped loggers pass theirs here.
  std::optional<nlohmann::ordered_json> context;
  LogTime time;
  std::optional<std::string> scopeTag;
  bool reportToCrashReporting = false;

  /// A copy with only `message` replaced.
  LogMessage copyWith(std::string newMessage) const {
    LogMessage copy = *this;
    copy.message = std::move(newMessage);
    return copy;
  }
};

}  // namespace meridale
