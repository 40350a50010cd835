/*
 * Turns push payloads into typed notification data and back. NotificationData::fromJson reads
 * "type" and lets the widget update, reminder or reminder cancel kind pick out its own keys; other
 * type texts give an ArbitraryNotificationData that keeps the whole object. That kind holds the
 * shared Json itself, so a change made through set is seen by other holders of the pointer. The
 * equals methods match classes first and compare fields after.
 */
#include "packages/core/notification_data.h"

#include <stdexcept>

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kTypeNotText = "a push payload's \"type\" must be a text";
constexpr const char* kUserIdNotText = "a push payload's \"userId\" must be a text";
constexpr const char* kNoAction = "a widget update needs an action";

// The text under the key, or none when missing or null; std::invalid_argument otherwise.
std::optional<std::string> optionalTextOf(const Json& json, const char* key, const char* error) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  // An empty text passes as a text; only a missing key or null counts as none.
  if (!it->is_string()) throw std::invalid_argument(error);
  return it->get<std::string>();
}

// Guards the dereference: a null pointer or a non-object fails with the same error as a bad
// "type". The returned reference lives only as long as the shared object.
const Json& payloadObject(const std::shared_ptr<Json>& data) {
  if (!data || !data->is_object()) throw std::invalid_argument(kTypeNotText);
  return *data;
}

// Gives null when the classes differ, so the pointer is cast only after they match and callers
// must test it before use.
template <class Kind>
const Kind* sameKind(const NotificationData& self, const NotificationData& other) {
  if (!sameRecordClass(self, other)) return nullptr;
  return static_cast<const Kind*>(&other);
}

}  // namespace

std::unique_ptr<NotificationData> NotificationData::fromJson(std::shared_ptr<Json> json) {
  const std::optional<std::string> type = optionalTextOf(payloadObject(json), "type", kTypeNotText);
  // A missing or null type is an error on this path, whereas the ArbitraryNotificationData
  // constructor, called directly, falls back to kDefaultType.
  if (!type) throw std::invalid_argument(kTypeNotText);
  if (*type == WidgetUpdateNotificationData::kType) {
    return std::make_unique<WidgetUpdateNotificationData>(
        WidgetUpdateNotificationData::fromJson(*json));
  }
  if (*type == ReminderNotificationData::kType) {
    return std::make_unique<ReminderNotificationData>(ReminderNotificationData::fromJson(*json));
  }
  if (*type == ReminderCancelNotificationData::kType) {
    return std::make_unique<ReminderCancelNotificationData>(
        ReminderCancelNotificationData::fromJson(*json));
  }
  // Hands over the pointer, not a copy, so a caller who kept it shares the object with the result.
  // The move is last because the branches above still read through `json`.
  return std::make_unique<ArbitraryNotificationData>(std::move(json));
}

std::unique_ptr<NotificationData> NotificationData::fromJson(const Json& json) {
  // Copies the object first, so a later set on the result leaves the caller's json as it was.
  return fromJson(std::make_shared<Json>(json));
}

ReminderNotificationData::ReminderNotificationData(std::string reminderId, std::string title,
                                                   std::optional<std::string> body,
                                                   std::optional<Reminder> reminder, bool alerting,
                                                   std::optional<std::string> userId)
    : NotificationData(kType, std::move(userId)),
      m_reminderId(std::move(reminderId)),
      m_title(std::move(title)),
      m_body(std::move(body)),
      m_reminder(std::move(reminder)),
      m_alerting(alerting) {}

ReminderNotificationData ReminderNotificationData::fromJson(const Json& json) {
  const JsonReader r("ReminderNotificationData", json);
  std::string reminderId = r.text("reminderId");
  std::string title = r.text("title");
  std::optional<std::string> body = r.optionalText("body");
  // A payload that does not mention "alerting" counts as not alerting.
  const bool alerting = r.optionalBoolean("alerting").value_or(false);
  std::optional<Reminder> reminder;
  // The nested object is read only when the key has a value; otherwise the reminder stays empty.
  if (r.value("reminder")) {
    reminder = r.object("reminder", [](const Json& v) { return Reminder::fromJson(v); });
  }
  std::optional<std::string> userId = r.optionalText("userId");
  return ReminderNotificationData(std::move(reminderId), std::move(title), std::move(body),
                                  std::move(reminder), alerting, std::move(userId));
}

Json ReminderNotificationData::toJson() const {
  // The same seven keys are written each time; an absent reminder appears as JSON null instead of
  // being left out.
  return {
      {"type", type()},
      {"userId", jsonOrNull(userId())},
      {"reminderId", m_reminderId},
      {"title", m_title},
      {"body", jsonOrNull(m_body)},
      {"reminder", m_reminder ? m_reminder->toJson() : Json()},
      {"alerting", m_alerting},
  };
}

bool ReminderNotificationData::equals(const NotificationData& other) const {
  const auto* o = sameKind<ReminderNotificationData>(*this, other);
  // `o` is tested first, so a different class gives false before any field is touched.
  return o && type() == o->type() && userId() == o->userId() && m_reminderId == o->m_reminderId &&
         m_title == o->m_title && m_body == o->m_body && m_alerting == o->m_alerting &&
         m_reminder == o->m_reminder;
}

ReminderCancelNotificationData::ReminderCancelNotificationData(std::string reminderId,
                                                               std::optional<std::string> userId)
    : NotificationData(kType, std::move(userId)), m_reminderId(std::move(reminderId)) {}

// Keeps the reminder's id and the user id; other keys of the payload are not carried over, so
// toJson does not return them.
ReminderCancelNotificationData ReminderCancelNotificationData::fromJson(const Json& json) {
  const JsonReader r("ReminderCancelNotificationData", json);
  std::string reminderId = r.text("reminderId");
  std::optional<std::string> userId = r.optionalText("userId");
  return ReminderCancelNotificationData(std::move(reminderId), std::move(userId));
}

Json ReminderCancelNotificationData::toJson() const {
  return {{"type", type()}, {"userId", jsonOrNull(userId())}, {"reminderId", m_reminderId}};
}

bool ReminderCancelNotificationData::equals(const NotificationData& other) const {
  const auto* o = sameKind<ReminderCancelNotificationData>(*this, other);
  return o && type() == o->type() && userId() == o->userId() && m_reminderId == o->m_reminderId;
}

WidgetUpdateNotificationData::WidgetUpdateNotificationData(
    std::shared_ptr<const NotificationAction> action, std::optional<std::string> userId)
    : NotificationData(kType, std::move(userId)), m_action(std::move(action)) {
  // Sets the invariant that m_action is not null, which toJson and equals rely on when they
  // dereference it. The member is tested, not the parameter, which has been moved from.
  if (!m_action) throw std::invalid_argument(kNoAction);
}

WidgetUpdateNotificationData WidgetUpdateNotificationData::fromJson(const Json& json) {
  const JsonReader r("WidgetUpdateNotificationData", json);
  // "action" occurs at two levels: here it is the nested object, and inside that object it is the
  // text, such as "update-entity", by which NotificationAction::fromJson picks the kind.
  std::shared_ptr<const NotificationAction> action =
      r.object("action", [](const Json& v) { return NotificationAction::fromJson(v); });
  std::optional<std::string> userId = r.optionalText("userId");
  return WidgetUpdateNotificationData(std::move(action), std::move(userId));
}

Json WidgetUpdateNotificationData::toJson() const {
  return {{"type", type()}, {"userId", jsonOrNull(userId())}, {"action", m_action->toJson()}};
}

bool WidgetUpdateNotificationData::equals(const NotificationData& other) const {
  const auto* o = sameKind<WidgetUpdateNotificationData>(*this, other);
  // Compares the actions themselves, not the pointers, so two separately read payloads can be
  // equal.
  return o && type() == o->type() && userId() == o->userId() && *m_action == *o->m_action;
}

// The base is initialised before m_data, so both texts are read while `data` still owns the
// object, and the move comes last. A null pointer, a non-object or a wrongly typed "type" or
// "userId" throws before the object exists.
ArbitraryNotificationData::ArbitraryNotificationData(std::shared_ptr<Json> data)
    : NotificationData(
          optionalTextOf(payloadObject(data), "type", kTypeNotText).value_or(kDefaultType),
          optionalTextOf(payloadObject(data), "userId", kUserIdNotText)),
      m_data(std::move(data)) {}

Json ArbitraryNotificationData::operator[](const std::string& key) const {
  // Uses find so that reading does not add the key. The result is a copy, and a missing key looks
  // the same as one that holds null.
  const auto it = m_data->find(key);
  return it == m_data->end() ? Json() : *it;
}

// Adds the key or replaces its value. The base received its type and userId as separate texts at
// construction, so writing those keys here changes only the JSON.
void ArbitraryNotificationData::set(const std::string& key, Json value) {
  (*m_data)[key] = std::move(value);
}

bool ArbitraryNotificationData::equals(const NotificationData& other) const {
  const auto* o = sameKind<ArbitraryNotificationData>(*this, other);
  // The other payload keys take no part in the comparison.
  return o && type() == o->type() && userId() == o->userId();
}

bool isPushForCurrentUser(const std::optional<std::string>& currentUserId,
                          const std::string& payloadUserId) {
  // Without a current user the answer is false, even for an empty payload id; otherwise the ids
  // must match exactly.
  return currentUserId && *currentUserId == payloadUserId;
}

}  // namespace meridale
