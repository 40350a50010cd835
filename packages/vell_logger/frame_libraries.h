#pragma once

#include <array>
#include <string_view>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {

// Library identifiers are source paths from the repository root or shared object names
// (see StackTrace::current), so these prefixes match either form.
inline constexpr std::array<std::string_view, 1> kLoggerLibraryPrefixes = {"packages/vell_logger/"};
// The record library is Qt's logging, inside Qt Core.
inline constexpr std::array<std::string_view, 1> kRecordLibraryPrefixes = {"libQt6Core"};
inline constexpr std::array<std::string_view, 6> kRuntimeLibraryPrefixes = {
    "/usr/include/", "libc.so", "libstdc++", "libgcc_s", "ld-linux", "libboost_stacktrace"};

/// Whether the frame's library starts with one of the prefixes.
template <std::size_t N>
bool isFrameOf(const StackFrame& frame, const std::array<std::string_view, N>& prefixes) {
  for (const auto prefix : prefixes)
    if (frame.library.starts_with(prefix)) return true;
  return false;
}

}  // namespace meridale
