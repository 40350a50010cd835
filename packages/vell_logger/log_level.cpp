/*
 * Translates levels and modes to text, and levels to and from integer record levels. The
 * enum-to-value functions are switches without a default, followed by a return that only a value
 * cast from outside the enum can reach. recordLevel and fromLoggingLevel agree for the six named
 * levels, so a level survives the round trip, while other integers are sorted into ranges.
 */
#include "packages/vell_logger/log_level.h"

namespace meridale {

std::string_view toName(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return "trace";
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      return "error";
    case LogLevel::fatal:
      return "fatal";
  }
  return "trace";
}

std::string_view toName(LogMode mode) {
  switch (mode) {
    case LogMode::enabled:
      return "enabled";
    case LogMode::silent:
      return "silent";
    case LogMode::disabled:
      return "disabled";
  }
  return "enabled";
}

std::string_view levelWord(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return "TRACE";
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warning:
      // Shorter than the "warning" that toName gives, so the two texts are not interchangeable.
      return "WARN";
    case LogLevel::error:
      return "ERROR";
    case LogLevel::fatal:
      return "FATAL";
  }
  return "TRACE";
}

std::string toString(LogLevel level) { return "LogLevel." + std::string(toName(level)); }

std::string toString(LogMode mode) { return "LogMode." + std::string(toName(mode)); }

int recordLevel(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return 300;
    case LogLevel::debug:
      return 500;
    case LogLevel::info:
      return 800;
    case LogLevel::warning:
      return 900;
    case LogLevel::error:
      return 1000;
    case LogLevel::fatal:
      return 1200;
  }
  return 300;
}

LogLevel fromLoggingLevel(int recordLevel) {
  // The tests must stay in ascending order, since the first match wins. Bounds are inclusive: 500
  // gives debug, 501 gives info, and 850 fails the 800 test but passes 900, giving warning.
  if (recordLevel <= 400) return LogLevel::trace;
  if (recordLevel <= 500) return LogLevel::debug;
  if (recordLevel <= 800) return LogLevel::info;
  if (recordLevel <= 900) return LogLevel::warning;
  if (recordLevel <= 1000) return LogLevel::error;
  return LogLevel::fatal;
}

}  // namespace meridale
