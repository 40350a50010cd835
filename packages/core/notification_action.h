#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "packages/core/entity.h"
#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// What a widget-update push asks the device to do, told apart by "action".
class NotificationAction : public SerializableMixin {
 public:
  static constexpr const char* kUnknownAction = "Unknown notification action: ";

  /// Reads the kind named by "action". Throws std::invalid_argument when "action" is not a text,
  /// std::runtime_error "Unknown notification action: <value>" for an unknown one, and the
  /// kind's JsonReadError when its keys fail.
  static std::shared_ptr<const NotificationAction> fromJson(const nlohmann::ordered_json& json);

  /// The action's name ("update-entity").
  virtual std::string action() const = 0;

  /// Same class and equal fields.
  friend bool operator==(const NotificationAction& a, const NotificationAction& b) {
    return a.equals(b);
  }

 protected:
  virtual bool equals(const NotificationAction& other) const = 0;
};

/// Asks the device to refresh its widgets with a changed entity.
class UpdateEntityAction final : public NotificationAction {
 public:
  static constexpr const char* kAction = "update-entity";

  explicit UpdateEntityAction(Entity entity) : m_entity(std::move(entity)) {}

  /// Reads "entity"; throws JsonReadError naming "UpdateEntityAction", or the entity's own.
  static UpdateEntityAction fromJson(const nlohmann::ordered_json& json);

  const Entity& entity() const { return m_entity; }

  std::string action() const override { return kAction; }
  /// "action", "entity".
  nlohmann::ordered_json toJson() const override;

 protected:
  bool equals(const NotificationAction& other) const override;

 private:
  Entity m_entity;
};

}  // namespace meridale
