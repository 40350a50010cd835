#pragma once

#include <functional>
#include <string>

#include "packages/vell_logger/log_time.h"

namespace meridale {

/// What a terminal printer draws; set by decorators while the printer is built.
struct LogStyle {
  bool box = false;
  bool emoji = false;
  bool ansiColors = false;
  bool timestamp = false;
  bool prefix = true;
  /// Width of the box borders, in characters.
  int lineLength = 120;
  /// Text of an entry's time; the ISO text form when unset.
  std::function<std::string(LogTime)> timestampFormat;
};

}  // namespace meridale
