/*
 * Answers the sign-in views' label questions from the application's catalogue. A view calls
 * SignInViewLabels::of, which finds the nearest scope and returns the label set that the scope
 * obtained from the delegate's load. Each label method then asks the catalogue for its message at
 * the moment of the call and stores nothing. A label that is not overridden here falls through to
 * the English text of the base class, whatever the locale.
 */
#include "app/l10n/sign_in_labels.h"

#include <QWidget>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localization_scope.h"

namespace meridale {

// A missing scope is no error here, so a view can be shown without one. A reference that came from
// a scope must not be kept across a locale change, because the scope then replaces its label set.
const SignInViewLabels& SignInViewLabels::of(const QWidget* widget) {
  if (const LocalizationScope* scope = LocalizationScope::find(widget))
    return scope->signInLabels();
  return defaults();
}

// Created on the first call and kept until the program ends, so the reference stays valid through
// locale changes and the scope can point to it without owning it.
const SignInViewLabels& SignInViewLabels::defaults() {
  static const SignInViewLabels labels;
  return labels;
}

// This and the following overrides dereference m_l10n without a check, so the labels must be built
// with a non-null catalogue. Their shared_ptr keeps that catalogue alive as long as the labels
// exist.
QString VellFirebaseUILabels::forgotPasswordViewTitle() const {
  return m_l10n->authUiForgotPasswordTitle();
}
QString VellFirebaseUILabels::forgotPasswordHintText() const {
  return m_l10n->authUiForgotPasswordHint();
}
QString VellFirebaseUILabels::forgotPasswordButtonLabel() const {
  return m_l10n->authUiForgotPasswordAction();
}
QString VellFirebaseUILabels::resetPasswordButtonLabel() const {
  return m_l10n->authUiResetPasswordAction();
}
QString VellFirebaseUILabels::passwordResetEmailSentText() const {
  return m_l10n->authUiPasswordResetEmailSent();
}
QString VellFirebaseUILabels::emailInputLabel() const { return m_l10n->authUiEmailLabel(); }
QString VellFirebaseUILabels::emailIsRequiredErrorText() const {
  return m_l10n->authUiEmailRequiredError();
}
QString VellFirebaseUILabels::isNotAValidEmailErrorText() const {
  return m_l10n->authUiEmailInvalidError();
}
QString VellFirebaseUILabels::emailIsNotVerifiedText() const {
  return m_l10n->authUiEmailNotVerified();
}
QString VellFirebaseUILabels::passwordInputLabel() const { return m_l10n->authUiPasswordLabel(); }
QString VellFirebaseUILabels::passwordIsRequiredErrorText() const {
  return m_l10n->authUiPasswordRequiredError();
}
QString VellFirebaseUILabels::confirmPasswordInputLabel() const {
  return m_l10n->authUiConfirmPasswordLabel();
}
QString VellFirebaseUILabels::confirmPasswordIsRequiredErrorText() const {
  return m_l10n->authUiConfirmPasswordRequiredError();
}
QString VellFirebaseUILabels::confirmPasswordDoesNotMatchErrorText() const {
  return m_l10n->authUiConfirmPasswordMismatchError();
}
// The heading and the action share one catalogue message, so they cannot be worded differently in
// a translation without a new message. Registration has two separate ones.
QString VellFirebaseUILabels::signInText() const { return m_l10n->authSignInSystemTitle(); }
QString VellFirebaseUILabels::signInActionText() const { return m_l10n->authSignInSystemTitle(); }
// Borrowed from the onboarding messages: rewording it there changes this view too. The same holds
// for continueText and goBackButtonLabel.
QString VellFirebaseUILabels::signInHintText() const {
  return m_l10n->onboardingAlreadyHaveAccount();
}
QString VellFirebaseUILabels::registerText() const { return m_l10n->authUiRegisterTitle(); }
QString VellFirebaseUILabels::registerHintText() const { return m_l10n->authUiRegisterHint(); }
QString VellFirebaseUILabels::registerActionText() const { return m_l10n->authUiRegisterAction(); }
QString VellFirebaseUILabels::signInWithPhoneButtonText() const {
  return m_l10n->authUiPhoneSignInAction();
}
QString VellFirebaseUILabels::smsAutoresolutionFailedError() const {
  return m_l10n->authUiSmsAutoresolutionFailedError();
}
QString VellFirebaseUILabels::checkEmailHintText() const { return m_l10n->authUiCheckEmailHint(); }
QString VellFirebaseUILabels::verificationEmailSentText() const {
  return m_l10n->authUiVerificationEmailSent();
}
QString VellFirebaseUILabels::waitingForEmailVerificationText() const {
  return m_l10n->authUiWaitingForEmailVerification();
}
QString VellFirebaseUILabels::resendVerificationEmailButtonLabel() const {
  return m_l10n->authUiResendVerificationEmailAction();
}
QString VellFirebaseUILabels::continueText() const { return m_l10n->onboardingNextAction(); }
QString VellFirebaseUILabels::verifyItsYouText() const { return m_l10n->authUiVerifyItsYouTitle(); }
QString VellFirebaseUILabels::unlinkProviderAlertTitle() const {
  return m_l10n->authUiUnlinkProviderTitle();
}
QString VellFirebaseUILabels::unlinkProviderAlertMessage() const {
  return m_l10n->authUiUnlinkProviderMessage();
}
QString VellFirebaseUILabels::confirmUnlinkButtonLabel() const {
  return m_l10n->authUiUnlinkAction();
}
QString VellFirebaseUILabels::linkProviderAlertTitle() const {
  return m_l10n->authUiLinkProviderTitle();
}
// The address goes to the catalogue as an argument, so each language can place it where its
// sentence needs it.
QString VellFirebaseUILabels::linkProviderAlertMessage(const QString& email) const {
  return m_l10n->authUiLinkProviderMessage(email);
}
QString VellFirebaseUILabels::confirmLinkButtonLabel() const { return m_l10n->authUiLinkAction(); }
// Uses the title of the account deletion setting, so both places read the same.
QString VellFirebaseUILabels::deleteAccount() const { return m_l10n->settingsAccountDeleteTitle(); }
// The application's common Cancel message, not one specific to the sign-in views.
QString VellFirebaseUILabels::cancelLabel() const { return m_l10n->commonCancelAction(); }
QString VellFirebaseUILabels::goBackButtonLabel() const { return m_l10n->onboardingGoBackAction(); }
QString VellFirebaseUILabels::dismissButtonLabel() const { return m_l10n->authUiDismissAction(); }
QString VellFirebaseUILabels::unknownError() const { return m_l10n->authUiUnknownError(); }

// The delegate has no state of its own, so one shared constant instance is enough for all scopes.
const VellFirebaseUILocalizationsDelegate& VellFirebaseUILocalizationsDelegate::instance() {
  static const VellFirebaseUILocalizationsDelegate delegate;
  return delegate;
}

// signInLabelsFor asks this before load and takes the English defaults when it is false.
bool VellFirebaseUILocalizationsDelegate::isSupported(const AppLocale& locale) const {
  return appSupportedLocales().contains(locale);
}

// Builds a new label object on each call and caches none; the scope holds the result until its
// locale changes.
std::shared_ptr<const SignInViewLabels> VellFirebaseUILocalizationsDelegate::load(
    const AppLocale& locale) const {
  return std::make_shared<VellFirebaseUILabels>(lookupAppLocalizations(locale));
}

}  // namespace meridale
