#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "packages/vell_logger/log_level.h"

namespace meridale {

/// Options of a scoped logger; compared and hashed by value.
struct LoggerOptions {
  LogMode mode = LogMode::enabled;
  std::optional<LogLevel> minLevel;
  std::string tag;
  bool skipCrashReporting = false;

  bool operator==(const LoggerOptions&) const = default;
  /// Hash combining the four fields in order.
  std::size_t hash() const;
  /// "LoggerOptions(mode: LogMode.enabled, minLevel: null, tag: t, skipCrashReporting: false)".
  std::string toString() const;
  /// typeName + "|m=" + mode + "|l=" + level or "null" + "|t=" + tag + "|s=" + flag.
  std::string cacheKey(std::string_view typeName) const;
};

}  // namespace meridale
