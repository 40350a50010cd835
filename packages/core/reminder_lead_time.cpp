/*
 * Keeps the name and minutes of each lead time in one table, read by index when going from the
 * enum and by a scan when going from minutes back to it.
 */
#include "packages/core/reminder_lead_time.h"

namespace meridale {

namespace {

struct LeadTimeRow {
  ReminderLeadTime value;
  const char* name;
  std::optional<std::int64_t> minutes;
};

// Rows must follow the order of the enumerators, because row() uses the value as the index:
// fifteenMinutes has the value 7 and so reads the eighth row.
constexpr LeadTimeRow kRows[] = {
    {ReminderLeadTime::exact, "exact", std::nullopt},
    {ReminderLeadTime::oneMinute, "oneMinute", 1},
    {ReminderLeadTime::twoMinutes, "twoMinutes", 2},
    {ReminderLeadTime::threeMinutes, "threeMinutes", 3},
    {ReminderLeadTime::fourMinutes, "fourMinutes", 4},
    {ReminderLeadTime::fiveMinutes, "fiveMinutes", 5},
    {ReminderLeadTime::tenMinutes, "tenMinutes", 10},
    {ReminderLeadTime::fifteenMinutes, "fifteenMinutes", 15},
    {ReminderLeadTime::thirtyMinutes, "thirtyMinutes", 30},
    {ReminderLeadTime::oneHour, "oneHour", 60},
};

const LeadTimeRow& row(ReminderLeadTime leadTime) {
  return kRows[static_cast<std::size_t>(leadTime)];
}

}  // namespace

std::optional<std::int64_t> minutes(ReminderLeadTime leadTime) { return row(leadTime).minutes; }

std::string toName(ReminderLeadTime leadTime) { return row(leadTime).name; }

std::string toString(ReminderLeadTime leadTime) {
  return std::string("ReminderLeadTime.") + row(leadTime).name;
}

ReminderLeadTime leadTimeFromMinutes(std::optional<std::int64_t> minutes) {
  if (!minutes) return ReminderLeadTime::exact;
  for (const LeadTimeRow& r : kRows) {
    // 15 gives fifteenMinutes, while 0 equals no row, since the minutes of `exact` are absent and
    // not zero.
    if (r.minutes == minutes) return r.value;
  }
  return ReminderLeadTime::exact;
}

}  // namespace meridale
