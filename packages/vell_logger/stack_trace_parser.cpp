/*
 * Filters a stack trace and lays out what remains as text columns. Each segment passes through two
 * steps: frames are selected up to the limit, then measured and padded, so widths depend only on
 * the frames that are shown. The frame number is the one value carried from segment to segment.
 */
#include "packages/vell_logger/stack_trace_parser.h"

#include <algorithm>

#include "packages/vell_logger/frame_libraries.h"

namespace meridale {

namespace {

constexpr std::string_view kAnonymous = "<anonymous>";

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string locationOf(const StackFrame& frame) {
  return std::to_string(frame.line) + ":" + std::to_string(frame.column);
}

}  // namespace

std::vector<std::string> StackTraceParser::parse(const StackTrace& trace) const {
  std::vector<std::string> lines;
  int number = 0;
  for (const auto& segment : trace.segments) {
    // Pointers into `trace`, which outlives them; no frame is copied.
    std::vector<const StackFrame*> kept;
    for (const auto& frame : segment) {
      if (isFrameOf(frame, kLoggerLibraryPrefixes) || isFrameOf(frame, kRecordLibraryPrefixes))
        continue;
      // Tested after the filter, so skipped logging frames do not use up the limit.
      if (static_cast<int>(kept.size()) == m_maxFrames) break;
      kept.push_back(&frame);
    }
    // A segment with nothing left adds no line and takes no number.
    if (kept.empty()) continue;

    std::size_t memberWidth = 0, libraryWidth = 0, locationWidth = 0;
    for (const auto* frame : kept) {
      memberWidth = std::max(memberWidth, frame->member.value_or(std::string(kAnonymous)).size());
      libraryWidth = std::max(libraryWidth, frame->library.size());
      locationWidth = std::max(locationWidth, locationOf(*frame).size());
    }
    // Two blanks part the columns: a longest member of 11 characters gives a width of 13.
    memberWidth += 2;
    libraryWidth += 2;
    const std::size_t numberWidth = std::to_string(kept.size()).size();

    for (const auto* frame : kept) {
      lines.push_back("#" + padRight(std::to_string(number++), numberWidth) + " " +
                      padRight(frame->member.value_or(std::string(kAnonymous)), memberWidth) +
                      padRight(frame->library, libraryWidth) +
                      padRight(locationOf(*frame), locationWidth));
    }
  }
  return lines;
}

}  // namespace meridale
