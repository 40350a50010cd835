#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "meridale_export.h"

namespace meridale {

/// The standard print: writes the line and a line break to standard output, flushed.
void standardPrint(const std::string& line);

/// Whether the console log is switched on (MERIDALE_LOG=enabled); read at each call.
MERIDALE_EXPORT bool consoleLogSwitchedOn();

/// A developer's line on standard output, printed only while the console log is switched on:
/// a desktop program prints nothing by default.
MERIDALE_EXPORT void debugPrint(std::string_view line);

/// Queries of the standard output; tests substitute their own answers.
class StandardOutputProbe {
 public:
  virtual ~StandardOutputProbe() = default;
  /// Whether standard output is a terminal.
  virtual bool isTerminal() const;
  /// Whether standard output takes ANSI escapes (a POSIX terminal does).
  virtual bool supportsAnsiEscapes() const;
  /// The terminal's number of columns, or none when it cannot be queried.
  virtual std::optional<int> columns() const;
};

}  // namespace meridale
