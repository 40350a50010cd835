/*
 * Takes the JSON payload out of a message and answers questions about it. pushPayloadObject
 * accepts an object or its text, and readPushPayload builds the typed notification from the
 * result. addressedUserOf works on that typed form, while pushSummary works on the raw object.
 */
#include "app/services/push/push_payload.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

const char* refusalOf(PushReader reader) {
  return reader == PushReader::foreground ? "Invalid notification data format"
                                          : "Invalid data format";
}

}  // namespace

std::optional<ordered_json> pushPayloadObject(const RemoteMessage& message, PushReader reader) {
  const auto entry = message.data.find("data");
  if (entry == message.data.end()) return std::nullopt;
  if (entry->is_object()) return *entry;
  if (entry->is_string()) {
    // Not the parser's own message: it quotes the text it stopped at, which may be a title.
    ordered_json decoded = ordered_json::parse(entry->get<std::string>(), nullptr, false);
    // With exceptions off, broken text gives a discarded value. Text such as "7" parses but is no
    // object, so both end in the throw below.
    if (!decoded.is_discarded() && decoded.is_object()) return decoded;
  }
  throw PushPayloadError(refusalOf(reader));
}

std::unique_ptr<NotificationData> readPushPayload(const RemoteMessage& message, PushReader reader) {
  std::optional<ordered_json> payload = pushPayloadObject(message, reader);
  if (!payload) return nullptr;
  return NotificationData::fromJson(std::make_shared<ordered_json>(std::move(*payload)));
}

std::optional<std::string> addressedUserOf(const NotificationData& data) {
  // The top-level "userId" takes precedence, even if the embedded reminder names someone else.
  if (data.userId()) return data.userId();
  if (const auto* reminder = dynamic_cast<const ReminderNotificationData*>(&data)) {
    // An empty userId in the reminder counts as naming nobody.
    if (reminder->reminder() && !reminder->reminder()->userId.empty())
      return reminder->reminder()->userId;
  }
  return std::nullopt;
}

ordered_json pushSummary(const ordered_json& payload) {
  ordered_json summary = ordered_json::object();
  if (!payload.is_object()) return summary;
  summary["type"] = payload.value("type", ordered_json());
  const auto id = payload.find("reminderId");
  // A reminderId that is not a string is left out, though its key still appears under "keys".
  if (id != payload.end() && id->is_string()) summary["reminderId"] = *id;
  ordered_json keys = ordered_json::array();
  for (const auto& [key, value] : payload.items()) keys.push_back(key);
  summary["keys"] = std::move(keys);
  return summary;
}

}  // namespace meridale
