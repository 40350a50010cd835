#pragma once

#include <string>
#include <string_view>

namespace meridale {

/// Severity of a log entry; values compare by position (`trace` lowest).
enum class LogLevel { trace, debug, info, warning, error, fatal };

/// How the logger treats entries: print and report, report only, or nothing.
enum class LogMode { enabled, silent, disabled };

/// The value's name, e.g. "warning".
std::string_view toName(LogLevel level);
/// The value's name, e.g. "silent".
std::string_view toName(LogMode mode);
/// The upper-case word of the level, e.g. "WARN": the timestamp's and AWS's JSON "level".
std::string_view levelWord(LogLevel level);
/// "LogLevel." followed by the name.
std::string toString(LogLevel level);
/// "LogMode." followed by the name.
std::string toString(LogMode mode);

/// The integer record level of the level (trace 300 … fatal 1200).
int recordLevel(LogLevel level);

/// The level for any record level value: ≤400 trace, ≤500 debug, ≤800 info, ≤900 warning,
/// ≤1000 error, above that fatal.
LogLevel fromLoggingLevel(int recordLevel);

}  // namespace meridale
