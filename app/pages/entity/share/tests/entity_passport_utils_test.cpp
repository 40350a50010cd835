/*
 * Checks the texts and file names that EntityPassportUtils produces: durations, times around sun
 * events, share messages for one entity and for a tag group, and image names. The fixture sets a
 * web app address and works with the settings and clock of the share test base, while a pinned
 * moment keeps the output the same on any day. Most expected texts are written out in full. The
 * sun block is instead worked out a second time by the fixture from the entity's location, so it
 * follows that location's data.
 */
#include "app/pages/entity/share/entity_passport_utils.h"

#include <gtest/gtest.h>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/locale_resolution.h"
#include "app/pages/entity/share/tests/share_fixtures.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/day_fraction.h"
#include "tests/support/scoped_environment.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;
using share_test::kPinnedMs;

constexpr std::int64_t kShareHourMs = 3'600'000;

class EntityPassportUtilsTest : public ::testing::Test, public share_test::ShareTestBase {
 protected:
  // The links expected below begin with this address. The fixture is built anew for each test, so
  // a test that needs another value sets its own.
  const test::ScopedEnvironment m_webApp{"MERIDALE_WEB_APP_URL", "https://web.example"};

  // The expected sun block of `entity` at the pinned moment, built from its location's events.
  QString sunBlock(const Entity& entity, const QString& indent, bool blankLines) {
    // The formats are fixed to English and Latin digits, so this block matches only messages made
    // under the same language and clock settings.
    const AppDateFormat format("en", false, NumberingSystem::latin);
    const AppNumberFormat numbers("en", NumberingSystem::latin);
    const auto english = lookupAppLocalizations(AppLocale(u"en"));
    // The entity must have a location with sunrise, noon and sunset, since these optionals are
    // read without a check.
    const Zone& zone = *entity.location();
    const ZonedTime now = zone.at(kPinnedMs);
    const auto& loc = *entity.userLocation();
    const struct {
      const char* label;
      // Seconds since local midnight. Midnight itself is listed with 0, as it is not among the
      // location's events.
      std::chrono::seconds offset;
    } events[] = {{"🌑 Midnight: ", 0s},
                  {"🌅 Sunrise: ", *loc.sunrise()},
                  {"☀️ High Noon: ", *loc.noon()},
                  {"🌇 Sunset: ", *loc.sunset()}};
    QString block;
    for (const auto& e : events) {
      // The offset becomes a fraction of the day: a sunrise at 7:30 is 27000 seconds, and 27000 /
      // 86400 = 0.3125.
      const ZonedTime at =
          dayFractionToZonedTime(double(e.offset.count()) / 86400, zone, kPinnedMs);
      // Built from whole seconds, so the milliseconds of the pinned moment are dropped:
      // 10:30:44.123 becomes 37844 seconds. Keeping them would shift the durations against the
      // expected ones.
      const auto sinceMidnight = std::chrono::milliseconds(
          (now.fields.hour * 3600 + now.fields.minute * 60 + now.fields.second) * 1000);
      // The comparison is strict, so an event in the present second counts as still to come.
      const bool passed = std::chrono::milliseconds(e.offset) < sinceMidnight;
      // The two durations add up to 24 hours. At 10:30:44 midnight was 10:30:44 ago and returns in
      // 13:29:16, while an event at 18:00 was 16:30:44 ago, counted from yesterday, and comes in
      // 7:29:16.
      const auto last = passed ? sinceMidnight - e.offset : sinceMidnight + 24h - e.offset;
      const auto next = passed ? 24h - sinceMidnight + e.offset : e.offset - sinceMidnight;
      // The message of one entity puts an empty line before each event; the group message indents
      // the block with a tab and leaves those lines out.
      if (blankLines) block += "\n";
      block += indent + e.label + format.time(at) + "\n";
      block += indent + "\tLast: " + EntityPassportUtils::formatDuration(last, *english, numbers) +
               " ago.\n";
      block += indent + "\tNext: " + EntityPassportUtils::formatDuration(next, *english, numbers) +
               " from now.\n";
    }
    return block;
  }
};

TEST_F(EntityPassportUtilsTest, FormatDurationWritesTheLargestUnitsInEnglish) {
  const AppNumberFormat latin("en", NumberingSystem::latin);
  const auto english = lookupAppLocalizations(AppLocale(u"en"));
  // The cases sit on the borders between the forms. Seconds appear only below one minute, so 61
  // seconds is "1 min"; units that are zero are left out, so 7200 seconds is "2 hrs". From seven
  // days on the text turns into a clock with six decimals, 7 * 24 = 168 hours, while one minute
  // less is still written in words. Zero and negative values take the plural.
  const struct {
    std::chrono::microseconds duration;
    const char* text;
  } cases[] = {
      {1s, "1 sec"},
      {59s, "59 secs"},
      {61s, "1 min"},
      {3660s, "1 hr, 1 min"},
      {7200s, "2 hrs"},
      {24h, "1 day"},
      {90060s, "1 day, 1 hr, 1 min"},
      {6 * 24h + 23h + 59min, "6 days, 23 hrs, 59 mins"},
      {7 * 24h, "168:00:00.000000"},
      {7 * 24h + 1min + 2s + 345678us, "168:01:02.345678"},
      {-5s, "-5 secs"},
      {0s, "0 secs"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since all of them run through the same assertion.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EntityPassportUtils::formatDuration(c.duration, *english, latin),
              QString::fromUtf8(c.text));
  }
}

// The units and their joining are the language's, in its plural forms and digits.
TEST_F(EntityPassportUtilsTest, FormatDurationWritesTheUnitsOfTheLanguage) {
  // Arabic needs the most cases: one and two are written as words without a digit, three takes the
  // plural and fourteen a singular form again, and the units are joined by a prefixed letter
  // instead of a comma. The clock form keeps its colons and point but changes its digits.
  const struct {
    const char16_t* locale;
    NumberingSystem digits;
    std::chrono::microseconds duration;
    const char* text;
  } cases[] = {
      {u"ar", NumberingSystem::arabicIndic, 14h + 22min, "١٤ ساعةً و٢٢ دقيقةً"},
      {u"ar", NumberingSystem::arabicIndic, 3660s, "ساعة واحدة ودقيقة واحدة"},
      {u"ar", NumberingSystem::arabicIndic, 2 * 24h + 3h, "يومان و٣ ساعات"},
      {u"ar", NumberingSystem::arabicIndic, 2min, "دقيقتان"},
      {u"ar", NumberingSystem::arabicIndic, 0s, "٠ ثانية"},
      {u"ar", NumberingSystem::arabicIndic, 7 * 24h, "١٦٨:٠٠:٠٠.٠٠٠٠٠٠"},
      {u"hi", NumberingSystem::devanagari, 3660s, "१ घंटा, १ मिनट"},
      {u"hi", NumberingSystem::devanagari, 7200s, "२ घंटे"},
      {u"gu", NumberingSystem::gujarati, 90060s, "૧ દિવસ, ૧ કલાક, ૧ મિનિટ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AppLocale locale(c.locale);
    // The digits are passed apart from the language, so a case must name both; the locale alone
    // would not choose them here.
    const AppNumberFormat numbers(QString::fromUtf16(c.locale), c.digits);
    EXPECT_EQ(
        EntityPassportUtils::formatDuration(c.duration, *lookupAppLocalizations(locale), numbers),
        QString::fromUtf8(c.text));
  }
}

TEST_F(EntityPassportUtilsTest, EventTimesCountFromTheLocalTimeOfDay) {
  // A zone at UTC+0 whose local time the test picks by instant.
  const Entity here = share_test::person("e", share_test::zoneOnly("UTC"));
  const std::int64_t day = 1797206400000;  // 2026-12-14 00:00 UTC
  // With an event at 18:00, a clock at 10:00 gives 8 hours to go and 16 since yesterday's, and a
  // clock at 20:00 gives 2 hours since and 22 to go. The last case adds 500 ms to 18:00, which
  // must be ignored: the event is due now, with 0 to go and 24 hours since the last.
  const struct {
    const char* name;
    std::int64_t nowMs;
    std::chrono::milliseconds offset, last, next;
  } cases[] = {
      {"event later today", day + 10 * kShareHourMs, 18h, 16h, 8h},
      {"event passed today", day + 20 * kShareHourMs, 18h, 2h, 22h},
      {"midnight", day + 10 * kShareHourMs, 0ms, 10h, 14h},
      {"event at the present second", day + 18 * kShareHourMs + 500, 18h, 24h, 0ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EventTimes times = EntityPassportUtils::calculateEventTimes(here, c.offset, c.nowMs);
    EXPECT_EQ(times.last, c.last);
    EXPECT_EQ(times.next, c.next);
  }
}

TEST_F(EntityPassportUtilsTest, MessageOfAnEntityWithSolarEvents) {
  const Entity named = share_test::person("anna1", share_test::berlin(), "Anna");
  // Stops the test here if the location has no sun events, because sunBlock would then read empty
  // optionals.
  ASSERT_TRUE(named.userLocation()->hasSolarEvents());
  // The sun block already ends with a line break, so these two leave two empty lines before the
  // link.
  const QString tail = "\n\n👉🏻 View more @ https://web.example/entity/anna1\n";
  EXPECT_EQ(EntityPassportUtils::constructEntityShareMessage(named, settings),
            "Anna - Berlin (Europe/Berlin) on Meridale:\n\n10:30 AM - Dec 14, 2026\n" +
                sunBlock(named, "", true) + tail);

  // Without a name the place moves to the front and the zone follows the dash. Only the heading is
  // compared, as the rest is covered by the named case.
  const Entity unnamed = share_test::person("anna1", share_test::berlin());
  EXPECT_TRUE(EntityPassportUtils::constructEntityShareMessage(unnamed, settings)
                  .startsWith("Berlin - Europe/Berlin on Meridale:\n\n10:30 AM - Dec 14, 2026\n"));
}

TEST_F(EntityPassportUtilsTest, MessageWithoutSolarEventsHasThreeLinesAndTheLink) {
  // The times follow from 9:30 UTC: 300 minutes back is 4:30 AM, and Tokyo, nine hours ahead,
  // shows 6:30 PM. The doubled spaces around a bare zone are part of the expected text, so
  // trimming them in the message would fail here.
  const struct {
    const char* name;
    Entity entity;
    const char* text;
  } cases[] = {
      {"fixed offset",
       share_test::person("ben", share_test::offsetOf("EST", "UTC-05:00", -300), "Ben"),
       "Ben - EST (From UTC-05:00) on Meridale:\n\n4:30 AM - Dec 14, 2026\n\n\n"
       "👉🏻 View more @ https://web.example/entity/ben\n"},
      {"bare zone without a name", share_test::person("kai", share_test::zoneOnly("Asia/Tokyo")),
       "Asia/Tokyo -  on Meridale:\n\n6:30 PM - Dec 14, 2026\n\n\n"
       "👉🏻 View more @ https://web.example/entity/kai\n"},
      {"bare zone with a name",
       share_test::person("kai", share_test::zoneOnly("Asia/Tokyo"), "Kai"),
       "Kai - Asia/Tokyo  on Meridale:\n\n6:30 PM - Dec 14, 2026\n\n\n"
       "👉🏻 View more @ https://web.example/entity/kai\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EntityPassportUtils::constructEntityShareMessage(c.entity, settings),
              QString::fromUtf8(c.text));
  }
}

// With no web app configured the messages end with their last line, not an address nobody owns.
TEST_F(EntityPassportUtilsTest, WithoutAWebAppNoMessageCarriesALink) {
  // A named local, so the setting lasts to the end of the test; an unnamed temporary would be gone
  // after this statement.
  const test::ScopedEnvironment noWebApp("MERIDALE_WEB_APP_URL", "");
  const Entity ben =
      share_test::person("ben", share_test::offsetOf("EST", "UTC-05:00", -300), "Ben");
  // The text stops right after the date line: the two empty lines that precede a link go away
  // together with it.
  EXPECT_EQ(EntityPassportUtils::constructEntityShareMessage(ben, settings),
            "Ben - EST (From UTC-05:00) on Meridale:\n\n4:30 AM - Dec 14, 2026\n");
  const Account account("ben", "Ben", std::nullopt, false, false);
  // Ben serves as the only listed member and as the account's own entity, which keeps the group
  // short enough to check by its last line.
  const QString group = EntityPassportUtils::constructBulkTagEntityShareMessage(
      account, {"work"}, {ben}, ben, settings);
  EXPECT_FALSE(group.contains("View more")) << group.toStdString();
  EXPECT_TRUE(group.endsWith("\t4:30 AM - Dec 14, 2026\n")) << group.toStdString();
}

TEST_F(EntityPassportUtilsTest, TheMidnightLineFollowsThe24HourSetting) {
  // The task is run to its end before the message is built, so the message sees the new setting.
  test::runTask(settings.set(SettingsBox::kUse24HourFormat, true));
  const QString message = EntityPassportUtils::constructEntityShareMessage(
      share_test::person("a", share_test::berlin()), settings);
  EXPECT_TRUE(message.contains("\n🌑 Midnight: 00:00\n")) << message.toStdString();
  EXPECT_TRUE(message.contains("\n10:30 - Dec 14, 2026\n"));
}

TEST_F(EntityPassportUtilsTest, TheCurrentlyLineNamesTheNearestEventWithinReach) {
  const Entity entity = share_test::person("a", share_test::berlin());
  const auto& loc = *entity.userLocation();
  const Zone& zone = *entity.location();
  // Gives the instant that lies `shift` away from an event on the pinned day, so the cases hold
  // whatever the location's sun times are.
  const auto at = [&](std::chrono::seconds offset, std::chrono::seconds shift) {
    return dayFractionToZonedTime(double((offset + shift).count()) / 86400, zone, kPinnedMs)
        .instantMs;
  };
  // The reach is tried from both sides of its border: 14 minutes before or after an event still
  // names it, and 15 minutes after does not. A null line stands for a message without the
  // sentence.
  const struct {
    const char* name;
    std::int64_t atMs;
    const char* line;
  } cases[] = {
      {"14 minutes before sunrise", at(*loc.sunrise(), -14min),
       "It's currently sunrise in Berlin."},
      {"14 minutes after noon", at(*loc.noon(), 14min), "It's currently noon in Berlin."},
      {"at sunset", at(*loc.sunset(), 0s), "It's currently sunset in Berlin."},
      {"15 minutes after sunset", at(*loc.sunset(), 15min), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString message =
        EntityPassportUtils::constructEntityShareMessage(entity, settings, c.atMs);
    const QStringList lines = message.split('\n');
    if (c.line) {
      // Index 3 follows the heading, an empty line and the date line. QStringList::value returns
      // an empty string when the message is shorter, so the check fails cleanly instead of reading
      // past the end.
      EXPECT_EQ(lines.value(3), c.line);
    } else {
      EXPECT_FALSE(message.contains("It's currently"));
    }
  }
}

TEST_F(EntityPassportUtilsTest, GroupMessageListsEveryMemberWithTagsAndTheGroupTimes) {
  const Entity me = share_test::person("me", share_test::zoneOnly("Europe/London"), "Me");
  const Entity ana =
      share_test::person("ana", share_test::offsetOf("MSK", "UTC+03:00", 180), "Ana");
  const Entity bo = share_test::person("bo", share_test::offsetOf("UTC", "UTC+00:00", 0), "Bo");
  // The tags belong to the account and are keyed by entity id. Ana has two, Bo has an empty list
  // and Me has no entry, so only Ana is expected to get a tag line.
  const Account account("me", "Me", std::nullopt, false, false, {"ana", "bo"}, {},
                        {{"ana", {"work", "family"}}, {"bo", {}}});
  // The own entity joins the two members, so the offsets are 0, 0 and 180 minutes: the average of
  // 60 gives 10:30 and the median of 0 gives 9:30. Ana is passed first but listed last, as her
  // local time is the latest. The link leads to the start page, not to an entity.
  EXPECT_EQ(EntityPassportUtils::constructBulkTagEntityShareMessage(account, {"work", "family"},
                                                                    {ana, bo}, me, settings),
            QString::fromUtf8("#work, #family on Meridale:\n"
                              "\n"
                              "Average Time: 10:30 AM - Dec 14, 2026\n"
                              "Median Time: 9:30 AM - Dec 14, 2026\n"
                              "\n"
                              "Bo - UTC (From UTC+00:00):\n"
                              "\t9:30 AM - Dec 14, 2026\n"
                              "\n"
                              "Me - Europe/London :\n"
                              "\t9:30 AM - Dec 14, 2026\n"
                              "\n"
                              "Ana - MSK (From UTC+03:00):\n"
                              "\t12:30 PM - Dec 14, 2026\n"
                              "\t#work, #family\n"
                              "\n"
                              "\n"
                              "👉🏻 View more @ https://web.example/\n"));
}

TEST_F(EntityPassportUtilsTest, GroupSunLinesOnlyForFiveOrFewer) {
  // The own entity counts towards the limit: four members and Me make five and keep their sun
  // lines, five members and Me make six and lose them.
  const Entity me = share_test::person("me", share_test::berlin(), "Me");
  std::vector<Entity> members;
  for (int i = 0; i < 5; ++i)
    members.push_back(
        share_test::person("m" + std::to_string(i), share_test::tokyo(), "M" + std::to_string(i)));
  const Account account("me", "Me", std::nullopt, false, false);
  const std::vector<Entity> four(members.begin(), members.begin() + 4);
  const QString five =
      EntityPassportUtils::constructBulkTagEntityShareMessage(account, {"t"}, four, me, settings);
  EXPECT_EQ(five.count("\t🌑 Midnight: "), 5);
  // Checks one whole entry, since the count above would not notice wrong times or a wrong indent.
  EXPECT_TRUE(five.contains("\nMe - Berlin (Europe/Berlin):\n\t10:30 AM - Dec 14, 2026\n" +
                            sunBlock(me, "\t", false)))
      << five.toStdString();
  const QString six = EntityPassportUtils::constructBulkTagEntityShareMessage(
      account, {"t"}, members, me, settings);
  EXPECT_FALSE(six.contains("Midnight"));
  // The average and median lines end in the date as well, so six entries give eight matches.
  EXPECT_EQ(six.count(" - Dec 14, 2026\n"), 2 + 6);
}

TEST_F(EntityPassportUtilsTest, TagTitlesAndImageFileNames) {
  EXPECT_EQ(EntityPassportUtils::constructTagTitle({"work", "family"}), "#work, #family");
  EXPECT_EQ(EntityPassportUtils::constructTagTitle({}), "");
  // The device clock runs at UTC+1 here; no ":" in the name.
  time->setOffsetProvider([](qint64) { return 3600; });
  // The pinned moment is 9:30:44.123 UTC, and one hour more gives 103044 in the name. The fraction
  // is written with six digits, so 123 ms becomes 123000.
  EXPECT_EQ(EntityPassportUtils::imageFileName("anna1", kPinnedMs),
            "meridale_anna1_20261214T103044.123000.png");
}

}  // namespace
}  // namespace meridale
