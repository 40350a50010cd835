#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace meridale {

/// How long before its target moment a reminder's notification fires.
enum class ReminderLeadTime {
  exact,
  oneMinute,
  twoMinutes,
  threeMinutes,
  fourMinutes,
  fiveMinutes,
  tenMinutes,
  fifteenMinutes,
  thirtyMinutes,
  oneHour,
};

/// Every lead time, in the order the reminder sheet offers them.
inline constexpr std::array<ReminderLeadTime, 10> kReminderLeadTimes = {
    ReminderLeadTime::exact,         ReminderLeadTime::oneMinute,
    ReminderLeadTime::twoMinutes,    ReminderLeadTime::threeMinutes,
    ReminderLeadTime::fourMinutes,   ReminderLeadTime::fiveMinutes,
    ReminderLeadTime::tenMinutes,    ReminderLeadTime::fifteenMinutes,
    ReminderLeadTime::thirtyMinutes, ReminderLeadTime::oneHour,
};

/// The lead time in minutes; absent for `exact` (which is not the same as 0).
std::optional<std::int64_t> minutes(ReminderLeadTime leadTime);

/// The value's name ("fifteenMinutes").
std::string toName(ReminderLeadTime leadTime);

/// The text form, "ReminderLeadTime." followed by the name.
std::string toString(ReminderLeadTime leadTime);

/// The first lead time whose minutes equal the number; `exact` for none or for a number that no
/// lead time has.
ReminderLeadTime leadTimeFromMinutes(std::optional<std::int64_t> minutes);

}  // namespace meridale
