/*
 * Builds one JSON object per log entry and writes it as a single line. The derived printers supply
 * key names, severity values and the place of extra context; the order and conditions of the
 * fields are decided here.
 */
#include "packages/vell_logger/cloud_json_printer_base.h"

#include <algorithm>

#include "packages/vell_logger/content_extractor.h"

namespace meridale {

namespace {
constexpr std::string_view kGenericNames[] = {"dynamic", "Object", "Null"};
}

bool CloudJsonPrinterBase::isGenericLoggerName(std::string_view name) {
  return std::find(std::begin(kGenericNames), std::end(kGenericNames), name) !=
         std::end(kGenericNames);
}

std::vector<std::string> CloudJsonPrinterBase::format(const LogEntry& entry) const {
  return {formatLine(entry)};
}

void CloudJsonPrinterBase::log(const LogEntry& entry) { m_output(formatLine(entry)); }

std::string CloudJsonPrinterBase::formatLine(const LogEntry& entry) const {
  using Json = nlohmann::ordered_json;
  const LogMessage* message = entry.logMessage();

  // A context that is not an object has no keys to merge and is left out.
  Json extra = Json::object();
  if (message && message->context && message->context->is_object()) {
    const auto reserved = reservedKeys();
    for (const auto& [key, value] : message->context->items())
      if (std::find(reserved.begin(), reserved.end(), key) == reserved.end()) extra[key] = value;
  }

  Json line = Json::object();
  // Top-level context goes in first; ordered_json keeps insertion order, so it precedes the
  // printer's own fields.
  if (!nestsContext())
    for (const auto& [key, value] : extra.items()) line[key] = value;
  line[std::string(levelKey())] = levelValue(entry.level);
  line[std::string(timeKey())] = isoDateTime(entry.time, /*utc=*/true);
  if (!isGenericLoggerName(entry.loggerName)) line["logger"] = entry.loggerName;
  const bool severe = entry.level == LogLevel::error || entry.level == LogLevel::fatal;
  // All three conditions must hold; an error without a stack trace leaves the message as it is.
  if (severe && entry.error && entry.stackTrace)
    line["message"] =
        entry.message + "\n" + entry.error->toString() + "\n" + entry.stackTrace->toString();
  else
    line["message"] = entry.message;
  if (message && message->data) line["data"] = *message->data;
  if (entry.error) line["error"] = entry.error->toString();
  if (entry.stackTrace) line["stackTrace"] = entry.stackTrace->toString();
  if (nestsContext() && !extra.empty()) line["customDimensions"] = extra;
  // An indent of -1 keeps the text on one line, and line breaks inside strings are escaped.
  // Invalid UTF-8 is replaced, where the default handler would throw.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace meridale
