/*
 * Prints a framed summary of a received message to the given stream, with the payload cut down by
 * pushSummary before any of it is written.
 */
#include "app/services/push/remote_message_print.h"

#include <string>

#include "app/services/push/push_payload.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

// The entries' keys, and of the payload under "data" what pushSummary allows.
ordered_json printableData(const RemoteMessage& message) {
  ordered_json shown = ordered_json::object();
  ordered_json keys = ordered_json::array();
  for (const auto& [key, value] : message.data.items()) keys.push_back(key);
  shown["keys"] = std::move(keys);
  try {
    // An absent entry leaves "data" out. The reader chosen only affects the exception's wording,
    // which is dropped below.
    if (std::optional<ordered_json> payload = pushPayloadObject(message, PushReader::foreground))
      shown["data"] = pushSummary(*payload);
  } catch (const PushPayloadError&) {
    // A refused payload must not stop the print, so a fixed word stands in for it.
    shown["data"] = "unreadable";
  }
  return shown;
}

}  // namespace

void printToConsole(const RemoteMessage& message, std::string_view handlerName, std::ostream& out) {
  const std::string rule(80, '-');
  out << rule << '\n'
      << "Received FCM notification in " << handlerName << ":\n"
      << rule << '\n'
      << "Title: null\n"
      << "Body: null\n"
      << "Image: null\n"
      << "Data: " << printableData(message).dump() << '\n'
      << rule << std::endl;
}

}  // namespace meridale
