#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "packages/core/notification_data.h"
#include "platform/messaging/messaging_service.h"

namespace meridale {

/// Who reads a payload: each refuses a "data" entry that is no object in its own words.
enum class PushReader { foreground, background };

/// A message whose "data" entry holds neither an object nor JSON text of one.
class PushPayloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The object under the message's data entry "data", or none when the entry is absent. JSON
/// text must decode to an object; anything else throws PushPayloadError ("Invalid
/// notification data format" in the foreground, "Invalid data format" in the background).
std::optional<nlohmann::ordered_json> pushPayloadObject(const RemoteMessage& message,
                                                        PushReader reader);

/// The payload under "data" read with NotificationData::fromJson, or null when the entry is
/// absent. Throws what pushPayloadObject and fromJson throw.
std::unique_ptr<NotificationData> readPushPayload(const RemoteMessage& message, PushReader reader);

/// The user a payload is addressed to: its "userId", for a reminder push else the one of its
/// embedded reminder; none when it names nobody.
std::optional<std::string> addressedUserOf(const NotificationData& data);

/// What a log or console line may show of a payload object: its "type", its "reminderId" and
/// its keys. Titles, notes and tokens stay out.
nlohmann::ordered_json pushSummary(const nlohmann::ordered_json& payload);

}  // namespace meridale
