#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// Severity of a report or breadcrumb, written by name ("debug" … "fatal").
enum class CrashLevel { debug, info, warning, error, fatal };

/// The level's name as reports write it.
const char* crashLevelName(CrashLevel level);

/// A trail entry kept for the next reports.
struct Breadcrumb {
  std::string message;
  std::string category;
  CrashLevel level = CrashLevel::info;
  /// When it happened, ms since the epoch (UTC).
  qint64 timestampMs = 0;
  /// Extra values (a navigation's "from" and "to"); none when empty.
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

/// The exception a report is about.
struct CapturedException {
  /// Type name ("std::runtime_error"), or the logger's error kind.
  std::string type;
  /// Its text form.
  std::string value;
  std::optional<StackTrace> stackTrace = std::nullopt;
  /// False when the program did not catch it (a crash); true otherwise.
  bool handled = true;
  /// What caught it: "vell_logger", "event_handler", "detached_task", "terminate".
  std::string mechanism = "generic";
};

/// Settings of one report only; the shared scope (user, trail) is not changed by them.
struct CaptureScope {
  /// None keeps the service's default level, error.
  std::optional<CrashLevel> level = std::nullopt;
  /// Named context objects ("vell_logger": {"reason": …}).
  nlohmann::ordered_json contexts = nlohmann::ordered_json::object();
};

/// Who the reports are about: only an opaque identifier, never an address or a name.
struct CrashUser {
  std::string id;

  bool operator==(const CrashUser&) const = default;
};

}  // namespace meridale
