#pragma once

#include <exception>
#include <functional>
#include <string>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// An error that reached the top of an event handler or of a detached task.
struct UnhandledError {
  /// Where it was caught: "MeridaleApplication" (an event handler) or "PlatformDispatcher"
  /// (a detached task); the logger name of its log entry.
  std::string source;
  /// The exception's type name, or "unknown" for one that is no std::exception.
  std::string type;
  /// The exception's what() text.
  std::string message;
  StackTrace stackTrace;
  /// True when the program carries on after it.
  bool handled = true;
};

/// Called for every unhandled error after it was logged; crash reporting sets it once at
/// start-up so it records each such error itself (the log entries skip crash reporting).
using UnhandledErrorObserver = std::function<void(const UnhandledError&)>;

/// Replaces the process-wide observer; an empty one removes it.
void setUnhandledErrorObserver(UnhandledErrorObserver observer);

/// Describes the exception in `failure` (type and text) with the current stack.
UnhandledError describeUnhandledError(std::string source, const std::exception_ptr& failure);

/// Hands `error` to the observer, if there is one; a throwing observer is ignored.
void notifyUnhandledError(const UnhandledError& error);

}  // namespace meridale
