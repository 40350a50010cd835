/*
 * Checks the shared abbreviation groups against a table of expected rows. kRows drives two tests:
 * one compares the text fields, the other turns the offset texts into seconds and compares them
 * with what QTimeZone gives for the row's zone in January and July. A third test looks at the
 * notes and regions of picked groups. Row order matters, because groups are paired with rows by
 * index, and the zone test depends on the tz data that QTimeZone finds.
 */
#include "packages/core/resources/abbr_groups_table.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTimeZone>

#include <regex>

namespace meridale {
namespace {

// "UTC-3:30" -> -210 minutes.
int offsetMinutes(const std::string& text) {
  std::smatch m;
  // regex_match needs the whole text to fit, and minutes, when given, need two digits, so a
  // misspelt offset in kRows throws here and is not read as a wrong number.
  if (!std::regex_match(text, m, std::regex(R"(UTC([+-])(\d+)(?::(\d\d))?)")))
    throw std::invalid_argument(text);
  // The sign is applied to the sum of both parts: "UTC-3:30" is 3 * 60 + 30 = 210, then -210.
  // Applied to the hours alone it would give -150.
  const int magnitude = std::stoi(m[2]) * 60 + (m[3].matched ? std::stoi(m[3]) : 0);
  return m[1] == "-" ? -magnitude : magnitude;
}

// One expected group, plus the two letters the zone test needs. january and july choose between
// standardUtcOffset and daylightUtcOffset: 'S' then 'D' for a northern zone with daylight time,
// 'D' then 'S' for a southern one, and the same letter twice where the zone keeps one offset.
struct Row {
  const char* label;
  const char* fullName;
  const char* standardAbbr;
  const char* standardName;
  const char* standardUtcOffset;
  const char* daylightAbbr;
  const char* daylightName;
  const char* daylightUtcOffset;
  const char* timezone;
  char january;  // 'S' when the zone runs the standard offset then, 'D' the daylight one
  char july;
};

// Southern groups run daylight time in January; groups that gave up daylight time keep one
// offset all year.
const Row kRows[] = {
    {"ET", "Eastern Time", "EST", "Eastern Standard Time", "UTC-5", "EDT", "Eastern Daylight Time",
     "UTC-4", "America/New_York", 'S', 'D'},
    {"CT", "Central Time", "CST", "Central Standard Time", "UTC-6", "CDT", "Central Daylight Time",
     "UTC-5", "America/Chicago", 'S', 'D'},
    {"MT", "Mountain Time", "MST", "Mountain Standard Time", "UTC-7", "MDT",
     "Mountain Daylight Time", "UTC-6", "America/Denver", 'S', 'D'},
    {"PT", "Pacific Time", "PST", "Pacific Standard Time", "UTC-8", "PDT", "Pacific Daylight Time",
     "UTC-7", "America/Los_Angeles", 'S', 'D'},
    {"AKT", "Alaska Time", "AKST", "Alaska Standard Time", "UTC-9", "AKDT", "Alaska Daylight Time",
     "UTC-8", "America/Anchorage", 'S', 'D'},
    {"HAT", "Hawaii-Aleutian Time", "HST", "Hawaii-Aleutian Standard Time", "UTC-10", "HDT",
     "Hawaii-Aleutian Daylight Time", "UTC-9", "America/Adak", 'S', 'D'},
    {"AT", "Atlantic Time", "AST", "Atlantic Standard Time", "UTC-4", "ADT",
     "Atlantic Daylight Time", "UTC-3", "America/Halifax", 'S', 'D'},
    {"NT", "Newfoundland Time", "NST", "Newfoundland Standard Time", "UTC-3:30", "NDT",
     "Newfoundland Daylight Time", "UTC-2:30", "America/St_Johns", 'S', 'D'},
    {"WET/WEST", "Western European Time", "WET", "Western European Time", "UTC+0", "WEST",
     "Western European Summer Time", "UTC+1", "Europe/Lisbon", 'S', 'D'},
    {"CET/CEST", "Central European Time", "CET", "Central European Time", "UTC+1", "CEST",
     "Central European Summer Time", "UTC+2", "Europe/Paris", 'S', 'D'},
    {"EET/EEST", "Eastern European Time", "EET", "Eastern European Time", "UTC+2", "EEST",
     "Eastern European Summer Time", "UTC+3", "Africa/Cairo", 'S', 'D'},
    {"AEST/AEDT", "Australian Eastern Time", "AEST", "Australian Eastern Standard Time", "UTC+10",
     "AEDT", "Australian Eastern Daylight Time", "UTC+11", "Antarctica/Macquarie", 'D', 'S'},
    {"ACST/ACDT", "Australian Central Time", "ACST", "Australian Central Standard Time", "UTC+9:30",
     "ACDT", "Australian Central Daylight Time", "UTC+10:30", "Australia/Adelaide", 'D', 'S'},
    {"LHST/LHDT", "Lord Howe Time", "LHST", "Lord Howe Standard Time", "UTC+10:30", "LHDT",
     "Lord Howe Daylight Time", "UTC+11", "Australia/Lord_Howe", 'D', 'S'},
    {"NZST/NZDT", "New Zealand Time", "NZST", "New Zealand Standard Time", "UTC+12", "NZDT",
     "New Zealand Daylight Time", "UTC+13", "Antarctica/McMurdo", 'D', 'S'},
    {"CHAST/CHADT", "Chatham Time", "CHAST", "Chatham Island Standard Time", "UTC+12:45", "CHADT",
     "Chatham Island Daylight Time", "UTC+13:45", "Pacific/Chatham", 'D', 'S'},
    {"IST/IDT", "Israel Time", "IST", "Israel Standard Time", "UTC+2", "IDT",
     "Israel Daylight Time", "UTC+3", "Asia/Jerusalem", 'S', 'D'},
    {"CLT/CLST", "Chile Time", "CLT", "Chile Standard Time", "UTC-4", "CLST", "Chile Summer Time",
     "UTC-3", "America/Santiago", 'D', 'S'},
    {"EAST/EASST", "Easter Island Time", "EAST", "Easter Island Standard Time", "UTC-6", "EASST",
     "Easter Island Summer Time", "UTC-5", "Pacific/Easter", 'D', 'S'},
    {"IRST/IRDT", "Iran Time", "IRST", "Iran Standard Time", "UTC+3:30", "IRDT",
     "Iran Daylight Time", "UTC+4:30", "Asia/Tehran", 'S', 'S'},
    {"BRT/BRST", "Brasília Time", "BRT", "Brasília Time", "UTC-3", "BRST", "Brasília Summer Time",
     "UTC-2", "America/Araguaina", 'S', 'S'},
    {"PYT/PYST", "Paraguay Time", "PYT", "Paraguay Time", "UTC-4", "PYST", "Paraguay Summer Time",
     "UTC-3", "America/Argentina/Buenos_Aires", 'D', 'D'},
};

// Pairs each group with the row at the same index, so two swapped groups show up as wrong labels.
TEST(AbbrGroupsTableTest, HoldsTheGroupsInTableOrder) {
  const auto& groups = abbrGroups();
  // Has to end the test when it fails, because the loop indexes kRows by the size of groups.
  ASSERT_EQ(groups.size(), std::size(kRows));
  // Compares addresses: a second call has to return the same object, not an equal copy.
  EXPECT_EQ(&groups, &abbrGroups());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Row& r = kRows[i];
    SCOPED_TRACE(r.label);
    const AbbrGroupModel::Fields& f = groups[i]->fields();
    EXPECT_EQ(f.label, r.label);
    EXPECT_EQ(f.fullName, r.fullName);
    EXPECT_EQ(f.standardAbbr, r.standardAbbr);
    EXPECT_EQ(f.standardName, r.standardName);
    EXPECT_EQ(f.standardUtcOffset, r.standardUtcOffset);
    EXPECT_EQ(f.daylightAbbr, r.daylightAbbr);
    EXPECT_EQ(f.daylightName, r.daylightName);
    EXPECT_EQ(f.daylightUtcOffset, r.daylightUtcOffset);
    EXPECT_EQ(f.timezone, r.timezone);
    // kRows has no regions or descriptions, so only their bounds are checked: one to six regions,
    // and texts that are not empty.
    EXPECT_GE(f.regions.size(), 1u);
    EXPECT_LE(f.regions.size(), 6u);
    EXPECT_FALSE(f.shortDescription.empty());
    EXPECT_FALSE(f.detailedDescription.empty());
    // notes is optional, yet it has to be set in each group; a set but empty text passes.
    ASSERT_TRUE(f.notes.has_value());
    EXPECT_FALSE(groups[i]->latitude().has_value());
    EXPECT_FALSE(groups[i]->longitude().has_value());
  }
}

// A group without a note holds the empty string and not an unset optional. toJson has to write the
// key as well, since at() throws when "notes" is left out.
TEST(AbbrGroupsTableTest, RowsWithoutANoteCarryTheEmptyText) {
  const AbbrGroupModel& et = *abbrGroups().front();
  EXPECT_EQ(et.fields().notes, std::optional<std::string>(""));
  EXPECT_EQ(et.toJson().at("notes"), "");
  EXPECT_EQ(et.fields().regions, (std::vector<std::string>{"Eastern United States",
                                                           "Eastern Canada", "Caribbean Islands"}));
  // Index 8, counted from 0, is the WET/WEST row, so this number has to change when a group is
  // added before it.
  const AbbrGroupModel& wet = *abbrGroups()[8];
  EXPECT_EQ(wet.fields().notes,
            std::optional<std::string>("UK calls WEST 'British Summer Time' (BST)"));
  EXPECT_EQ(wet.fields().regions.size(), 5u);
  EXPECT_EQ(abbrGroups().back()->fields().shortDescription,
            "Paraguay abolished DST in 2025, now permanent UTC-3");
}

// Asks about two instants, one in each half of the year, so that both offsets of a zone with
// daylight time are seen. For America/St_Johns January gives -3:30, which is -210 * 60 = -12600
// seconds, and July gives -2:30, which is -9000.
TEST(AbbrGroupsTableTest, EachZoneRunsItsGroupsOffsetsThroughTheYear) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.label);
    const QTimeZone zone(QByteArray(r.timezone));
    ASSERT_TRUE(zone.isValid());
    // offsetFromUtc counts in seconds, hence the factor 60. The Paraguay row picks 'D' for both
    // months, so -180 * 60 = -10800 is expected twice.
    const auto expected = [&](char which) {
      return offsetMinutes(which == 'S' ? r.standardUtcOffset : r.daylightUtcOffset) * 60;
    };
    // Noon UTC in mid-month lies well away from the changeover dates, so the result does not hang
    // on the exact day a zone switches.
    const QDateTime january(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime july(QDate(2025, 7, 15), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(zone.offsetFromUtc(january), expected(r.january));
    EXPECT_EQ(zone.offsetFromUtc(july), expected(r.july));
  }
}

}  // namespace
}  // namespace meridale
