#pragma once

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "packages/core/reminder_lead_time.h"
#include "packages/zones/zone.h"

namespace meridale {

/// The state of a reminder; travels in JSON by name.
enum class ReminderStatus { pending, fired, cancelled };

/// The kind of a reminder; travels in JSON by name.
enum class ReminderKind { notification, alarm };

/// The JSON value, the value's name ("pending").
std::string toName(ReminderStatus status);
std::string toName(ReminderKind kind);

/// The text form, "ReminderStatus." / "ReminderKind." followed by the name.
std::string toString(ReminderStatus status);
std::string toString(ReminderKind kind);

/// A request to notify the user at a chosen moment, shown in a person's or a place's zone.
struct Reminder {
  std::string id;
  std::string userId;
  std::optional<std::string> entityId;
  std::string title;
  std::optional<std::string> note;
  std::int64_t targetAtMs = 0;  // ms since the epoch
  std::optional<std::int64_t> leadMinutes;
  std::int64_t fireAtMs = 0;    // ms since the epoch; the services keep it at target minus lead
  std::string displayTimeZone;  // IANA zone name
  ReminderStatus status = ReminderStatus::pending;
  ReminderKind kind = ReminderKind::notification;
  std::optional<nlohmann::ordered_json> recurrence;  // an object, carried unchanged
  bool cloudEnabled = true;
  std::vector<std::string> scheduledLocallyBy;  // push device tokens
  std::int64_t createdAtMs = 0;                 // ms since the epoch

  /// The fields an edit replaces; see `copyWith`.
  struct Changes {
    std::string title;
    std::int64_t targetAtMs = 0;
    std::int64_t fireAtMs = 0;
    std::string displayTimeZone;
    bool cloudEnabled = true;
    std::optional<std::string> note;
    std::optional<std::int64_t> leadMinutes;
    bool clearNote = false;
    bool clearLeadMinutes = false;
  };

  /// Reads the JSON form; throws JsonReadError naming "Reminder" and the first failing key.
  static Reminder fromJson(const nlohmann::ordered_json& json);

  /// All fifteen keys in field order, absent values as null.
  nlohmann::ordered_json toJson() const;

  /// A copy with the five required changes, the note and lead minutes replaced when given (and
  /// cleared by their flags, whatever was given), and every other field kept.
  Reminder copyWith(const Changes& changes) const;

  /// `targetAtMs` and `fireAtMs` as UTC date-times.
  QDateTime targetAt() const;
  QDateTime fireAt() const;

  /// The lead time of `leadMinutes` (`exact` when it matches none).
  ReminderLeadTime leadTime() const;

  /// The zone named `displayTimeZone`, or UTC when this thread's zone database lacks it.
  ZonePtr displayLocation() const;

  /// Whether the reminder is pending and fires strictly after `nowMs` (ms since the epoch).
  bool isUpcoming(std::int64_t nowMs) const;
  /// The same against the current time.
  bool isUpcoming() const;

  /// Whether the device with this push token has scheduled the reminder locally.
  bool isScheduledLocallyBy(const std::string& deviceToken) const;

  friend bool operator==(const Reminder& a, const Reminder& b);
  std::size_t hash() const;
};

}  // namespace meridale
