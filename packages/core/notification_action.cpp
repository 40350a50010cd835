/*
 * Reads, writes and compares the actions a push can carry. The base fromJson picks the kind by
 * "action" and passes it the whole object, from which UpdateEntityAction reads its entity.
 */
#include "packages/core/notification_action.h"

#include <stdexcept>

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {

constexpr const char* kActionNotText = "the notification action's \"action\" must be a text";

}  // namespace

std::shared_ptr<const NotificationAction> NotificationAction::fromJson(
    const nlohmann::ordered_json& json) {
  // Anything but an object takes end(), so an array or a bare text is reported like a missing
  // "action".
  const auto it = json.is_object() ? json.find("action") : json.end();
  if (it == json.end() || !it->is_string()) throw std::invalid_argument(kActionNotText);
  const auto& action = it->get_ref<const std::string&>();
  if (action == UpdateEntityAction::kAction) {
    return std::make_shared<UpdateEntityAction>(UpdateEntityAction::fromJson(json));
  }
  throw std::runtime_error(kUnknownAction + action);
}

UpdateEntityAction UpdateEntityAction::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("UpdateEntityAction", json);
  return UpdateEntityAction(r.object("entity", [](const auto& v) { return Entity::fromJson(v); }));
}

nlohmann::ordered_json UpdateEntityAction::toJson() const {
  return {{"action", kAction}, {"entity", m_entity.toJson()}};
}

bool UpdateEntityAction::equals(const NotificationAction& other) const {
  // The check must precede the cast, because the base operator== calls equals directly without
  // comparing classes.
  if (!sameRecordClass<NotificationAction>(*this, other)) return false;
  return m_entity == static_cast<const UpdateEntityAction&>(other).m_entity;
}

}  // namespace meridale
