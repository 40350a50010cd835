#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packages/vell_logger/log_level.h"
#include "packages/vell_logger/log_time.h"

namespace meridale {

/// Kinds of output sections of a terminal entry.
enum class SectionKind { message, data, context, error, stackTrace, timestamp };

/// "SectionKind." followed by the value's name.
std::string toString(SectionKind kind);

/// One section of an entry and its lines.
struct LogSection {
  SectionKind kind;
  std::vector<std::string> lines;

  bool operator==(const LogSection&) const = default;
};

/// The sections of one entry with its caller, level and time.
struct ExtractionResult {
  std::vector<LogSection> sections;
  std::optional<std::string> className;
  std::optional<std::string> method;
  LogLevel level = LogLevel::info;
  LogTime time;
};

}  // namespace meridale
