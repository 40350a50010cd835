/*
 * Defines the set of texts the sign-in views ask for, each as a virtual method that returns
 * English unless a subclass overrides it. Views obtain a set through of(), which picks the one
 * held by the nearest scope or the shared defaults. Because a label without an override silently
 * stays English, a method added here also needs an override in VellFirebaseUILabels before it is
 * translated.
 */
#pragma once

#include <QString>

class QWidget;

namespace meridale {

/// The texts of the sign-in views (sign in, registration, forgotten password, e-mail
/// verification, re-authentication, provider linking), with the views' built-in English as
/// defaults. The localization scope holds the set of its locale.
class SignInViewLabels {
 public:
  // Virtual so that deleting a set through a base pointer also destroys the subclass's members,
  // such as the catalogue pointer in VellFirebaseUILabels.
  virtual ~SignInViewLabels() = default;

  /// The labels of the scope above widget; the built-in English ones without a scope.
  static const SignInViewLabels& of(const QWidget* widget);
  /// The built-in English labels.
  static const SignInViewLabels& defaults();

  // Forgotten password.
  virtual QString forgotPasswordViewTitle() const { return "Forgotten password"; }
  // The text is returned by value and built on each call, so a view may keep its copy after the
  // label set is replaced.
  virtual QString forgotPasswordHintText() const {
    return "Provide your email and we will send you a link to reset your password";
  }
  virtual QString forgotPasswordButtonLabel() const { return "Forgotten password?"; }
  virtual QString resetPasswordButtonLabel() const { return "Reset password"; }
  virtual QString passwordResetEmailSentText() const {
    // The two literals are joined by the compiler, so the space that separates "your" from
    // "emails." has to stay inside the first one.
    return "We've sent you an email with a link to reset your password. Please check your "
           "emails.";
  }

  // The e-mail form.
  virtual QString emailInputLabel() const { return "Email"; }
  virtual QString emailIsRequiredErrorText() const { return "Email is required"; }
  virtual QString isNotAValidEmailErrorText() const { return "Provide a valid email"; }
  virtual QString emailIsNotVerifiedText() const { return "Email is not verified"; }
  virtual QString passwordInputLabel() const { return "Password"; }
  virtual QString passwordIsRequiredErrorText() const { return "Password is required"; }
  virtual QString confirmPasswordInputLabel() const { return "Confirm password"; }
  virtual QString confirmPasswordIsRequiredErrorText() const { return "Confirm your password"; }
  virtual QString confirmPasswordDoesNotMatchErrorText() const { return "Passwords do not match"; }

  // Sign in and registration.
  virtual QString signInText() const { return "Sign in"; }
  // Same English as signInText, but a separate method so that a subclass can word heading and
  // action differently; registerText and registerActionText are split in the same way.
  virtual QString signInActionText() const { return "Sign in"; }
  virtual QString signInHintText() const { return "Already have an account?"; }
  virtual QString registerText() const { return "Register"; }
  virtual QString registerHintText() const { return "Don't have an account?"; }
  virtual QString registerActionText() const { return "Register"; }
  virtual QString signInWithPhoneButtonText() const { return "Sign in with phone"; }
  // VellFirebaseUILabels does not override this label, nor the Apple, phone number, SMS code and
  // Verify ones below, so they appear in English in every language.
  virtual QString signInWithGoogleButtonText() const { return "Sign in with Google"; }
  virtual QString signInWithAppleButtonText() const { return "Sign in with Apple"; }
  virtual QString phoneInputLabel() const { return "Phone number"; }
  virtual QString smsCodeInputLabel() const { return "SMS code"; }
  virtual QString verifyCodeButtonText() const { return "Verify"; }
  // Overridden from the catalogue, unlike the SMS labels just above it.
  virtual QString smsAutoresolutionFailedError() const {
    return "Failed to resolve SMS code automatically. Please enter your code manually";
  }

  // E-mail verification and linking.
  virtual QString checkEmailHintText() const {
    return "Please check your email and click the link to verify your email address.";
  }
  virtual QString verificationEmailSentText() const { return "Verification email sent"; }
  virtual QString waitingForEmailVerificationText() const {
    return "Waiting for email verification";
  }
  virtual QString resendVerificationEmailButtonLabel() const { return "Resend verification email"; }
  // The wording is "Next" although the method says continue; the application's override likewise
  // takes its onboarding message for the next step.
  virtual QString continueText() const { return "Next"; }

  // Re-authentication, providers and the account.
  virtual QString verifyItsYouText() const { return "Verify that it's you"; }
  virtual QString unlinkProviderAlertTitle() const { return "Unlink provider"; }
  virtual QString unlinkProviderAlertMessage() const {
    return "Are you sure you want to unlink this provider?";
  }
  virtual QString confirmUnlinkButtonLabel() const { return "Unlink"; }
  virtual QString linkProviderAlertTitle() const { return "Link this account?"; }
  virtual QString linkProviderAlertMessage(const QString& email) const {
    return "The account " + email +
           " will be able to sign in to this account. Link it only if it is yours.";
  }
  virtual QString confirmLinkButtonLabel() const { return "Link"; }
  virtual QString deleteAccount() const { return "Delete account"; }

  // Shared buttons and errors.
  virtual QString cancelLabel() const { return "Cancel"; }
  virtual QString goBackButtonLabel() const { return "Go back"; }
  virtual QString dismissButtonLabel() const { return "Dismiss"; }
  // A fixed sentence without any detail of the error, since the method receives none.
  virtual QString unknownError() const { return "An unknown error occurred"; }
};

}  // namespace meridale
