/*
 * Checks the way from a language tag to a catalogue: parsing the tag, choosing one supported
 * locale for a list of preferred ones, and finding the class that holds its texts. The choice has
 * an answer for every list tried here, with "en" as the last resort, while the class lookup throws
 * for a language it lacks, so a locale from outside has to be resolved first. Tests that depend on
 * the platform's list replace it through ScopedPreferredLocales for the length of a block.
 */
#include "app/l10n/locale_resolution.h"

#include <gtest/gtest.h>

#include "app/l10n/tests/test_locale.h"
#include "tests/support/qt_printers.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"

using namespace meridale;

namespace {

QList<AppLocale> locales(std::initializer_list<const char*> tags) {
  QList<AppLocale> out;
  for (const char* tag : tags) out.append(test::locale(tag));
  return out;
}

// Parsing accepts hyphens and underscores, puts the case right and swaps old codes for current
// ones: "iw_IL" becomes "he_IL" and "de_DD" becomes "de_DE". Text without a usable language, such
// as "_US" or "C", gives nullopt.
TEST(AppLocaleTest, ParsesTagsAndReplacesDeprecatedCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US", "en_US"},     {"zh-Hant-TW", "zh_Hant_TW"},
      {"EN-us", "en_US"},     {"iw_IL", "he_IL"},
      {"in", "id"},           {"mo", "ro"},
      {"de_DD", "de_DE"},     {"es-419", "es_419"},
      {"no", "no"},           {"en-US-u-va-posix", "en_US"},  // extensions are ignored
      {"sr_latn", "sr_Latn"},
  };
  for (const auto& [tag, expected] : cases)
    EXPECT_EQ(AppLocale::parse(QString::fromLatin1(tag))->toString(), expected) << tag;
  for (const char* notALocale : {"", "C", "e", "english", "12", "_US"})
    EXPECT_EQ(AppLocale::parse(QString::fromLatin1(notALocale)), std::nullopt) << notALocale;
  // The constructor throws where parse() would return nullopt; a single letter is no script code.
  EXPECT_THROW(AppLocale(u"en", u"L", u""), std::invalid_argument);
}

// The 52 locales share 43 language codes; the other nine are variants such as en_GB, pt_PT and
// zh_Hant. A new locale changes the first number, and the second too if its language is new.
TEST(LocaleResolutionTest, SupportsTheFiftyTwoLocalesEnglishFirst) {
  ASSERT_EQ(appSupportedLocales().size(), 52);
  EXPECT_EQ(appSupportedLocales().first().toString(), "en");
  EXPECT_EQ(appSupportedLocales().last().toString(), "zh_Hant");
  EXPECT_EQ(appSupportedLanguageCodes().size(), 43);
}

// An exact match comes first, then a match by language, then one by country. For fr_CH, fr_CA the
// exact fr_CA wins although it is second; for fr_CH, de_DE neither is exact, so the earlier
// language gives fr. No script is guessed from a country: zh_TW gives zh, not zh_Hant.
TEST(LocaleResolutionTest, SelectsTheSupportedLocaleForThePreferredList) {
  struct Case {
    std::initializer_list<const char*> preferred;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "en"},
      {{"de_CH"}, "de"},
      {{"pt_BR"}, "pt"},
      {{"pt_PT"}, "pt_PT"},
      {{"es_419"}, "es"},
      {{"es_MX"}, "es_MX"},
      {{"en_NZ"}, "en"},
      {{"en_IN"}, "en_IN"},
      {{"zh_Hant_TW"}, "zh_Hant"},
      {{"zh_TW"}, "zh"},
      {{"iw_IL"}, "he"},
      {{"in_ID"}, "id"},
      {{"mo"}, "ro"},
      {{"cy_GB"}, "en_GB"},  // unsupported language, supported country
      {{"ga_IE"}, "en"},
      {{"xx"}, "en"},
      {{"cy_GB", "de"}, "de"},  // a language match anywhere beats a country match
      {{"fr_CH", "fr_CA"}, "fr_CA"},
      {{"fr_CH", "de_DE"}, "fr"},
      {{"cy_CA", "fr_CH"}, "fr"},  // the first country match stays behind the later language
      {{"ga_IE", "xx_MX"}, "es_MX"},
  };
  for (const Case& c : cases) {
    const AppLocale selected = selectAppLocale(locales(c.preferred), appSupportedLocales());
    EXPECT_EQ(selected.toString(), c.expected) << *c.preferred.begin();
  }
}

TEST(LocaleResolutionTest, ResolvesTheGivenLocaleBeforeThePlatforms) {
  const ScopedPreferredLocales platform(locales({"fr_CA", "de"}));
  EXPECT_EQ(resolveAppLocale(std::nullopt).toString(), "fr_CA");
  EXPECT_EQ(resolveAppLocale(test::locale("en_GB")).toString(), "en_GB");
  EXPECT_EQ(resolveAppLocale(test::locale("pt_BR")).toString(), "pt");
  EXPECT_EQ(lookupAppLocalizationsFor(std::nullopt)->localeName(), "fr_CA");
  EXPECT_EQ(lookupAppLocalizationsFor(test::locale("zh_Hant"))->localeName(), "zh_Hant");
  {
    // An empty platform list leads to English. The override ends with this block, and the last
    // check of the test shows the outer list back in force.
    const ScopedPreferredLocales none({});
    EXPECT_EQ(lookupAppLocalizationsFor(std::nullopt)->localeName(), "en");
  }
  EXPECT_EQ(platformPreferredLocales(), locales({"fr_CA", "de"}));
}

TEST(LocaleResolutionTest, LooksUpTheClassByScriptThenCountryThenLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_Hant_CN", "zh_Hant"}, {"zh_TW", "zh"},    {"en_NZ", "en"},    {"en_US", "en_US"},
      {"fr_CH", "fr"},           {"fr_CA", "fr_CA"}, {"pt_PT", "pt_PT"}, {"iw", "he"},
      {"es_MX", "es_MX"},        {"en_GB", "en_GB"}, {"no", "no"},
  };
  for (const auto& [tag, expected] : cases)
    EXPECT_EQ(lookupAppLocalizations(test::locale(tag))->localeName(), expected) << tag;
  // Ties the list of supported locales to the lookup: a locale listed without a class of its own
  // would get another locale's name here.
  for (const AppLocale& supported : appSupportedLocales())
    EXPECT_EQ(lookupAppLocalizations(supported)->localeName(), supported.toString());
}

TEST(LocaleResolutionTest, AnUnsupportedLanguageFailsWithTheLocaleInTheMessage) {
  try {
    lookupAppLocalizations(test::locale("xx"));
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "AppLocalizations.delegate failed to load unsupported locale \"xx\".");
  }
  // selectAppLocale() turns cy_GB into en_GB by its country, but the lookup needs a known language
  // and refuses it.
  EXPECT_THROW(lookupAppLocalizations(test::locale("cy_GB")), std::invalid_argument);
}

// Support depends on the language alone, so zh_Latn_XX passes with a script and country that no
// catalogue has, and cy_GB fails although its country is supported.
TEST(LocaleResolutionTest, DelegateSupportsLanguagesWhateverTheirCountry) {
  const AppLocalizationsDelegate& delegate = AppLocalizationsDelegate::instance();
  EXPECT_TRUE(delegate.isSupported(test::locale("de_AT")));
  EXPECT_TRUE(delegate.isSupported(test::locale("iw")));
  EXPECT_TRUE(delegate.isSupported(test::locale("zh_Latn_XX")));
  EXPECT_FALSE(delegate.isSupported(test::locale("cy_GB")));
  EXPECT_EQ(delegate.load(test::locale("en_AU"))->localeName(), "en_AU");
  EXPECT_FALSE(delegate.shouldReload(delegate));
}

}  // namespace
