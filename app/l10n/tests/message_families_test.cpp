/*
 * Checks the app's whole message catalogue, both as a model and as the classes that give the
 * texts. The model tests walk its keys, aliases and locales, count the keys of each family and pin
 * which keys are neutral, repeat another key or are aliases. The text tests call the getters, in
 * every locale for the repetitions and mostly in English for placeholders and exact wording. The
 * tables here mirror the catalogue by hand, so a new key, mark or alias has to be entered here as
 * well before the tests pass again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "app/l10n/app_localizations_locales.h"
#include "app/l10n/generator/catalogue_model.h"
#include "app/l10n/tests/translated_texts.h"
#include "tests/support/qt_printers.h"

using namespace meridale;

namespace {

// localeOf() hands out references into this catalogue, so it has to outlive them.
const l10n::Catalogue& realCatalogue() { return test::loadedCatalogue(); }

// An unknown name throws, so a misspelt locale fails its test at once. The loop variable is a
// reference, which makes the result the catalogue's own entry and not a copy.
const l10n::Locale& localeOf(const std::string& name) {
  for (const l10n::Locale& locale : realCatalogue().locales)
    if (locale.name == name) return locale;
  throw std::runtime_error("no locale " + name);
}

// The family of a key: the longest prefix of the table that starts it.
std::string familyOf(const std::string& key) {
  // The order of the prefixes does not matter, since the search below compares lengths. A name
  // that extends another, such as "authUi" beside "auth", takes its keys away from the shorter
  // one.
  static const char* const kPrefixes[] = {"settings",       "onboarding",
                                          "authUi",         "auth",
                                          "forgotPassword", "entity",
                                          "home",           "changelog",
                                          "common",         "reminders",
                                          "shellError",     "shellMenu",
                                          "shellUpdate",    "shellForceUpdate",
                                          "shellUpload",    "shellContactDefaultsDescription",
                                          "appName",        "servicesUi",
                                          "notFound",       "devOptions",
                                          "devChangelog",   "paymentsPrivacyPolicy"};
  // Starts empty, so the first prefix that fits is taken and a key that fits none returns the
  // empty string. For "authUiEmailLabel" both "auth" (4 letters) and "authUi" (6) fit, and the
  // longer one is kept whichever comes first.
  std::string best;
  for (const char* prefix : kPrefixes)
    if (key.starts_with(prefix) && std::string(prefix).size() > best.size()) best = prefix;
  return best;
}

// Keys of these prefixes that another part of the catalogue gives (the source labels), or that
// a screen needs beyond its family (the location search's failed online search, the coordinates
// dialog's blank input, the in-app share sheet that stands in for the system's, the update
// check's answers a desktop framework would give, the start at login and missed mark that
// stand in for the system's own delivery of reminders, and the notice that this device's copy
// filled an emptied embedded cloud).
const std::set<std::string> kGivenElsewhere = {
    "entityUiSourceCustom", "entityUiSearchFailed", "entityCoordinatesRequired",
    "entityShareSheetCopyImage", "entityShareSheetCopyText", "entityShareSheetSaveFailed",
    "entityShareSheetSaveImage", "settingsNotificationsRemindersDescription",
    "settingsNotificationsBannerRemindersDescription", "authSignInErrorWithReason",
    "remindersFireTimePassed", "remindersNotScheduledHere", "settingsAccountUnavailableNote",
    "settingsAccountDeleteFailed", "shellUpdateUpToDateTitle", "shellUpdateUpToDateMessage",
    "shellUpdateCheckError", "remindersMissedTitle", "remindersStartAtLoginOfferTitle",
    "remindersStartAtLoginOfferMessage", "remindersStartAtLoginOfferAction",
    "settingsStartAtLoginTitle", "settingsStartAtLoginDescription",
    // Screen readers' names of the icon and colour
    // choices, of the search's clear button and of the time picker's typed fields.
    "entityIconFaceName", "entityIconHoliday", "entityIconBirthday", "entityIconAnniversary",
    "entityIconWork", "entityIconSchool", "entityIconTravel", "entityIconShopping",
    "entityIconSports", "entityColorTomato", "entityColorTangerine", "entityColorBanana",
    "entityColorBasil", "entityColorSage", "entityColorPeacock", "entityColorBlueberry",
    "entityColorLavender", "entityColorGrape", "entityColorFlamingo", "entityColorGraphite",
    "entityUiClearSearch", "entityUiPickerDateField", "entityUiPickerTimeField",
    "shellErrorRestoredFromDevice"};

TEST(MessageFamiliesTest, TemplateHoldsEachFamilyWithItsCount) {
  // These numbers add up to 720, the total checked at the end of the test. A new settings key
  // raises "settings" to 206 and the total to 721, so both places need the change.
  const std::map<std::string, int> expected = {
      {"settings", 205},     {"onboarding", 66},
      {"authUi", 34},        {"auth", 50},
      {"forgotPassword", 1}, {"entity", 157},
      {"home", 18},          {"changelog", 5},
      {"common", 5},         {"reminders", 44},
      {"shellError", 46},    {"shellMenu", 10},
      {"shellUpdate", 3},    {"shellForceUpdate", 5},
      {"shellUpload", 7},    {"shellContactDefaultsDescription", 1},
      {"appName", 1},        {"servicesUi", 37},
      {"notFound", 6},       {"devOptions", 13},
      {"devChangelog", 5},   {"paymentsPrivacyPolicy", 1}};
  // A family gets an entry only when one of its keys is met. A family that vanished is therefore
  // missing from this map, and the comparison fails as it does for a wrong number.
  std::map<std::string, int> counts;
  int elsewhere = 0;
  for (const l10n::Key& key : realCatalogue().keys) {
    // These keys have a family by their prefix too, so they must be left out before familyOf() is
    // asked. A new key entered in kGivenElsewhere raises both the catalogue's size and this
    // counter, which leaves the table and the total as they were.
    if (kGivenElsewhere.count(key.name)) {
      ++elsewhere;
      continue;
    }
    // A key without a family is reported by name and then counted under the empty string, so the
    // comparison of the maps fails too.
    const std::string family = familyOf(key.name);
    EXPECT_FALSE(family.empty()) << key.name << " belongs to no family";
    ++counts[family];
  }
  EXPECT_EQ(counts, expected);
  // 121 + 176 + 44 + 72 + 55 message keys beside the 205 of the settings screens (4 of them
  // count the changes not yet sent when logging out); the shell's
  // 72 hold the Minimize item that this desktop's Window menu adds itself; 10 more say why a
  // session ended, why a server is not trusted and that a link is unknown, 3 ask before a
  // provider account is linked, and 1 says who updates a build without an update feed. 7 more
  // write durations' units and the date and time picker's hints, 1 advises on a self-signed
  // certificate, 1 says that a picked file is not a picture, 2 say how long a sign-in lock or a
  // spent mail budget lasts, 1 marks a place whose zone the device cannot resolve, and 1 says a
  // linked guest's data stays on this computer.
  EXPECT_EQ(static_cast<int>(realCatalogue().keys.size()) - elsewhere, 720);
}

TEST(MessageFamiliesTest, MarksAndAliasesAreThoseTheScreensRelyOn) {
  // Neutral keys read the same in every language: version numbers, coordinate samples, markers and
  // short times. Taking the mark from a key, or giving it to another, changes this set.
  const std::set<std::string> neutral = {
      "settingsVersionLabel",        "settingsAboutVersionWithBuild",
      "settingsVersionFooter",       "appName",
      "entityCoordinatesExampleOne", "entityCoordinatesHelpSpacing",
      "entityCoordinatesHint",       "entityUiAverageMarker",
      "entityUiMedianMarker",        "entityUiAverageMedianMarker",
      "remindersTargetTime",         "servicesUiLeadAtTheMoment",
      "servicesUiLeadMinutesBefore", "servicesUiLeadOneHourBefore"};
  // Each key on the left takes its text from the key on the right. No target is itself a
  // repetition or an alias, so a text is found in one step: homeTitle leads to commonHome and ends
  // there.
  const std::map<std::string, std::string> sameAs = {
      {"settingsAboutEmailAction", "settingsAccountProviderEmail"},
      {"entityBackHomeLabel", "commonHome"},
      {"homeTitle", "commonHome"},
      {"entityCancelAction", "commonCancelAction"},
      {"homeCancelAction", "commonCancelAction"},
      {"commonTaskCancelAction", "commonCancelAction"},
      {"entityCoordinatesHelpDismiss", "entityUiDismiss"},
      {"commonDismissAction", "entityUiDismiss"},
      {"entityShareAction", "entityUiShare"},
      {"entityUiNameUnknown", "remindersUnknownEntity"},
      {"homeAddNewLabel", "homeAddNewTooltip"},
      {"entityClipboardImageMissing", "authClipboardImageMissing"},
      {"entityUploadAction", "authUploadAction"},
      {"entityUiErrorTitle", "servicesUiError"},
      {"entityNameLabel", "servicesUiName"},
      {"homeSortName", "servicesUiName"},
      {"entityLocationTypeTimezone", "settingsTimezoneTitle"},
      {"homeSettingsAction", "settingsSystemTitle"},
      {"remindersTitleFieldLabel", "remindersCardTitleLabel"},
      {"remindersSettingsTitle", "settingsRemindersTitle"},
      {"onboardingInternetRetryAction", "servicesUiTryAgain"},
      {"onboardingNextAction", "entityNextButton"},
      {"authUiEmailLabel", "settingsAccountProviderEmail"},
      {"authNameLabel", "servicesUiName"},
      {"homeSearchHint", "entityUiSearch"}};
  // Aliases are held in a list of their own in the catalogue, apart from the keys that carry a
  // sameAs mark. The family counts walk the keys alone.
  const std::map<std::string, std::string> aliases = {
      {"onboardingMoveToTrayAction", "settingsSystemTrayTitle"},
      {"commonPrivacyPolicyAction", "paymentsPrivacyPolicy"},
      {"authTermsLinkTitle", "settingsAboutTermsAction"},
      {"commonErrorTitle", "servicesUiError"},
      {"authUploadImageError", "entityImageUploadError"},
      {"devChangelogBodyLabel", "changelogBodyLabel"}};

  std::set<std::string> actualNeutral;
  std::map<std::string, std::string> actualSameAs, actualAliases;
  for (const l10n::Key& key : realCatalogue().keys) {
    if (key.neutral) actualNeutral.insert(key.name);
    if (!key.sameAs.empty()) actualSameAs[key.name] = key.sameAs;
    // exceptIn names the locales in which a key does not follow its target. Only en_US may be
    // named, and most keys leave the list empty; the search hint, tested further down, is the case
    // that differs there.
    if (!key.exceptIn.empty()) {
      EXPECT_EQ(key.exceptIn, std::vector<std::string>{"en_US"}) << key.name;
    }
  }
  for (const l10n::Alias& alias : realCatalogue().aliases) actualAliases[alias.name] = alias.target;
  EXPECT_EQ(actualNeutral, neutral);
  EXPECT_EQ(actualSameAs, sameAs);
  EXPECT_EQ(actualAliases, aliases);
}

using Getter = std::function<QString(const AppLocalizations&)>;
// Makes one braced pair of the getter's name as text, used in failure messages, and a lambda that
// calls it. It suits getters without arguments; those with placeholders are written out by hand in
// the table of neutral keys.
#define GETTER(name)                                          \
  {                                                           \
#name, [](const AppLocalizations& l) { return l.name(); } \
  }

// Every repetition, in every locale: a sameAs key or alias reads as its target, a neutral key as
// in English. Kept as translations land, the loop covers every locale the catalogue has.
TEST(MessageFamiliesTest, RepeatedAndNeutralTextsHoldInEveryLocale) {
  struct Pair {
    std::pair<const char*, Getter> key, target;
  };
  // Holds 24 of the 25 sameAs entries of the test above and then its six aliases. The one left
  // out, homeSearchHint, does not hold in en_US and has a loop of its own. A new sameAs key or
  // alias needs a row here as well as in the table above.
  const Pair pairs[] = {
      {GETTER(settingsAboutEmailAction), GETTER(settingsAccountProviderEmail)},
      {GETTER(entityBackHomeLabel), GETTER(commonHome)},
      {GETTER(homeTitle), GETTER(commonHome)},
      {GETTER(entityCancelAction), GETTER(commonCancelAction)},
      {GETTER(homeCancelAction), GETTER(commonCancelAction)},
      {GETTER(commonTaskCancelAction), GETTER(commonCancelAction)},
      {GETTER(entityCoordinatesHelpDismiss), GETTER(entityUiDismiss)},
      {GETTER(commonDismissAction), GETTER(entityUiDismiss)},
      {GETTER(entityShareAction), GETTER(entityUiShare)},
      {GETTER(entityUiNameUnknown), GETTER(remindersUnknownEntity)},
      {GETTER(homeAddNewLabel), GETTER(homeAddNewTooltip)},
      {GETTER(entityClipboardImageMissing), GETTER(authClipboardImageMissing)},
      {GETTER(entityUploadAction), GETTER(authUploadAction)},
      {GETTER(entityUiErrorTitle), GETTER(servicesUiError)},
      {GETTER(entityNameLabel), GETTER(servicesUiName)},
      {GETTER(homeSortName), GETTER(servicesUiName)},
      {GETTER(entityLocationTypeTimezone), GETTER(settingsTimezoneTitle)},
      {GETTER(homeSettingsAction), GETTER(settingsSystemTitle)},
      {GETTER(remindersTitleFieldLabel), GETTER(remindersCardTitleLabel)},
      {GETTER(remindersSettingsTitle), GETTER(settingsRemindersTitle)},
      {GETTER(onboardingInternetRetryAction), GETTER(servicesUiTryAgain)},
      {GETTER(onboardingNextAction), GETTER(entityNextButton)},
      {GETTER(authUiEmailLabel), GETTER(settingsAccountProviderEmail)},
      {GETTER(authNameLabel), GETTER(servicesUiName)},
      {GETTER(onboardingMoveToTrayAction), GETTER(settingsSystemTrayTitle)},
      {GETTER(commonPrivacyPolicyAction), GETTER(paymentsPrivacyPolicy)},
      {GETTER(authTermsLinkTitle), GETTER(settingsAboutTermsAction)},
      {GETTER(commonErrorTitle), GETTER(servicesUiError)},
      {GETTER(authUploadImageError), GETTER(entityImageUploadError)},
      {GETTER(devChangelogBodyLabel), GETTER(changelogBodyLabel)},
  };
  // Getters with placeholders get fixed sample values. Both sides of the comparison receive the
  // same ones, so a difference can come only from the wording around them.
  const std::pair<const char*, Getter> neutral[] = {
      GETTER(appName),
      GETTER(entityCoordinatesExampleOne),
      GETTER(entityCoordinatesHelpSpacing),
      GETTER(entityCoordinatesHint),
      GETTER(entityUiAverageMarker),
      GETTER(entityUiMedianMarker),
      GETTER(entityUiAverageMedianMarker),
      {"remindersTargetTime",
       [](const AppLocalizations& l) { return l.remindersTargetTime("d", "t"); }},
      {"settingsVersionLabel",
       [](const AppLocalizations& l) { return l.settingsVersionLabel("1"); }},
      {"settingsVersionFooter",
       [](const AppLocalizations& l) { return l.settingsVersionFooter("1"); }},
      {"settingsAboutVersionWithBuild",
       [](const AppLocalizations& l) { return l.settingsAboutVersionWithBuild("45", "2.3.0"); }},
  };
  const AppLocalizationsEn en;
  // The locale names come from the generated list, so a locale added there is covered without a
  // change here. Both checks go on after a failure and name the locale and the key, so one run
  // shows every text that differs.
  for (std::string_view name : appLocalizationsLocaleNames()) {
    const auto l10n = makeAppLocalizations(name);
    for (const Pair& p : pairs)
      EXPECT_EQ(p.key.second(*l10n), p.target.second(*l10n)) << name << " " << p.key.first;
    for (const auto& [key, getter] : neutral)
      EXPECT_EQ(getter(*l10n), getter(en)) << name << " " << key;
  }
  // homeSearchHint follows entityUiSearch everywhere but en_US, where it stays "Search".
  for (std::string_view name : appLocalizationsLocaleNames()) {
    const auto l10n = makeAppLocalizations(name);
    // In en_US the two texts differ on purpose; RegionalVariantsAndUntranslatedLanguages pins
    // both.
    if (name != "en_US") {
      EXPECT_EQ(l10n->homeSearchHint(), l10n->entityUiSearch()) << name;
    }
  }
  // The sizes are pinned so that a row lost from either table is noticed; the loops would simply
  // check less and still pass.
  EXPECT_EQ(std::size(pairs), 30u);
  EXPECT_EQ(std::size(neutral), 11u);
}

#undef GETTER

// The getters take their arguments in an order that need not be that of the sentence.
// remindersTargetTime("Tue, Mar 4", "9:30 AM") prints the time first, and the consent text prints
// its second argument before its first. The consent case passes the characters 1 and 2, which
// occur in no wording, so each place can be told apart in the result.
TEST(MessageFamiliesTest, PlaceholdersGoInTheirPlaces) {
  const AppLocalizationsEn l10n;
  // Counts are passed twice, as a number and as ready text: 1 gives "1 tag", while 0 and 2 give
  // "tags". An empty argument leaves the rest of the sentence untouched, spaces included, so "Edit
  // " keeps its trailing one.
  const std::pair<QString, QString> cases[] = {
      {l10n.entityTagCount(0, "0"), "0 tags"},
      {l10n.entityTagCount(1, "1"), "1 tag"},
      {l10n.entityTagCount(2, "2"), "2 tags"},
      {l10n.entityUiTimezoneCount(1, "1"), "1 timezone"},
      {l10n.entityUiTimezoneCount(12, "12"), "12 timezones"},
      {l10n.entityEditSystemTitle(""), "Edit "},
      {l10n.entityUiShareSubject("Tokyo"), "Tokyo's current time from Meridale:"},
      {l10n.entityUiShareTagSubject("#work, #family"), "#work, #family on Meridale:"},
      {l10n.entityUiEventLast("5 h"), "Last: 5 h ago"},
      {l10n.entityUiEventNext("2 m"), "Next: 2 m from now"},
      {l10n.changelogReleasedOn("4 March 2025"), "Released on 4 March 2025."},
      {l10n.remindersTargetTime("Tue, Mar 4", "9:30 AM"), "9:30 AM \u00B7 Tue, Mar 4"},
      {l10n.remindersTargetTimeWithZone("Tue, Mar 4", "9:30 AM", "Ho Chi Minh"),
       "9:30 AM in Ho Chi Minh \u00B7 Tue, Mar 4"},
      {l10n.remindersDefaultTitleForEntity("Ana", "9:30 AM"), "It's 9:30 AM for Ana"},
      {l10n.remindersDefaultTitleThere("9:30 AM"), "It's 9:30 AM there"},
      {l10n.remindersFiresAt("9:25 AM"), "Fires at 9:25 AM your time."},
      {l10n.remindersCreatedMessage("9:25 AM"), "You will be notified at 9:25 AM your time."},
      {l10n.remindersDeleteConfirmMessage(""),
       "You will not be notified about \"\". This cannot be undone."},
      {l10n.authRegisterAccountErrorWithReason(""), "Failed to register your account. "},
      {l10n.onboardingVerifyEmailSent(""),
       "We have sent a verification email to . Please check your inbox and click the link to "
       "verify your email address."},
      {l10n.onboardingResendAvailableIn("1:05"), "Resend available in 1:05."},
      {l10n.onboardingSystemTrayPrompt(l10n.onboardingSystemTrayMode()),
       "Would you like to move the app to the System Tray Mode for quick access?"},
      {l10n.authVerificationEmailSent("a@b.c"), "Verification email sent to a@b.c"},
      {l10n.shellUploadErrorWithDetails(""), "An error occurred while uploading.\n"},
      {l10n.authEmailFormConsent(QString(QChar(2)), QString(QChar(1))),
       "By continuing, you agree to our \u0001 and \u0002."},
      {l10n.servicesUiInTimeZone("UTC"), "In UTC"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Texts whose exact form is easy to get wrong: line breaks, trailing spaces, straight quotes and
// three full stops.
TEST(MessageFamiliesTest, EnglishTextsKeepTheirExactForm) {
  // Some texts here differ from another key by very little and must not be merged with it:
  // shellErrorRetryAction is "Try Again" and servicesUiTryAgain is "Try again". The last two rows
  // read aliases, which shows that an alias also gives the English text of its target.
  const AppLocalizationsEn l10n;
  const std::pair<QString, QString> cases[] = {
      {l10n.authAccountLinkedMessage(),
       "Your account has been linked successfully!\nAll your data has been backed up safely."},
      {l10n.onboardingInternetNeeded(), "Internet needed,\njust this once"},
      {l10n.onboardingWelcomeTagline(), "Your timezone\nsearches end here."},
      {l10n.onboardingSignIn(), "Sign in."},
      {l10n.authUiVerifyItsYouTitle(), "Verify that it's you"},
      {l10n.entityShareTitlePrefix(), "Share "},
      {l10n.entityCoordinateLocationSuggestionPrefix(),
       "A lot of locations already include coordinates. Click here to "},
      {l10n.entityCoordinatesHelpStepOne(), "1. Find them online by searching\n"},
      {l10n.entityCoordinatesHelpOr(), "\nor\n"},
      {l10n.entityCoordinatesHelpExample(), "\n\nExample:\n"},
      {l10n.entityCoordinatesHelpOrInline(), "\nor:"},
      {l10n.entityCoordinatesExampleOne(), "\"...25.2048\u00B0 N, 55.2708\u00B0 E...\""},
      {l10n.homeEmptyState(),
       "No people or places added yet.\nAdd one by tapping the \"+\" button."},
      {l10n.homeNoSearchResults(),
       "You do not have any\nperson, place, or tag saved with that name.\n\nLook up a new place?"},
      {l10n.shellForceUpdateTitle(), "Update \nRequired!"},
      {l10n.shellMenuCheckForUpdates(), "Check for updates..."},
      {l10n.shellErrorMessageVariant29(), "Someone sneezed wrong in 1985 and broke our server..."},
      {l10n.shellErrorRetryAction(), "Try Again"},
      {l10n.servicesUiTryAgain(), "Try again"},
      {l10n.notFoundHeadline(), "Wrong time.\nWrong place."},
      {l10n.devOptionsShowUrlBarDescription(),
       "Shows a url navigation bar at the top of the screen."},
      {l10n.remindersLeadTimeOneHour(), "1 hour before"},
      {l10n.commonDeleteAction(), "Delete"},
      {l10n.onboardingMoveToTrayAction(), "Move to System Tray"},
      {l10n.devChangelogBodyLabel(), "Body"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(MessageFamiliesTest, RegionalVariantsAndUntranslatedLanguages) {
  const AppLocalizationsEn en;
  const AppLocalizationsEnUs us;
  // en_US has its own longer text for entityUiSearch. homeSearchHint repeats that key elsewhere
  // but is excepted in en_US, so it keeps the short "Search". Australian English has no text of
  // its own here and reads as plain English.
  EXPECT_EQ(us.entityUiSearch(), "Search city, country, or timezone");
  EXPECT_EQ(us.homeSearchHint(), "Search");
  EXPECT_EQ(AppLocalizationsEnAu().entityUiSearch(), "Search");
  // en_US gives exactly one text of its own.
  std::set<std::string> givenByUs;
  // texts holds what the locale's own source gives, without what it takes over from English, so a
  // second American text would show up in this set.
  for (const auto& [key, texts] : localeOf("en_US").texts) givenByUs.insert(key);
  EXPECT_EQ(givenByUs, std::set<std::string>{"entityUiSearch"});

  // Under de these families are English but for the common set and the share word.
  const l10n::Locale& de = localeOf("de");
  // may lists the keys that German is allowed to translate. Settings, notFound and the share word
  // are let through, and any other key is reported. ADD_FAILURE does not stop the loop, so all
  // such keys are named in one run.
  for (const std::string& key : de.may) {
    const std::string family = familyOf(key);
    if (family == "settings" || family == "notFound" || key == "entityUiShare") continue;
    ADD_FAILURE() << "de may translate " << key;
  }
  // The same rule seen from the generated class: a text that German does not translate comes out
  // in English and is not left empty. If a translation of one of these families lands, both the
  // loop above and these lines have to change.
  const AppLocalizationsDe german;
  EXPECT_EQ(german.onboardingSkipAction(), "Skip");
  EXPECT_EQ(german.authDeleteAccountWarning(), en.authDeleteAccountWarning());
  EXPECT_EQ(german.shellMenuAbout(), "About Meridale");
  EXPECT_EQ(german.entityShareTitlePrefix(), "Share ");
  // The sample "x" goes into both texts, so the whole sentence can be compared, placeholder
  // included. Chinese takes this reminder text from English as well.
  EXPECT_EQ(AppLocalizationsZh().remindersDeleteConfirmMessage("x"),
            en.remindersDeleteConfirmMessage("x"));
}

}  // namespace
