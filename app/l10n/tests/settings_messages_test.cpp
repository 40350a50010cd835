/*
 * Compares the getters of the English localizations, and of two regional classes, with literal
 * texts. Plain texts sit in one table, while messages with placeholders are called with sample
 * arguments so that the order of the arguments is tested as well. The tests build their own
 * localization objects and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"

#include "app/l10n/app_localizations_locales.h"

using namespace meridale;

namespace {

// The texts whose exact form is easy to get wrong: trailing spaces, capitals, ellipses, the
// language names that differ from their choice's English label, and keys that repeat others.
TEST(SettingsMessagesTest, EnglishTextsOfTheSettingsScreens) {
  const AppLocalizationsEn l10n;
  // Both halves of a pair are QStrings, so a row can also compare two getters: the email row
  // demands that the About action and the account provider keep the same word, whatever it is.
  const std::pair<QString, QString> cases[] = {
      {l10n.settingsSystemTitle(), "Settings"},
      {l10n.settingsGeneralHeading(), "GENERAL"},
      {l10n.settingsLogOutConfirmMessage(),
       "You will be logged out of your account. You can log back in later."},
      {l10n.settingsDensityStandard(), "Standard"},
      {l10n.settingsTimeStepsFiveMinutes(), "5 Minutes"},
      {l10n.settingsWidgetsRefreshed(), "Widgets refreshed successfully!"},
      {l10n.settingsSystemBrightness(), "Same as System"},
      {l10n.settingsTimezoneLocalNoteTitle(), "Note: "},
      {l10n.settingsTimezoneAutoDetectErrorDescription(),
       "Meridale could not use the timezone reported by this device. Your saved timezone will be "
       "used instead."},
      {l10n.settingsLanguageSystem(), "System default"},
      {l10n.settingsLanguageEnglishUnitedStates(), "English (United States)"},
      {l10n.settingsLanguageEnglishUnitedKingdom(), "English (United Kingdom)"},
      {l10n.settingsLanguageEnglishin(), "English (India)"},
      {l10n.settingsLanguagePortuguesebr(), "Portuguese (Brazil)"},
      {l10n.settingsLanguageChinesehant(), "Chinese (Traditional)"},
      {l10n.settingsVersionChecking(), "Checking..."},
      {l10n.settingsAboutViewLicensesAction(), "View Licenses"},
      {l10n.settingsLicensesTitle(), "Licenses"},
      {l10n.settingsAboutEmailAction(), l10n.settingsAccountProviderEmail()},
      {l10n.settingsAccountSignUpWithTwitter(), "Sign up with X/Twitter"},
      {l10n.settingsAccountDeleteTitle(), "Delete account"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows all the wrong
  // texts.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(SettingsMessagesTest, MessagesWithPlaceholders) {
  const AppLocalizationsEn l10n;
  // The build number is the first argument although it is printed last: ("45", "2.3.0") gives
  // "v2.3.0 (45)". Both are strings, so a swap would compile and show up here.
  EXPECT_EQ(l10n.settingsAboutVersionWithBuild("45", "2.3.0"), "v2.3.0 (45)");
  EXPECT_EQ(l10n.settingsVersionLabel("2.3.0"), "v2.3.0");
  // The footer takes whatever text stands for the version, here the one shown while it is being
  // checked, and must not put a "v" before it.
  EXPECT_EQ(l10n.settingsVersionFooter(l10n.settingsVersionChecking()), "MERIDALE Checking...");
  EXPECT_EQ(l10n.settingsChangelogVersionTitle("1.4"), "Changelog v1.4");
  EXPECT_EQ(l10n.settingsTimezoneAutoDetectSystemValue(""), "System returned: ");
  EXPECT_EQ(l10n.settingsTimezoneAutoDetectSystemValue("Etc/Unknown"),
            "System returned: Etc/Unknown");
}

TEST(SettingsMessagesTest, MakerNoticesNameTheMaker) {
  const AppLocalizationsEn l10n;
  // Only the maker's name is looked for, so the rest of a notice can be reworded without touching
  // this test.
  for (const QString& notice : {l10n.settingsAboutCopyright(), l10n.settingsLicensesLegalese(),
                                l10n.settingsCopyrightFooter()})
    EXPECT_TRUE(notice.contains("Tollgrove")) << notice.toStdString();
}

// Until translations land the variants give the template for these keys and keep their classes.
TEST(SettingsMessagesTest, RegionalClassesInheritTheEnglishTemplate) {
  // The first call goes through a variant of English, the one below through a variant of another
  // language; both must end at the English text, placeholders filled in.
  const AppLocalizationsEnUs us;
  EXPECT_EQ(us.settingsLanguageTitle(), "Language");
  EXPECT_EQ(AppLocalizationsZhHant().settingsAboutVersionWithBuild("45", "2.3.0"), "v2.3.0 (45)");
}

}  // namespace
