#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridale {

/// One frame of a stack trace. `library` is the source file relative to the repository root
/// (or its absolute path outside it), else the shared object's file name.
struct StackFrame {
  std::string library;
  /// "Class.method", "Class.method.{lambda#1}" or "function"; none when unknown.
  std::optional<std::string> member;
  int line = 0;
  int column = 0;

  bool operator==(const StackFrame&) const = default;
};

/// Frames of one synchronous part of a call chain, innermost first.
using StackSegment = std::vector<StackFrame>;

/// A stack trace: its segments, most recent first. A captured trace has one segment.
struct StackTrace {
  std::vector<StackSegment> segments;

  /// True when no segment holds a frame.
  bool empty() const;

  /// One line per frame, "#0 Class.method (library:12:0)", numbered across segments, with
  /// "<asynchronous suspension>" between segments.
  std::string toString() const;

  /// The current stack of the calling thread, resolved to names and lines where debug
  /// information allows; an empty trace when capture fails.
  static StackTrace current();

  bool operator==(const StackTrace&) const = default;
};

/// The member name of a demangled C++ symbol: namespaces "meridale::" and anonymous ones,
/// template and parameter lists and qualifiers removed, "::" written as ".".
/// "meridale::AppManager::start(int) const" gives "AppManager.start".
std::string memberNameFromSymbol(std::string_view symbol);

}  // namespace meridale
