#pragma once

#include <string>
#include <vector>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// Turns a stack trace into aligned frame lines without the logging code's own frames.
class StackTraceParser {
 public:
  explicit StackTraceParser(int maxFramesPerSegment = 10) : m_maxFrames(maxFramesPerSegment) {}

  /// One line per kept frame: "#n member library line:column", columns padded per segment.
  std::vector<std::string> parse(const StackTrace& trace) const;

 private:
  int m_maxFrames;
};

}  // namespace meridale
