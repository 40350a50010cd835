/*
 * Checks how AppDateFormat writes times and dates in various languages, clocks, digits and zones,
 * and how its two input formats write and parse text. Most tests build a formatter directly from a
 * locale tag through the format helper and feed it moments made by utc. The fixture at the end
 * instead opens a real settings box in a temporary directory, to check what AppDateFormat::of and
 * detached take from stored settings and from the scope.
 */
#include "app/l10n/app_date_format.h"

#include <gtest/gtest.h>

#include <unicode/dtfmtsym.h>
#include <QTemporaryDir>
#include <QWidget>
#include "tests/support/qt_printers.h"

#include "app/l10n/app_number_format.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/zones/fixed_offset_zone.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using namespace std::chrono_literals;

namespace {

// A wall-clock time in UTC.
ZonedTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
  // The offset is zero, so the local milliseconds of the civil time are also the instant that at()
  // expects.
  static const FixedOffsetZone zone("UTC", ZonePeriod{0s, false, "UTC"});
  return zone.at(CivilTime{year, month, day, hour, minute, second}.toLocalMs());
}

// The tag must be one that AppLocale::parse accepts, as the result is dereferenced unchecked. With
// nativeDigits off, latin is passed explicitly instead of leaving the choice to the locale.
AppDateFormat format(const char* tag, bool use24Hour, bool nativeDigits = true) {
  const AppLocale locale = *AppLocale::parse(QString::fromLatin1(tag));
  const AppNumberFormat number(
      AppNumberFormat::languageTagOf(locale),
      nativeDigits ? nativeFor(locale.language()) : NumberingSystem::latin);
  return AppDateFormat::from(number, use24Hour);
}

bool hasAsciiDigit(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

TEST(AppDateFormatTest, EnglishTimesInBothClocks) {
  const ZonedTime evening = utc(2021, 1, 5, 21, 5, 7);
  const ZonedTime morning = utc(2021, 1, 5, 9, 5);
  const AppDateFormat twelve = format("en", false);
  const AppDateFormat twentyFour = format("en", true);

  EXPECT_EQ(twelve.time(evening), "9:05 PM");  // an ASCII space, not ICU's U+202F
  EXPECT_EQ(twentyFour.time(evening), "21:05");
  EXPECT_EQ(twentyFour.time(morning), "09:05");
  // The 24-hour clock pads the hour in time(), "09:05", but not here, "9:05".
  EXPECT_EQ(twentyFour.timeWithoutDayPeriod(morning), "9:05");
  EXPECT_EQ(twelve.timeWithoutDayPeriod(evening), "9:05");
  EXPECT_EQ(twelve.secondsSuffix(evening), ":07");
  // The suffixes bring their own separator: "9:05", ":07" and " PM" join to "9:05:07 PM" without
  // anything added between them.
  EXPECT_EQ(twelve.dayPeriodSuffix(evening), " PM");
  // The hour after midnight is written as 12, not 0, in the 12-hour clock.
  EXPECT_EQ(twelve.time(utc(2021, 1, 5, 0, 30)), "12:30 AM");
}

// An evening time is used because a 12-hour clock would have a PM marker to show for it.
TEST(AppDateFormatTest, DayPeriodSuffixIsEmptyInTheTwentyFourHourClock) {
  for (const AppLocale& locale : appSupportedLocales()) {
    const QString tag = locale.toString();
    EXPECT_EQ(format(tag.toLatin1().constData(), true).dayPeriodSuffix(utc(2021, 1, 5, 21, 5)), "")
        << tag.toStdString();
  }
}

TEST(AppDateFormatTest, DatesFollowTheLocalesSkeletonPatterns) {
  const ZonedTime at = utc(2021, 1, 5, 21, 5);
  const AppDateFormat en = format("en", false);
  EXPECT_EQ(en.weekdayMonthDay(at), "Tue, Jan 5");
  EXPECT_EQ(en.mediumDate(at), "Jan 5, 2021");
  EXPECT_EQ(en.longDate(at), "January 5, 2021");
  EXPECT_EQ(format("de", true).longDate(at), "5. Januar 2021");
  // The same date as "Jan 5, 2021" above: the country alone moves the day in front of the month.
  EXPECT_EQ(format("en_GB", true).mediumDate(at), "5 Jan 2021");
}

TEST(AppDateFormatTest, NativeDigitsAndTheLocalesDayPeriod) {
  const ZonedTime evening = utc(2021, 1, 5, 21, 5);
  UErrorCode status = U_ZERO_ERROR;
  // The expected marker is read from ICU itself, so the test does not depend on the wording in the
  // installed locale data.
  const icu::DateFormatSymbols hindi(icu::Locale("hi"), status);
  int32_t count = 0;
  const icu::UnicodeString* amPm = hindi.getAmPmStrings(count);
  // Has to stop the test on failure, because index 1, the PM string, is read next.
  ASSERT_TRUE(U_SUCCESS(status) && count == 2);
  // Both sides hold UTF-16 units, so the buffer can be reinterpreted; the length is passed because
  // ICU's buffer need not be null-terminated.
  const QString pm(reinterpret_cast<const QChar*>(amPm[1].getBuffer()), amPm[1].length());

  EXPECT_EQ(format("hi", false).time(evening), u"९:०५ "_qs + pm);
  EXPECT_EQ(format("hi", true).time(evening), u"२१:०५"_qs);
  EXPECT_FALSE(hasAsciiDigit(format("hi", true).longDate(evening)));
  EXPECT_FALSE(hasAsciiDigit(format("bn", true).mediumDate(evening)));

  // With native digits off even Arabic, whose ICU default is native, writes ASCII digits.
  for (const char* tag : {"ar", "bn", "mr"}) {
    const AppDateFormat latin = format(tag, true, false);
    EXPECT_EQ(latin.time(evening), "21:05") << tag;
    EXPECT_TRUE(latin.longDate(evening).contains("2021")) << tag;
  }
}

// One instant, 21:05 UTC on 5 January, is shown in three zones. Kathmandu at +5:45 reaches 02:50
// and +12:45 reaches 09:50, both on the 6th, while -11 gives 10:05 still on the 5th.
TEST(AppDateFormatTest, TheWallClockIsThatOfTheTimesOwnZone) {
  // Must come before current() is asked for a zone below.
  ZoneDatabase::load();
  const std::int64_t instant = utc(2021, 1, 5, 21, 5).instantMs;
  const ZonedTime kathmandu = ZoneDatabase::current().zone("Asia/Kathmandu")->at(instant);
  const ZonedTime chatham =
      FixedOffsetZone("+12:45", ZonePeriod{12h + 45min, false, "+1245"}).at(instant);
  const ZonedTime farWest = FixedOffsetZone("-11", ZonePeriod{-11h, false, "-11"}).at(instant);
  const AppDateFormat en = format("en", true);
  EXPECT_EQ(en.time(kathmandu), "02:50");
  EXPECT_EQ(en.weekdayMonthDay(kathmandu), "Wed, Jan 6");
  EXPECT_EQ(en.time(chatham), "09:50");
  EXPECT_EQ(en.time(farWest), "10:05");
  EXPECT_EQ(en.weekdayMonthDay(farWest), "Tue, Jan 5");
  // A cached formatter moved to another zone and back.
  EXPECT_EQ(en.time(kathmandu), "02:50");
}

// Input text has one fixed form whatever the platform's language, so that what is written can be
// parsed back. Dates are day first: "05/01/2021" is 5 January, not 1 May.
TEST(AppDateFormatTest, InputFormatsIgnoreTheInterfaceLanguage) {
  // A time without a date parses to 1 January 1970, so the expected value carries that date.
  const CivilTime evening{1970, 1, 1, 21, 5};
  const CivilTime date{2021, 1, 5};
  for (const char* tag : {"en", "ar", "hi", "de", "ja"}) {
    // Lives for one pass of the loop, so each language is set up afresh.
    const ScopedPreferredLocales platform({*AppLocale::parse(QString::fromLatin1(tag))});
    EXPECT_EQ(AppDateFormat::timeInput().format(evening), "09:05 PM") << tag;
    EXPECT_EQ(AppDateFormat::numericDateInput().format(date), "05/01/2021") << tag;
  }
  EXPECT_EQ(AppDateFormat::timeInput().parse(u"09:05 PM"), evening);
  // 12 AM is hour 0, the case where simply keeping the written hour would give noon.
  EXPECT_EQ(AppDateFormat::timeInput().parse(u"12:00 AM"), (CivilTime{1970, 1, 1, 0, 0}));
  EXPECT_EQ(AppDateFormat::numericDateInput().parse(u"05/01/2021"), date);
  EXPECT_EQ(AppDateFormat::numericDateInput().parse(u"29/02/2024"), (CivilTime{2024, 2, 29}));

  // Covers empty input, a missing or unknown day period, an hour above 12, a minute above 59, text
  // after a valid time, and words. Each must give no value instead of a best guess.
  for (const char16_t* text : {u"", u"09:05", u"09:05 XM", u"13:05 PM", u"09:65 PM",
                               u"09:05 PM trailing", u"nine o'clock"})
    EXPECT_EQ(AppDateFormat::timeInput().parse(text), std::nullopt)
        << QString::fromUtf16(text).toStdString();
  // A lenient parser would roll "32/01/2021" over to 1 February and "29/02/2021" to 1 March; both
  // must be refused, as must month 13, other separators and trailing text.
  for (const char16_t* text :
       {u"", u"32/01/2021", u"05/13/2021", u"29/02/2021", u"05-01-2021", u"05/01/2021x"})
    EXPECT_EQ(AppDateFormat::numericDateInput().parse(text), std::nullopt)
        << QString::fromUtf16(text).toStdString();
}

class AppDateFormatSettingsTest : public ::testing::Test {
 protected:
  // Makes a new wrapper over the same box on each call, so a value set through one is seen through
  // the next.
  SettingsBox settings() { return SettingsBox(*m_box); }

  // The declaration order matters: the store needs the directory's path and the box needs the
  // store. Destruction runs in reverse, so the store is gone before the directory is.
  QTemporaryDir m_dir{meridale::test::tempRoot() + "/dates-XXXXXX"};
  BoxStore m_store{m_dir.path()};
  Box* m_box = QCoro::waitFor(m_store.openBox(SettingsBox::kBoxName));
};

TEST_F(AppDateFormatSettingsTest, OfReadsTheClockAndDigitSettingsWhenMade) {
  QWidget root;
  // Owned by root as its QObject parent, so it is deleted together with it.
  new LocalizationScope(&root, *AppLocale::parse(u"hi"));
  // Nothing is stored yet, so this pins the defaults: 12-hour clock and native digits.
  EXPECT_EQ(AppDateFormat::of(&root, settings()),
            AppDateFormat("hi", false, NumberingSystem::devanagari));

  QCoro::waitFor(settings().set(SettingsBox::kUse24HourFormat, true));
  QCoro::waitFor(settings().set(SettingsBox::kUseNativeDigits, false));
  // A formatter made after the changes picks both up, while the language still comes from the
  // scope.
  EXPECT_EQ(AppDateFormat::of(&root, settings()),
            AppDateFormat("hi", true, NumberingSystem::latin));

  // A stored value that is no bool reads as the default instead of failing every date.
  QCoro::waitFor(m_box->put(QString("use_24_hour_format"), QString("yes")));
  EXPECT_FALSE(AppDateFormat::of(&root, settings()).use24HourFormat());
  QCoro::waitFor(settings().set(SettingsBox::kLocalePreference, "de"));
  // Without a widget the language comes from the stored preference, although the scope on root is
  // still Hindi. The clock is 12-hour because the unusable "yes" is still stored, and native
  // digits were switched off above.
  EXPECT_EQ(AppDateFormat::detached(settings()),
            AppDateFormat("de", false, NumberingSystem::latin));
}

}  // namespace
