#pragma once

#include <memory>

#include "app/l10n/app_locale.h"
#include "app/l10n/sign_in_view_labels.h"

namespace meridale {

class AppLocalizations;

/// The application's labels of the sign-in views: 36 of them answer with catalogue messages,
/// read on each ask; the others keep the views' built-in English in every language. Here they
/// label this app's own sign-in views.
class VellFirebaseUILabels : public SignInViewLabels {
 public:
  explicit VellFirebaseUILabels(std::shared_ptr<const AppLocalizations> localizations)
      : m_l10n(std::move(localizations)) {}

  QString forgotPasswordViewTitle() const override;
  QString forgotPasswordHintText() const override;
  QString forgotPasswordButtonLabel() const override;
  QString resetPasswordButtonLabel() const override;
  QString passwordResetEmailSentText() const override;
  QString emailInputLabel() const override;
  QString emailIsRequiredErrorText() const override;
  QString isNotAValidEmailErrorText() const override;
  QString emailIsNotVerifiedText() const override;
  QString passwordInputLabel() const override;
  QString passwordIsRequiredErrorText() const override;
  QString confirmPasswordInputLabel() const override;
  QString confirmPasswordIsRequiredErrorText() const override;
  QString confirmPasswordDoesNotMatchErrorText() const override;
  QString signInText() const override;
  QString signInActionText() const override;
  QString signInHintText() const override;
  QString registerText() const override;
  QString registerHintText() const override;
  QString registerActionText() const override;
  QString signInWithPhoneButtonText() const override;
  QString smsAutoresolutionFailedError() const override;
  QString checkEmailHintText() const override;
  QString verificationEmailSentText() const override;
  QString waitingForEmailVerificationText() const override;
  QString resendVerificationEmailButtonLabel() const override;
  QString continueText() const override;
  QString verifyItsYouText() const override;
  QString unlinkProviderAlertTitle() const override;
  QString unlinkProviderAlertMessage() const override;
  QString confirmUnlinkButtonLabel() const override;
  QString linkProviderAlertTitle() const override;
  QString linkProviderAlertMessage(const QString& email) const override;
  QString confirmLinkButtonLabel() const override;
  QString deleteAccount() const override;
  QString cancelLabel() const override;
  QString goBackButtonLabel() const override;
  QString dismissButtonLabel() const override;
  QString unknownError() const override;

 private:
  std::shared_ptr<const AppLocalizations> m_l10n;
};

/// Loads the sign-in labels of a locale for a localization scope (this app's sign-in views).
class VellFirebaseUILocalizationsDelegate {
 public:
  /// The one instance.
  static const VellFirebaseUILocalizationsDelegate& instance();

  /// Whether a supported locale equals locale in language, script and country.
  bool isSupported(const AppLocale& locale) const;

  /// New labels over lookupAppLocalizations of locale, at once. Throws like it.
  std::shared_ptr<const SignInViewLabels> load(const AppLocale& locale) const;

  /// Always false: a new locale loads its own labels.
  bool shouldReload(const VellFirebaseUILocalizationsDelegate&) const { return false; }
};

}  // namespace meridale
