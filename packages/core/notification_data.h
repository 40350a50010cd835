#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/core/notification_action.h"
#include "packages/core/reminder.h"
#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// A push payload from the application server, told apart by its "type".
class NotificationData : public SerializableMixin {
 public:
  using Json = nlohmann::ordered_json;

  /// Reads the kind named by "type" ("widget-update", "reminder", "reminder-cancel", compared
  /// exactly); any other text gives an ArbitraryNotificationData holding this very object.
  /// Throws std::invalid_argument when "type" is missing or not a text, and the kind's
  /// JsonReadError when its keys fail.
  static std::unique_ptr<NotificationData> fromJson(std::shared_ptr<Json> json);
  /// The same for a payload that nobody else holds.
  static std::unique_ptr<NotificationData> fromJson(const Json& json);

  /// The text that tells the kinds apart.
  const std::string& type() const { return m_type; }
  /// The user the payload is addressed to, if it names one.
  const std::optional<std::string>& userId() const { return m_userId; }

  /// Same class and equal fields of the kind's equality list.
  friend bool operator==(const NotificationData& a, const NotificationData& b) {
    return a.equals(b);
  }

 protected:
  NotificationData(std::string type, std::optional<std::string> userId)
      : m_type(std::move(type)), m_userId(std::move(userId)) {}

  virtual bool equals(const NotificationData& other) const = 0;

 private:
  std::string m_type;
  std::optional<std::string> m_userId;
};

/// A reminder to show now, with the reminder itself when the server sent it.
class ReminderNotificationData final : public NotificationData {
 public:
  static constexpr const char* kType = "reminder";

  ReminderNotificationData(std::string reminderId, std::string title,
                           std::optional<std::string> body, std::optional<Reminder> reminder,
                           bool alerting, std::optional<std::string> userId);

  /// Throws JsonReadError naming "ReminderNotificationData", or the nested reminder's own.
  static ReminderNotificationData fromJson(const Json& json);

  const std::string& reminderId() const { return m_reminderId; }
  const std::string& title() const { return m_title; }
  const std::optional<std::string>& body() const { return m_body; }
  const std::optional<Reminder>& reminder() const { return m_reminder; }
  bool alerting() const { return m_alerting; }

  /// "type", "userId", "reminderId", "title", "body", "reminder", "alerting".
  Json toJson() const override;

 protected:
  bool equals(const NotificationData& other) const override;

 private:
  std::string m_reminderId;
  std::string m_title;
  std::optional<std::string> m_body;
  std::optional<Reminder> m_reminder;
  bool m_alerting;
};

/// A reminder cancelled on another device.
class ReminderCancelNotificationData final : public NotificationData {
 public:
  static constexpr const char* kType = "reminder-cancel";

  ReminderCancelNotificationData(std::string reminderId, std::optional<std::string> userId);

  /// Throws JsonReadError naming "ReminderCancelNotificationData".
  static ReminderCancelNotificationData fromJson(const Json& json);

  const std::string& reminderId() const { return m_reminderId; }

  /// "type", "userId", "reminderId".
  Json toJson() const override;

 protected:
  bool equals(const NotificationData& other) const override;

 private:
  std::string m_reminderId;
};

/// Asks the device to refresh its widgets.
class WidgetUpdateNotificationData final : public NotificationData {
 public:
  static constexpr const char* kType = "widget-update";

  /// Throws std::invalid_argument when `action` is null.
  WidgetUpdateNotificationData(std::shared_ptr<const NotificationAction> action,
                               std::optional<std::string> userId);

  /// Throws JsonReadError naming "WidgetUpdateNotificationData" (an unknown action fails at
  /// "action"), or the nested action's own.
  static WidgetUpdateNotificationData fromJson(const Json& json);

  const NotificationAction& action() const { return *m_action; }

  /// "type", "userId", "action".
  Json toJson() const override;

 protected:
  bool equals(const NotificationData& other) const override;

 private:
  std::shared_ptr<const NotificationAction> m_action;
};

/// Any other payload, kept as the object it was read from.
class ArbitraryNotificationData final : public NotificationData {
 public:
  static constexpr const char* kDefaultType = "arbitrary";

  /// Holds `data` itself. Its "type" (default "arbitrary") and "userId" must be texts when
  /// present, else std::invalid_argument.
  explicit ArbitraryNotificationData(std::shared_ptr<Json> data);

  /// The held object, shared with whoever gave it.
  const std::shared_ptr<Json>& data() const { return m_data; }

  /// The value under the key, or null.
  Json operator[](const std::string& key) const;
  /// Sets the value under the key in the held object.
  void set(const std::string& key, Json value);

  /// The held object as it is now.
  Json toJson() const override { return *m_data; }

 protected:
  /// Type and user only; the held object takes no part.
  bool equals(const NotificationData& other) const override;

 private:
  std::shared_ptr<Json> m_data;
};

/// Whether a payload addressed to `payloadUserId` is for the signed-in user; false when nobody
/// is signed in.
bool isPushForCurrentUser(const std::optional<std::string>& currentUserId,
                          const std::string& payloadUserId);

}  // namespace meridale
