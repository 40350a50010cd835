/*
 * Checks the compiled-in abbreviation table as a whole and by sample. One test fixes the number of
 * keys and entries, their order and their ranges. Another rebuilds each offset text from the
 * minutes and compares it with the stored one. The rest look up picked entries in full and check
 * the GMT entry. All of them read the one shared table from abbrUtcOffsets(), and none changes it.
 */
#include "packages/core/resources/abbreviations_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace meridale {
namespace {

// Builds the text from the minutes alone, so that the stored text and the stored number are
// checked against each other. 345 gives 345 / 60 = 5 and 345 % 60 = 45, so "UTC+05:45"; 480 has no
// remainder and gives "UTC+08".
std::string expectedOffsetText(std::int64_t minutes) {
  // Negative offsets use U+2212, the minus sign, and zero uses the plus-minus sign, so an ASCII
  // hyphen in the table would fail.
  const char* sign = minutes == 0 ? "\u00b1" : (minutes > 0 ? "+" : "\u2212");
  // Splitting the magnitude keeps a sign out of both parts: -570 becomes 9 and 30.
  const std::int64_t magnitude = std::abs(minutes);
  // The longest text for the table's range, such as the one for -570, takes 11 bytes in UTF-8, as
  // the minus sign needs three.
  char text[32];
  if (magnitude % 60 == 0)
    std::snprintf(text, sizeof text, "UTC%s%02lld", sign, (long long)(magnitude / 60));
  else
    std::snprintf(text, sizeof text, "UTC%s%02lld:%02lld", sign, (long long)(magnitude / 60),
                  (long long)(magnitude % 60));
  return text;
}

// The counts fit together: the 12 abbreviations with several entries hold 27 between them, 15 more
// than one each, and 192 + 15 = 207. Adding an entry means changing the total, and also the key
// count or expectedMulti.
TEST(AbbreviationsTableTest, HasTheKeysAndEntriesInTableOrder) {
  const auto& keys = abbrUtcOffsets().keys();
  ASSERT_EQ(keys.size(), 192u);
  std::size_t entries = 0;
  std::map<std::string, std::size_t> multi;
  for (const auto& key : keys) {
    entries += key.entries.size();
    if (key.entries.size() > 1) multi[key.abbr] = key.entries.size();
    EXPECT_TRUE(key.abbr.size() >= 2 && key.abbr.size() <= 5) << key.abbr;
    EXPECT_TRUE(
        std::all_of(key.abbr.begin(), key.abbr.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    // Starts empty for each key: entries under one abbreviation must differ in offset, or a
    // shifted search would derive the same offset twice.
    std::set<std::int64_t> offsets;
    for (const auto& entry : key.entries) {
      EXPECT_EQ(entry.abbr, key.abbr);
      EXPECT_EQ(entry.offset(), std::chrono::minutes(entry.offsetMinutes));
      // -720 and 840 minutes are the same limits, UTC−12:00 and UTC+14:00, that
      // findRelatedAbbrUTCOffsets keeps for its derived entries.
      EXPECT_GE(entry.offsetMinutes, -720);
      EXPECT_LE(entry.offsetMinutes, 840);
      EXPECT_TRUE(offsets.insert(entry.offsetMinutes).second) << key.abbr;
      EXPECT_FALSE(entry.name.empty());
    }
  }
  EXPECT_EQ(entries, 207u);
  const std::map<std::string, std::size_t> expectedMulti = {
      {"ACT", 2}, {"AMT", 2}, {"AST", 2}, {"BST", 3},  {"CDT", 2}, {"CST", 3},
      {"ECT", 2}, {"GST", 2}, {"IST", 3}, {"LHST", 2}, {"MST", 2}, {"SST", 2}};
  EXPECT_EQ(multi, expectedMulti);
  EXPECT_EQ(keys.front().abbr, "ACDT");
  EXPECT_EQ(keys.back().abbr, "YEKT");

  // Alphabetical except nine neighbours in reverse order.
  std::vector<std::string> reversed;
  // Begins at 1 because each key is compared with the one before it. A pair such as "BNT>BIOT"
  // means that BNT stands just before BIOT, and a key added out of order shows up as an extra
  // pair.
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i - 1].abbr > keys[i].abbr) reversed.push_back(keys[i - 1].abbr + ">" + keys[i].abbr);
  EXPECT_EQ(reversed,
            (std::vector<std::string>{"BNT>BIOT", "CHOT>CHOST", "HDT>HAEC", "HST>HKT", "MET>MEST",
                                      "PHT>PHST", "THA>TFT", "TRT>TOT", "WITA>WGST"}));
}

TEST(AbbreviationsTableTest, OffsetTextsFollowOneRuleExceptTheAseanEntry) {
  for (const auto& key : abbrUtcOffsets().keys()) {
    for (const auto& entry : key.entries) {
      if (entry.name == "ASEAN Common Time (proposed)") {
        // The rule would give "UTC+08" for 480 minutes, but this entry spells out the zero
        // minutes. It is picked by name because ACT also has Acre Time, which does follow the
        // rule.
        EXPECT_EQ(entry.utcOffset, "UTC+08:00");
        continue;
      }
      EXPECT_EQ(entry.utcOffset, expectedOffsetText(entry.offsetMinutes)) << entry.name;
    }
  }
}

// The samples hold every entry of the 12 abbreviations that have several, both ends of the offset
// range (BIT at -720, LINT at 840) and offsets with 30 or 45 minutes.
TEST(AbbreviationsTableTest, HoldsTheKnownEntries) {
  struct Entry {
    const char* abbr;
    const char* name;
    const char* utcOffset;
    std::int64_t offsetMinutes;
  };
  // Names are matched as stored, including bracketed marks such as "[3]" and the en dash in the
  // Hawaii–Aleutian names.
  const Entry known[] = {
      {"ACT", "Acre Time", "UTC−05", -300},
      {"ACT", "ASEAN Common Time (proposed)", "UTC+08:00", 480},
      {"AMT", "Amazon Time (Brazil)[3]", "UTC−04", -240},
      {"AMT", "Armenia Time", "UTC+04", 240},
      {"AST", "Arabia Standard Time", "UTC+03", 180},
      {"AST", "Atlantic Standard Time", "UTC−04", -240},
      {"BST", "Bangladesh Standard Time", "UTC+06", 360},
      {"BST", "Bougainville Standard Time[6]", "UTC+11", 660},
      {"BST", "British Summer Time (British Standard Time from Mar 1968 to Oct 1971)", "UTC+01",
       60},
      {"CDT", "Central Daylight Time (North America)", "UTC−05", -300},
      {"CDT", "Cuba Daylight Time[7]", "UTC−04", -240},
      {"CST", "Central Standard Time (Central America)", "UTC−06", -360},
      {"CST", "China Standard Time", "UTC+08", 480},
      {"CST", "Cuba Standard Time", "UTC−05", -300},
      {"ECT", "Eastern Caribbean Time (does not recognise DST)", "UTC−04", -240},
      {"ECT", "Ecuador Time", "UTC−05", -300},
      {"GST", "South Georgia and the South Sandwich Islands Time", "UTC−02", -120},
      {"GST", "Gulf Standard Time", "UTC+04", 240},
      {"IST", "Indian Standard Time", "UTC+05:30", 330},
      {"IST", "Irish Standard Time[8]", "UTC+01", 60},
      {"IST", "Israel Standard Time", "UTC+02", 120},
      {"LHST", "Lord Howe Standard Time", "UTC+10:30", 630},
      {"LHST", "Lord Howe Summer Time", "UTC+11", 660},
      {"MST", "Malaysia Standard Time", "UTC+08", 480},
      {"MST", "Mountain Standard Time (North America)", "UTC−07", -420},
      {"SST", "Samoa Standard Time", "UTC−11", -660},
      {"SST", "Singapore Standard Time", "UTC+08", 480},
      {"AZOST", "Azores Summer Time", "UTC±00", 0},
      {"EGST", "Eastern Greenland Summer Time", "UTC±00", 0},
      {"GMT", "Greenwich Mean Time", "UTC±00", 0},
      {"UTC", "Coordinated Universal Time", "UTC±00", 0},
      {"WET", "Western European Time", "UTC±00", 0},
      {"EST", "Eastern Standard Time (North America)", "UTC−05", -300},
      {"MART", "Marquesas Islands Time", "UTC−09:30", -570},
      {"MIT", "Marquesas Islands Time", "UTC−09:30", -570},
      {"NDT", "Newfoundland Daylight Time", "UTC−02:30", -150},
      {"NST", "Newfoundland Standard Time", "UTC−03:30", -210},
      {"NT", "Newfoundland Time", "UTC−03:30", -210},
      {"BIT", "Baker Island Time", "UTC−12", -720},
      {"IDLW", "International Date Line West time zone", "UTC−12", -720},
      {"LINT", "Line Islands Time", "UTC+14", 840},
      {"ACWST", "Australian Central Western Standard Time (unofficial)", "UTC+08:45", 525},
      {"CWST", "Central Western Standard Time (Australia) unofficial", "UTC+08:45", 525},
      {"NPT", "Nepal Time", "UTC+05:45", 345},
      {"CHAST", "Chatham Standard Time", "UTC+12:45", 765},
      {"CHADT", "Chatham Daylight Time", "UTC+13:45", 825},
      {"HDT", "Hawaii–Aleutian Daylight Time", "UTC−09", -540},
      {"HST", "Hawaii–Aleutian Standard Time", "UTC−10", -600},
      {"ALMT", "Alma-Ata Time[1]", "UTC+06", 360},
      {"DFT", "AIX-specific equivalent of Central European Time[NB 1]", "UTC+01", 60},
      {"NOVT", "Novosibirsk Time [9]", "UTC+07", 420},
  };
  for (const Entry& e : known) {
    SCOPED_TRACE(e.name);
    const auto* entries = abbrUtcOffsets().find(e.abbr);
    // Has to end the test on a missing key, since entries is dereferenced below.
    ASSERT_NE(entries, nullptr);
    const AbbrUTCOffset expected{e.abbr, e.name, e.utcOffset, e.offsetMinutes};
    // Searches the whole list, so the order of the entries under one key is not checked here.
    EXPECT_NE(std::find(entries->begin(), entries->end(), expected), entries->end());
  }
}

// gmtOffsetFromUTC takes the front entry of the GMT key, which is unambiguous only while that key
// has a single entry. The lookup of "gmt" shows that find does not fold case, so callers have to
// pass upper case.
TEST(AbbreviationsTableTest, KeepsTheGmtEntryApart) {
  const AbbrUTCOffset& gmt = gmtOffsetFromUTC();
  EXPECT_EQ(gmt, (AbbrUTCOffset{"GMT", "Greenwich Mean Time", "UTC\u00b100", 0}));
  EXPECT_EQ(&gmt, &gmtOffsetFromUTC());
  EXPECT_EQ(abbrUtcOffsets().find("GMT")->size(), 1u);
  EXPECT_EQ(abbrUtcOffsets().find("gmt"), nullptr);
}

}  // namespace
}  // namespace meridale
