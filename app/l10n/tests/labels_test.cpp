/*
 * Checks the labels shown for sign-in views, reminder lead times, and the sources of names and
 * photos, in several languages. Sign-in labels are reached either by loading them from the
 * delegate for a locale or through the scope above a widget. The other labels come from
 * localizedLabel(), which takes a catalogue or a widget and, for lead times, also the settings
 * that decide the digits. A last test compares catalogue texts with each other.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include "app/l10n/tests/test_locale.h"
#include "tests/support/qt_printers.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/enumeration_labels.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/sign_in_labels.h"
#include "app/settings_boxes/settings_box.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;

namespace {

using Label = QString (SignInViewLabels::*)() const;

// Pairs a member function with its expected text, so that one loop can call every label on
// whichever labels object was loaded.
struct Mapped {
  Label label;
  const char* english;
};

// The 36 labels that answer from the catalogue, with the catalogue's English.
const Mapped kMapped[] = {
    {&SignInViewLabels::forgotPasswordViewTitle, "Forgotten password"},
    {&SignInViewLabels::forgotPasswordHintText,
     "Provide your email and we will send you a link to reset your password"},
    {&SignInViewLabels::forgotPasswordButtonLabel, "Forgotten password?"},
    {&SignInViewLabels::resetPasswordButtonLabel, "Reset password"},
    {&SignInViewLabels::passwordResetEmailSentText,
     "We've sent you an email with a link to reset your password. Please check your emails."},
    {&SignInViewLabels::emailInputLabel, "Email"},
    {&SignInViewLabels::emailIsRequiredErrorText, "Email is required"},
    {&SignInViewLabels::isNotAValidEmailErrorText, "Provide a valid email"},
    {&SignInViewLabels::emailIsNotVerifiedText, "Email is not verified"},
    {&SignInViewLabels::passwordInputLabel, "Password"},
    {&SignInViewLabels::passwordIsRequiredErrorText, "Password is required"},
    {&SignInViewLabels::confirmPasswordInputLabel, "Confirm password"},
    {&SignInViewLabels::confirmPasswordIsRequiredErrorText, "Confirm your password"},
    {&SignInViewLabels::confirmPasswordDoesNotMatchErrorText, "Passwords do not match"},
    {&SignInViewLabels::signInText, "Sign in"},
    {&SignInViewLabels::signInActionText, "Sign in"},
    {&SignInViewLabels::signInHintText, "Already have an account?"},
    {&SignInViewLabels::registerText, "Register"},
    {&SignInViewLabels::registerHintText, "Don't have an account?"},
    {&SignInViewLabels::registerActionText, "Register"},
    {&SignInViewLabels::signInWithPhoneButtonText, "Sign in with phone"},
    {&SignInViewLabels::smsAutoresolutionFailedError,
     "Failed to resolve SMS code automatically. Please enter your code manually"},
    {&SignInViewLabels::checkEmailHintText,
     "Please check your email and click the link to verify your email address."},
    {&SignInViewLabels::verificationEmailSentText, "Verification email sent"},
    {&SignInViewLabels::waitingForEmailVerificationText, "Waiting for email verification"},
    {&SignInViewLabels::resendVerificationEmailButtonLabel, "Resend verification email"},
    {&SignInViewLabels::continueText, "Next"},
    {&SignInViewLabels::verifyItsYouText, "Verify that it's you"},
    {&SignInViewLabels::unlinkProviderAlertTitle, "Unlink provider"},
    {&SignInViewLabels::unlinkProviderAlertMessage,
     "Are you sure you want to unlink this provider?"},
    {&SignInViewLabels::confirmUnlinkButtonLabel, "Unlink"},
    {&SignInViewLabels::deleteAccount, "Delete account"},
    {&SignInViewLabels::cancelLabel, "Cancel"},
    {&SignInViewLabels::goBackButtonLabel, "Go back"},
    {&SignInViewLabels::dismissButtonLabel, "Dismiss"},
    {&SignInViewLabels::unknownError, "An unknown error occurred"},
};

TEST(SignInLabelsTest, TheMappedLabelsAnswerFromTheCatalogueInEveryLanguage) {
  // All three are expected in English: German and Traditional Chinese give no texts of their own
  // for these keys and fall back to the template. Translating one of the keys in either language
  // means taking that language out of this loop.
  for (const char* tag : {"en", "de", "zh_Hant"}) {
    const auto labels = VellFirebaseUILocalizationsDelegate::instance().load(test::locale(tag));
    for (const Mapped& m : kMapped)
      EXPECT_EQ(((*labels).*m.label)(), QString::fromUtf8(m.english)) << tag << ": " << m.english;
    // Labels outside the table keep the views' built-in English.
    EXPECT_EQ(labels->signInWithGoogleButtonText(), "Sign in with Google") << tag;
  }
  // A language with texts of its own answers in them.
  const auto hindi = VellFirebaseUILocalizationsDelegate::instance().load(test::locale("hi"));
  // Compared with the catalogue instead of a literal, so the Hindi wording can change without
  // touching the test.
  EXPECT_EQ(hindi->forgotPasswordViewTitle(),
            lookupAppLocalizationsFor(test::locale("hi"))->authUiForgotPasswordTitle());
  // A label outside the table stays English even in a language that translates the others.
  EXPECT_EQ(hindi->signInWithGoogleButtonText(), "Sign in with Google");
}

TEST(SignInLabelsTest, TheDelegateSupportsOnlyExactlySupportedLocales) {
  // A locale counts only when it is itself in the supported list, without resolving to a relative:
  // en_GB passes but en_NZ does not, although "en" is supported. "iw" passes as the older code for
  // Hebrew.
  const auto& delegate = VellFirebaseUILocalizationsDelegate::instance();
  for (const char* tag : {"en", "en_GB", "de", "zh_Hant", "pt_PT", "iw"})
    EXPECT_TRUE(delegate.isSupported(test::locale(tag))) << tag;
  for (const char* tag : {"en_NZ", "de_AT", "zh_Hant_TW", "zh_TW", "cy"})
    EXPECT_FALSE(delegate.isSupported(test::locale(tag))) << tag;
  // Handing the delegate to itself stands for a rebuild in which nothing changed, so no reload may
  // be asked for.
  EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(SignInLabelsTest, TheScopeCarriesTheLabelsOfItsLocale) {
  QWidget root;
  QWidget child(&root);
  // Compares addresses, not texts: without a scope, of() must return the shared default object
  // itself.
  EXPECT_EQ(&SignInViewLabels::of(&child), &SignInViewLabels::defaults());
  auto* scope = new LocalizationScope(&root, test::locale("de"));
  // Kept to recognise the object later. After setLocale() the pointer is only compared and not
  // dereferenced, because the scope may have dropped the old labels by then.
  const SignInViewLabels* german = &SignInViewLabels::of(&child);
  EXPECT_NE(dynamic_cast<const VellFirebaseUILabels*>(german), nullptr);
  EXPECT_EQ(german->forgotPasswordViewTitle(), "Forgotten password");
  // Changing the locale on the existing scope must reach the child as well, without a new scope
  // being made.
  scope->setLocale(test::locale("hi"));
  EXPECT_NE(&SignInViewLabels::of(&child), german);
}

// Declaration order matters: directory, store, box and settings each rely on the one before, and
// they are torn down in reverse.
class EnumerationLabelsTest : public ::testing::Test {
 protected:
  QTemporaryDir m_dir{meridale::test::tempRoot() + "/labels-XXXXXX"};
  BoxStore m_store{m_dir.path()};
  Box* m_box = test::runTask(m_store.openBox(SettingsBox::kBoxName));
  SettingsBox m_settings{*m_box};
};

TEST_F(EnumerationLabelsTest, LeadTimesTakeTheViewsDigits) {
  QWidget root;
  new LocalizationScope(&root, test::locale("en"));
  const char* const english[] = {
      "At the exact time", "1 minute before",  "2 minutes before",  "3 minutes before",
      "4 minutes before",  "5 minutes before", "10 minutes before", "15 minutes before",
      "30 minutes before", "1 hour before",
  };
  // The table is read by position and the bound comes from kReminderLeadTimes, so a new lead time
  // needs its text at the same place in the table; with too few entries the loop would read past
  // its end.
  for (std::size_t i = 0; i < kReminderLeadTimes.size(); ++i)
    EXPECT_EQ(localizedLabel(kReminderLeadTimes[i], &root, &m_settings), english[i]);

  QWidget hindi;
  new LocalizationScope(&hindi, test::locale("hi"));
  // Nothing has been stored in the box yet, and the absent setting counts as native digits on.
  const QString native = localizedLabel(ReminderLeadTime::fiveMinutes, &hindi, &m_settings);
  EXPECT_TRUE(native.contains(u'५')) << native.toStdString();
  EXPECT_FALSE(native.contains(u'5')) << native.toStdString();
  // Thirty is written ३०, so exactly one Devanagari three must appear. A count of 0 would mean
  // unmapped digits.
  EXPECT_EQ(localizedLabel(ReminderLeadTime::thirtyMinutes, &hindi, &m_settings).count(u'३'), 1);

  // The widget and its scope stay as they are and only the setting changes, so the label has to
  // look the setting up at each call.
  test::runTask(m_settings.set(SettingsBox::kUseNativeDigits, false));
  const QString latin = localizedLabel(ReminderLeadTime::fiveMinutes, &hindi, &m_settings);
  EXPECT_TRUE(latin.contains(u'5')) << latin.toStdString();
  EXPECT_FALSE(latin.contains(u'५'));
}

TEST(SourceLabelsTest, CatalogueSourcesAndFixedServiceNames) {
  // Service names are proper names and must read the same in each supported locale, whereas
  // "Custom", "Contact" and "Icon" below come from the catalogue and are checked in English.
  for (const AppLocale& supported : appSupportedLocales()) {
    const auto l10n = lookupAppLocalizations(supported);
    EXPECT_EQ(localizedLabel(NameSource::github, *l10n), "GitHub");
    EXPECT_EQ(localizedLabel(PhotoSource::github, *l10n), "GitHub");
    EXPECT_EQ(localizedLabel(NameSource::slack, *l10n), "Slack");
    EXPECT_EQ(localizedLabel(PhotoSource::discord, *l10n), "Discord");
  }
  const auto en = lookupAppLocalizations(test::locale("en"));
  EXPECT_EQ(localizedLabel(NameSource::custom, *en), "Custom");
  EXPECT_EQ(localizedLabel(NameSource::contact, *en), "Contact");
  EXPECT_EQ(localizedLabel(PhotoSource::icon, *en), "Icon");
  EXPECT_EQ(localizedLabel(PhotoSource::custom, *en), "Custom");
  EXPECT_EQ(localizedLabel(PhotoSource::contact, *en), "Contact");

  // The overload that takes a widget must find the catalogue of the scope above it, here Arabic,
  // and agree with a direct lookup.
  QWidget root;
  new LocalizationScope(&root, test::locale("ar"));
  EXPECT_EQ(localizedLabel(PhotoSource::custom, &root),
            AppLocalizations::of(&root).entityUiSourceCustom());
}

// The verification link's snacks show over any page: they name no button that only some pages
// have.
TEST(SourceLabelsTest, VerificationLinkSnacksNameNoButton) {
  // Runs over every supported locale because a translation can repeat a button's wording even
  // where the English does not. Both snacks are checked against both buttons, ignoring case, since
  // a label may appear in lower case inside a sentence.
  for (const AppLocale& supported : appSupportedLocales()) {
    const auto l10n = lookupAppLocalizations(supported);
    // Adds the locale to any failure below, whose own message shows only the snack's text.
    SCOPED_TRACE(l10n->localeName().toStdString());
    for (const QString& snack :
         {l10n->authActionVerifyLinkExpired(), l10n->authActionVerifyLinkUsed()})
      for (const QString& button :
           {l10n->onboardingResendEmail(), l10n->authUiResendVerificationEmailAction()})
        EXPECT_FALSE(snack.contains(button, Qt::CaseInsensitive)) << snack.toStdString();
  }
}

}  // namespace
