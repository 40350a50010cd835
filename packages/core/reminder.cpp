/*
 * Reads reminders from JSON and writes them back, applies edits to copies, and compares and hashes
 * them. Status and kind go through name tables indexed by the enum value, used for both reading
 * and writing. The recurrence stays raw JSON throughout: equality looks at it without key order,
 * and the hash also brings its numbers into one form. The fire time is taken as given everywhere
 * and is not worked out from the target and the lead.
 */
#include "packages/core/reminder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

// Entry i is the name of the enumerator with value i, so both tables must keep the order of their
// enums; swapping two entries would change what is read and what is written.
constexpr const char* kStatusNames[] = {"pending", "fired", "cancelled"};
constexpr const char* kKindNames[] = {"notification", "alarm"};
constexpr const char* kNotRecurrence = "expected a JSON object";

// Compares the JSON value with each name in declaration order; the failure quotes the value and
// lists the accepted names.
template <class Enum, std::size_t N>
Enum enumFromJson(const Json& value, const char* const (&names)[N]) {
  // A value that is not a text falls through to the same failure as an unknown name: 5 as a kind
  // gives "5 is not one of notification, alarm".
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
      if (text == names[i]) return static_cast<Enum>(i);
    }
  }
  std::string accepted;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) accepted += ", ";
    accepted += names[i];
  }
  throw JsonReader::Failure(value.dump() + " is not one of " + accepted);
}

// Objects compare and hash regardless of key order.
nlohmann::json unordered(const std::optional<Json>& value) {
  // Converting to the plain json type sorts the keys, which is what removes their order. An absent
  // recurrence becomes JSON null, so it differs from an empty object.
  return value ? nlohmann::json(*value) : nlohmann::json();
}

// JSON equality takes 1, 1u and 1.0 as one number, but its hash tells them apart: every
// number is rewritten in one form first, a whole one that fits as a signed integer.
nlohmann::json numbersInOneForm(nlohmann::json value) {
  // Recursion reaches numbers at any depth; iterating over an object visits its values and leaves
  // the keys alone.
  if (value.is_structured()) {
    for (auto& element : value) element = numbersInOneForm(std::move(element));
  } else if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Anything above 2^63 - 1 becomes a double, so an unsigned 2^63 ends in the same form as the
    // float 2^63, which the branch below leaves alone.
    if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      value = static_cast<std::int64_t>(number);
    else
      value = static_cast<double>(number);
  } else if (value.is_number_float()) {
    const double number = value.get<double>();
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // So 1.0 becomes 1 while 1.5 stays a float. The upper bound is strict because 2^63 does not
    // fit the signed type and converting it would be undefined; NaN fails the first test and the
    // infinities fail the range.
    if (std::trunc(number) == number && number >= -kLimit && number < kLimit)
      value = static_cast<std::int64_t>(number);
  }
  return value;
}

}  // namespace

std::string toName(ReminderStatus status) { return kStatusNames[static_cast<int>(status)]; }
std::string toName(ReminderKind kind) { return kKindNames[static_cast<int>(kind)]; }
std::string toString(ReminderStatus status) { return "ReminderStatus." + toName(status); }
std::string toString(ReminderKind kind) { return "ReminderKind." + toName(kind); }

Reminder Reminder::fromJson(const Json& json) {
  const JsonReader r("Reminder", json);
  Reminder reminder;
  // The order of the reads decides which key is reported when several are bad. Required keys come
  // first, so a missing "createdAtMs" is named before an unknown "status".
  reminder.id = r.text("id");
  reminder.userId = r.text("userId");
  reminder.title = r.text("title");
  reminder.targetAtMs = r.integer("targetAtMs");
  reminder.fireAtMs = r.integer("fireAtMs");
  reminder.displayTimeZone = r.text("displayTimeZone");
  reminder.createdAtMs = r.integer("createdAtMs");
  reminder.leadMinutes = r.optionalInteger("leadMinutes");
  reminder.entityId = r.optionalText("entityId");
  reminder.note = r.optionalText("note");
  // A null pointer from the reader selects the default, while a value that is there but not a
  // known name fails instead of falling back to it.
  reminder.status = r.field("status", [](const Json* v) {
    return v ? enumFromJson<ReminderStatus>(*v, kStatusNames) : ReminderStatus::pending;
  });
  reminder.kind = r.field("kind", [](const Json* v) {
    return v ? enumFromJson<ReminderKind>(*v, kKindNames) : ReminderKind::notification;
  });
  reminder.recurrence = r.field("recurrence", [](const Json* v) -> std::optional<Json> {
    if (!v) return std::nullopt;
    // Only the outer shape is checked; what the object contains is kept without being examined.
    if (!v->is_object()) throw JsonReader::Failure(kNotRecurrence);
    return *v;
  });
  reminder.cloudEnabled = r.optionalBoolean("cloudEnabled").value_or(true);
  reminder.scheduledLocallyBy =
      r.optionalTexts("scheduledLocallyBy").value_or(std::vector<std::string>{});
  return reminder;
}

Json Reminder::toJson() const {
  // Each element is a pair that starts with a text, which makes the library build an object and
  // not an array; the ordered type then keeps the keys as listed here.
  return {
      {"id", id},
      {"userId", userId},
      {"entityId", jsonOrNull(entityId)},
      {"title", title},
      {"note", jsonOrNull(note)},
      {"targetAtMs", targetAtMs},
      {"leadMinutes", jsonOrNull(leadMinutes)},
      {"fireAtMs", fireAtMs},
      {"displayTimeZone", displayTimeZone},
      {"status", toName(status)},
      {"kind", toName(kind)},
      {"recurrence", recurrence ? *recurrence : Json()},
      {"cloudEnabled", cloudEnabled},
      {"scheduledLocallyBy", scheduledLocallyBy},
      {"createdAtMs", createdAtMs},
  };
}

Reminder Reminder::copyWith(const Changes& changes) const {
  Reminder copy = *this;
  copy.title = changes.title;
  copy.targetAtMs = changes.targetAtMs;
  // The caller must pass a fire time that already fits the target and lead: a target of 600000
  // with a lead of 5 minutes needs 300000 here.
  copy.fireAtMs = changes.fireAtMs;
  copy.displayTimeZone = changes.displayTimeZone;
  copy.cloudEnabled = changes.cloudEnabled;
  if (changes.note) copy.note = changes.note;
  if (changes.leadMinutes) copy.leadMinutes = changes.leadMinutes;
  // An absent change means "keep", so removing a value needs its own flag. The flags are applied
  // last so that they win over a value given in the same edit.
  if (changes.clearNote) copy.note = std::nullopt;
  if (changes.clearLeadMinutes) copy.leadMinutes = std::nullopt;
  return copy;
}

QDateTime Reminder::targetAt() const { return QDateTime::fromMSecsSinceEpoch(targetAtMs, Qt::UTC); }

QDateTime Reminder::fireAt() const { return QDateTime::fromMSecsSinceEpoch(fireAtMs, Qt::UTC); }

// An unlisted number such as 7 reads as `exact` here, while leadMinutes itself keeps the 7.
ReminderLeadTime Reminder::leadTime() const { return leadTimeFromMinutes(leadMinutes); }

ZonePtr Reminder::displayLocation() const {
  ZonePtr zone = ZoneDatabase::current().find(displayTimeZone);
  return zone ? zone : ZoneDatabase::utc();
}

bool Reminder::isUpcoming(std::int64_t nowMs) const {
  return status == ReminderStatus::pending && fireAtMs > nowMs;
}

bool Reminder::isUpcoming() const { return isUpcoming(QDateTime::currentMSecsSinceEpoch()); }

bool Reminder::isScheduledLocallyBy(const std::string& deviceToken) const {
  return std::find(scheduledLocallyBy.begin(), scheduledLocallyBy.end(), deviceToken) !=
         scheduledLocallyBy.end();
}

bool operator==(const Reminder& a, const Reminder& b) {
  // Device tokens compare as a sequence, so the same tokens in another order make the reminders
  // unequal, unlike the keys of the recurrence.
  return a.id == b.id && a.userId == b.userId && a.entityId == b.entityId && a.title == b.title &&
         a.note == b.note && a.targetAtMs == b.targetAtMs && a.leadMinutes == b.leadMinutes &&
         a.fireAtMs == b.fireAtMs && a.displayTimeZone == b.displayTimeZone &&
         a.status == b.status && a.kind == b.kind &&
         unordered(a.recurrence) == unordered(b.recurrence) && a.cloudEnabled == b.cloudEnabled &&
         a.scheduledLocallyBy == b.scheduledLocallyBy && a.createdAtMs == b.createdAtMs;
}

std::size_t Reminder::hash() const {
  // Equality takes {"n": 1} and {"n": 1.0} as the same recurrence, so the numbers are rewritten
  // before hashing; without that step these equal reminders could hash apart.
  return hashFields(id, userId, entityId, title, note, targetAtMs, leadMinutes, fireAtMs,
                    displayTimeZone, static_cast<int>(status), static_cast<int>(kind),
                    std::hash<nlohmann::json>{}(numbersInOneForm(unordered(recurrence))),
                    cloudEnabled, scheduledLocallyBy, createdAtMs);
}

}  // namespace meridale
