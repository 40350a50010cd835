/*
 * Walks the frames of a trace in order and splits the first suitable member name into class and
 * method.
 */
#include "packages/vell_logger/caller_extractor.h"

#include "packages/vell_logger/frame_libraries.h"

namespace meridale {

std::optional<std::pair<std::string, std::string>> CallerExtractor::extract(
    const StackTrace& trace) const {
  // Any exception ends in an empty result, so a failed search cannot stop the logging.
  try {
    for (const auto& segment : trace.segments) {
      for (const auto& frame : segment) {
        if (isFrameOf(frame, kLoggerLibraryPrefixes) || isFrameOf(frame, kRecordLibraryPrefixes) ||
            isFrameOf(frame, kRuntimeLibraryPrefixes) || !frame.member)
          continue;
        const std::string& member = *frame.member;
        const auto dot = member.find('.');
        if (dot == std::string::npos) continue;
        // "Cart.add.<fn>" gives "Cart" and "add". Without a second dot, npos as the length takes
        // the rest.
        const auto next = member.find('.', dot + 1);
        std::string method =
            member.substr(dot + 1, next == std::string::npos ? next : next - dot - 1);
        // Turns a method such as "<init>" into "init".
        std::erase_if(method, [](char c) { return c == '<' || c == '>' || c == '(' || c == ')'; });
        return std::pair{member.substr(0, dot), std::move(method)};
      }
    }
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace meridale
