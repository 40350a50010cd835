/*
 * Checks how a locale turns integers, percentages, padded numbers, clock offsets and plain text
 * into its own digits, and which numbering system it gets. Tests without a fixture build the
 * format through native(), which passes no settings, while the fixture tests work on a settings
 * box in a temporary directory so that the stored digit choice takes part. The last two tests get
 * their format indirectly, once from the scope above a widget and once from the cached detached()
 * format, and change the locale or the setting between calls to see what follows.
 */
#include "app/l10n/app_number_format.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include "app/l10n/tests/test_locale.h"
#include "tests/support/qt_printers.h"

#include "app/l10n/locale_resolution.h"
#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/errors.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using namespace std::chrono_literals;

namespace {

// With null settings there is no stored choice to consult, and the locale's native digits are
// used: "hi" gives Devanagari here without any setup.
AppNumberFormat native(const char* tag) {
  return AppNumberFormat::forLocale(test::locale(tag), nullptr);
}

// The members depend on each other in declaration order: the store needs the directory, the box
// needs the store, and the settings refer to the box. Reordering them would use a member before it
// is built. Destruction runs in reverse, so the directory goes last.
class AppNumberFormatSettingsTest : public ::testing::Test {
 protected:
  SettingsBox& settings() { return m_settings; }
  void setNativeDigits(bool on) {
    test::runTask(settings().set(SettingsBox::kUseNativeDigits, on));
  }

  QTemporaryDir m_dir{meridale::test::tempRoot() + "/numbers-XXXXXX"};
  BoxStore m_store{m_dir.path()};
  Box* m_box = test::runTask(m_store.openBox(SettingsBox::kBoxName));
  SettingsBox m_settings{*m_box};
};

// Grouping and percent signs follow the locale, not just the digits: German groups with a full
// stop and puts a no-break space before the percent sign, while Arabic has separators and a
// percent sign of its own.
TEST(AppNumberFormatTest, IntegersAndPercentagesInTheLocalesDigitsAndSeparators) {
  struct Case {
    const char* locale;
    QString integer;  // of 1234
    QString percent;  // of 0.5
  };
  const Case cases[] = {
      {"en", "1,234", "50%"},
      {"de", "1.234", u"50\u00A0%"_qs},
      {"hi", u"१,२३४"_qs, u"५०%"_qs},              // the comma is kept: Devanagari has no separator
      {"ar", u"١٬٢٣٤"_qs, u"٥٠\u200E٪\u200E"_qs},  // ICU's bidi marks stay
      {"th", u"๑,๒๓๔"_qs, u"๕๐%"_qs},
      {"ur", u"۱٬۲۳۴"_qs, u"۵۰٪"_qs},
      {"zh-Hant", "1,234", "50%"},
  };
  for (const Case& c : cases) {
    const AppNumberFormat format = native(c.locale);
    EXPECT_EQ(format.integer(1234), c.integer) << c.locale;
    EXPECT_EQ(format.percent(0.5), c.percent) << c.locale;
  }
  // percent() takes a fraction and percentOfHundred() a value already scaled to a hundred, so 0.5
  // and 50 must give the same text.
  EXPECT_EQ(native("ar").percentOfHundred(50), native("ar").percent(0.5));
  EXPECT_TRUE(native("ar").percentOfHundred(50).contains(u'\u066A'));
  // The left-to-right mark comes before the minus sign, and grouping repeats every three digits.
  EXPECT_EQ(native("ar").integer(-1234567), u"\u200E-١٬٢٣٤٬٥٦٧"_qs);
}

TEST_F(AppNumberFormatSettingsTest, NativeDigitsOffKeepsTheFormattersOwnText) {
  setNativeDigits(false);
  for (const char* tag : {"ar", "bn", "mr", "hi", "th"}) {
    const AppNumberFormat format = AppNumberFormat::forLocale(test::locale(tag), &settings());
    EXPECT_EQ(format.numberingSystem(), NumberingSystem::latin) << tag;
    EXPECT_EQ(format.integer(1234), "1,234") << tag;
  }
  // Neither ICU's own native defaults nor the Arabic percent sign survive.
  EXPECT_EQ(AppNumberFormat::forLocale(test::locale("ar"), &settings()).percentOfHundred(50),
            u"50\u200E%\u200E"_qs);
  // The same box with the setting turned back on gives Arabic-Indic again, so forLocale() has to
  // read the stored value at each call.
  setNativeDigits(true);
  EXPECT_EQ(AppNumberFormat::forLocale(test::locale("ar"), &settings()).numberingSystem(),
            NumberingSystem::arabicIndic);
}

TEST_F(AppNumberFormatSettingsTest, AStoredValueThatIsNoBoolCountsAsNativeDigitsOn) {
  // Written through the box itself because setNativeDigits() accepts only a bool. The key must
  // stay equal to the one behind kUseNativeDigits: under any other key the test would pass without
  // testing anything, since an absent value also means native digits.
  test::runTask(m_box->put(QString("use_native_digits"), QString("no")));
  EXPECT_EQ(AppNumberFormat::forLocale(test::locale("hi"), &settings()).integer(5), u"५"_qs);
}

// Padding fills to two digits, drops the sign and leaves longer numbers whole, so -5 gives "05"
// and 123 stays "123".
TEST(AppNumberFormatTest, PaddedIntegerAndDurationClock) {
  const AppNumberFormat en = native("en");
  EXPECT_EQ(en.paddedInteger(5), "05");
  EXPECT_EQ(en.paddedInteger(-5), "05");
  EXPECT_EQ(en.paddedInteger(0), "00");
  EXPECT_EQ(en.paddedInteger(123), "123");
  // The smallest 64-bit value has no positive counterpart in its own type, so its magnitude, 2 to
  // the power 63, must not be computed by plain signed negation.
  EXPECT_EQ(en.paddedInteger(std::numeric_limits<std::int64_t>::min()), "9223372036854775808");

  // The sign is always written and comes from the whole duration, with zero counting as positive.
  // Seconds are cut off towards zero: -59s has no full minute but keeps its minus as "-0:00", and
  // -61s gives "-0:01" rather than "-0:02". Hours are not padded, minutes are.
  const std::pair<std::chrono::microseconds, const char*> clocks[] = {
      {0us, "+0:00"},        {-30min, "-0:30"}, {-90min, "-1:30"},
      {5h + 45min, "+5:45"}, {61s, "+0:01"},    {10h, "+10:00"},
      {-59s, "-0:00"},       {-61s, "-0:01"},   {-(14h + 15min), "-14:15"},
  };
  for (const auto& [duration, text] : clocks)
    EXPECT_EQ(en.durationClock(duration), QString::fromLatin1(text)) << text;
  EXPECT_EQ(native("hi").durationClock(5h + 45min), u"+५:४५"_qs);
  // Only the digits change here: the minus and the colon stay ASCII and no bidi mark is added,
  // unlike integer() for a negative Arabic number.
  EXPECT_EQ(native("ar").durationClock(-90min), u"-١:٣٠"_qs);
}

TEST(AppNumberFormatTest, DigitsMapsOnlyAsciiDigits) {
  // Holds what must pass through untouched next to ASCII digits: letters, signs, an emoji that
  // takes two UTF-16 units, and a digit that is already Arabic-Indic.
  const QString text = u"UTC+5:30 😀 ٣ x9"_qs;
  EXPECT_EQ(native("en").digits(text), text);
  EXPECT_EQ(native("hi").digits(text), u"UTC+५:३० 😀 ٣ x९"_qs);
  EXPECT_EQ(native("bn").digits(u"0123456789"), u"০১২৩৪৫৬৭৮৯"_qs);
  // Arabic separators are only for formatted numbers, not for the plain mapping.
  EXPECT_EQ(native("ar").digits(u"1,5.0%"), u"١,٥.٠%"_qs);
}

TEST(AppNumberFormatTest, NativeSystemsOfLanguages) {
  // Persian, Hebrew and Chinese are expected as latin like German, so hasNativeDigitsFor() must
  // answer false for them too.
  const std::pair<const char*, NumberingSystem> languages[] = {
      {"ar", NumberingSystem::arabicIndic}, {"ur", NumberingSystem::arabicIndicExtended},
      {"bn", NumberingSystem::bengali},     {"hi", NumberingSystem::devanagari},
      {"mr", NumberingSystem::devanagari},  {"gu", NumberingSystem::gujarati},
      {"pa", NumberingSystem::gurmukhi},    {"kn", NumberingSystem::kannada},
      {"ml", NumberingSystem::malayalam},   {"or", NumberingSystem::odia},
      {"ta", NumberingSystem::tamil},       {"te", NumberingSystem::telugu},
      {"th", NumberingSystem::thai},        {"de", NumberingSystem::latin},
      {"en", NumberingSystem::latin},       {"zh", NumberingSystem::latin},
      {"fa", NumberingSystem::latin},       {"he", NumberingSystem::latin},
  };
  for (const auto& [code, system] : languages) {
    EXPECT_EQ(nativeFor(QString::fromLatin1(code)), system) << code;
    EXPECT_EQ(AppNumberFormat::hasNativeDigitsFor(test::locale(code)),
              system != NumberingSystem::latin)
        << code;
  }
  // "iw" is the older code for Hebrew and is treated as "he", as the tag below shows. A region
  // after the language does not change the answer.
  EXPECT_FALSE(AppNumberFormat::hasNativeDigitsFor(test::locale("iw_IL")));
  EXPECT_TRUE(AppNumberFormat::hasNativeDigitsFor(test::locale("ar_EG")));
  EXPECT_EQ(native("iw_IL").localeTag(), "he-IL");
  EXPECT_EQ(native("zh_Hant_TW").localeTag(), "zh-Hant-TW");
}

TEST_F(AppNumberFormatSettingsTest, OfTakesTheScopesLocaleAndNeedsAScope) {
  QWidget root;
  QWidget child(&root);
  // No scope exists above the child yet, and of() throws instead of falling back to some default
  // locale.
  EXPECT_THROW(AppNumberFormat::of(&child, &settings()), BadStateError);
  new LocalizationScope(&root, test::locale("mr"));
  EXPECT_EQ(AppNumberFormat::of(&child, &settings()).integer(42), u"४२"_qs);
  setNativeDigits(false);
  EXPECT_EQ(AppNumberFormat::of(&child, &settings()).integer(42), "42");
}

TEST_F(AppNumberFormatSettingsTest, DetachedIsRebuiltOnlyWhenTheChoiceOrTheSettingChanges) {
  const ScopedPreferredLocales platform({test::locale("hi_IN")});
  // A stored preference wins over the platform's list, so "de" is expected although the platform
  // asks for Hindi.
  test::runTask(settings().set(SettingsBox::kLocalePreference, "de"));
  EXPECT_EQ(AppNumberFormat::detached(settings()), AppNumberFormat("de", NumberingSystem::latin));

  // Without a stored preference the platform decides, and hi_IN resolves to the supported "hi".
  test::runTask(settings().remove(SettingsBox::kLocalePreference));
  EXPECT_EQ(AppNumberFormat::detached(settings()),
            AppNumberFormat("hi", NumberingSystem::devanagari));
  {
    // Under the system choice a change of the platform's languages alone keeps the cache.
    const ScopedPreferredLocales other({test::locale("ar")});
    EXPECT_EQ(AppNumberFormat::detached(settings()).localeTag(), "hi");
  }
  // The setting is part of what the cache depends on, so this change alone forces a rebuild: the
  // locale stays "hi" and only the numbering system becomes latin.
  setNativeDigits(false);
  EXPECT_EQ(AppNumberFormat::detached(settings()), AppNumberFormat("hi", NumberingSystem::latin));
}

}  // namespace
