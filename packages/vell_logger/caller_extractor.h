#pragma once

#include <optional>
#include <string>
#include <utility>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// Finds the calling class and method: the first frame outside the logging code, the record
/// library and the runtime whose member has a class and a method.
class CallerExtractor {
 public:
  /// (className, method), or none when no frame qualifies or anything fails.
  std::optional<std::pair<std::string, std::string>> extract(const StackTrace& trace) const;
};

}  // namespace meridale
