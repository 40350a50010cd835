/*
 * Turns a log entry into an ordered list of sections, each a kind with its lines of text, and
 * fills in the caller's names where they can be found.
 */
#include "packages/vell_logger/content_extractor.h"

namespace meridale {

namespace {

// An empty text gives one empty line, and "a\n" gives "a" and an empty line, so the result is
// never empty.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string textOf(const nlohmann::ordered_json& value) {
  // dump() would put quotes around a string and escape its contents.
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> ContentExtractor::formatData(const nlohmann::ordered_json& value) {
  // Lists take this way too, so a long array stays on one line.
  if (!value.is_object()) return {textOf(value)};
  try {
    return splitLines(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } catch (...) {
    return {textOf(value)};
  }
}

ExtractionResult ContentExtractor::extract(const LogEntry& entry) const {
  ExtractionResult result;
  result.level = entry.level;
  result.time = entry.time;
  result.sections.push_back({SectionKind::message, splitLines(entry.message)});
  if (const LogMessage* message = entry.logMessage()) {
    // Null data that is present still gets a section, with the line "null". A null context does
    // not, because empty() is true for null.
    if (message->data) result.sections.push_back({SectionKind::data, formatData(*message->data)});
    if (message->context && !message->context->empty())
      result.sections.push_back({SectionKind::context, formatData(*message->context)});
    // An explicit method wins and leaves the class name unset; the caller's trace is searched only
    // without one.
    if (message->method) {
      result.method = message->method;
    } else if (message->callerStackTrace) {
      if (auto caller = m_caller.extract(*message->callerStackTrace)) {
        result.className = std::move(caller->first);
        result.method = std::move(caller->second);
      }
    }
  }
  // The error text stays one element even if it contains line breaks, unlike the message.
  if (entry.error) result.sections.push_back({SectionKind::error, {entry.error->toString()}});
  if (entry.stackTrace) {
    auto lines = m_parser.parse(*entry.stackTrace);
    // A trace without any lines left after parsing adds no section.
    if (!lines.empty()) result.sections.push_back({SectionKind::stackTrace, std::move(lines)});
  }
  return result;
}

std::string toString(SectionKind kind) {
  switch (kind) {
    case SectionKind::message:
      return "SectionKind.message";
    case SectionKind::data:
      return "SectionKind.data";
    case SectionKind::context:
      return "SectionKind.context";
    case SectionKind::error:
      return "SectionKind.error";
    case SectionKind::stackTrace:
      return "SectionKind.stackTrace";
    case SectionKind::timestamp:
      return "SectionKind.timestamp";
  }
  return {};
}

}  // namespace meridale
