/*
 * Runs the sign-in interface against the embedded auth: the email form, the provider buttons, the
 * error text, and the login view and screen that hold them. Tests type and tap like a user and
 * then call settle(), because a submit goes through the form's flow to the auth as a task and its
 * outcome returns through the event loop. Outcomes are read from the flow's status, the auth's
 * current user and the words on the screen. Widgets stay in the shared window until they are
 * deleted, and animations move on when a test advances the clock.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/provider_buttons.h"
#include "app/ui/auth/responsive_page.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/auth_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel/completer.h"
#include "platform/auth/auth_error.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {

using Kind = AuthFlowStatus::Kind;

// The forms of one test share the fixture's auth but have their own flow, so an account made
// through one form can be used in the next while the statuses stay apart.
class AuthEmailFormTest : public test::AuthViewTest {
 protected:
  // The `action` argument replaces the one inside `options`.
  VellEmailForm* form(AuthAction action, EmailFormOptions options = {}) {
    options.action = action;
    return show(new VellEmailForm(*auth, std::move(options), &window));
  }

  // Types the credentials into the form's fields and presses its submit button.
  static void fillAndSubmit(VellEmailForm* form, const QString& email, const QString& password,
                            std::optional<QString> confirmation = std::nullopt) {
    // The text arrives as key presses, so it passes the typing filter and is added to whatever an
    // earlier call left in the fields.
    SignInFormContent* content = form->content();
    QTest::keyClicks(content->emailField()->edit(), email);
    QTest::keyClicks(content->passwordField()->edit(), password);
    // The confirmation field is null on a form that does not ask for one. Without a `confirmation`
    // the password is typed again, so the two match.
    if (content->confirmField())
      QTest::keyClicks(content->confirmField()->edit(), confirmation.value_or(password));
    content->submitButton()->simulateTap();
    settle();
  }

  // A missing and a hidden error text both give an empty string, so "" means that the user sees no
  // error.
  static QString shownError(VellEmailForm* form) {
    VellErrorText* text = form->content()->errorText();
    return text && text->isVisible() ? text->message() : QString();
  }
};

TEST_F(AuthEmailFormTest, SignUpCreatesTheUserAndSignInFindsIt) {
  VellEmailForm* signUp = form(AuthAction::signUp);
  fillAndSubmit(signUp, "ann@example.org", "secret1");
  EXPECT_EQ(signUp->flow()->status().kind, Kind::UserCreated);
  ASSERT_TRUE(auth->currentUser());
  EXPECT_EQ(auth->currentUser()->email, "ann@example.org");
  EXPECT_FALSE(signUp->content()->submitButton()->isLoading());

  // Creating the account has signed the user in already; without signing out, the second form
  // would start with a current user.
  test::runTask(auth->signOut());
  VellEmailForm* signIn = form(AuthAction::signIn);
  fillAndSubmit(signIn, "ann@example.org", "secret1");
  EXPECT_EQ(signIn->flow()->status().kind, Kind::SignedIn);
  EXPECT_EQ(shownError(signIn), "");
}

TEST_F(AuthEmailFormTest, AnAnonymousUserSigningUpKeepsItsUid) {
  // The guest has to be signed in before the form is submitted: that is what turns the sign-up
  // into a link to the existing user instead of a new account.
  const AuthUser anonymous = test::runTask(auth->signInAnonymously());
  VellEmailForm* signUp = form(AuthAction::signUp);
  fillAndSubmit(signUp, "ann@example.org", "secret1");
  const AuthFlowStatus& status = signUp->flow()->status();
  ASSERT_EQ(status.kind, Kind::CredentialLinked);
  // The same uid means that whatever is stored under it stays with the user.
  EXPECT_EQ(status.user->uid, anonymous.uid);
  EXPECT_EQ(status.user->providerIds, std::vector<std::string>{"password"});
  EXPECT_FALSE(auth->currentUser()->isAnonymous);
}

// The embedded authentication with the creation and linking of accounts held until released,
// as a server still at work on them would.
class HeldAccountAuth : public EmbeddedAuth {
 public:
  using EmbeddedAuth::EmbeddedAuth;
  // Raised before the wait, so a call that is still held counts as well.
  int calls = 0;
  // Both overrides wait on this one completer, so a single release serves whichever of them the
  // form called.
  void release() { m_release.complete(); }

  // The arguments are taken by value and so live in the coroutine's frame; they are still valid
  // when the wait ends, long after the caller's expression is over.
  QCoro::Task<AuthSignInResult> createUserWithEmailAndPassword(std::string email,
                                                               std::string password) override {
    ++calls;
    QCoro::Task<> held = m_release.future();
    co_await std::move(held);
    // The qualified name calls the base class directly. Without it the virtual call would come
    // back here, count again and wait again.
    auto creating = EmbeddedAuth::createUserWithEmailAndPassword(email, password);
    AuthSignInResult result = co_await std::move(creating);
    co_return result;
  }
  // The path a guest's sign-up takes: the flow links the credentials to the anonymous user, so
  // holding back the creation alone would not cover it.
  QCoro::Task<AuthUser> linkWithEmailAndPassword(std::string email, std::string password) override {
    ++calls;
    QCoro::Task<> held = m_release.future();
    co_await std::move(held);
    auto linking = EmbeddedAuth::linkWithEmailAndPassword(email, password);
    AuthUser user = co_await std::move(linking);
    co_return user;
  }

 private:
  Completer<void> m_release;
};

TEST_F(AuthEmailFormTest, WhileTheAccountIsBeingMadeNeitherTapNorEnterSendsItAgain) {
  // Two rounds, because a new user and a guest reach the service through different methods.
  for (const bool anonymous : {false, true}) {
    SCOPED_TRACE(anonymous ? "linking a guest" : "signing up");
    const QString folder = root + (anonymous ? "/held-guest" : "/held");
    EmbeddedAuth::Options options;
    options.serverFolder = folder + "/server";
    options.sessionPath = folder + "/session.json";
    options.passwordIterations = 1000;
    HeldAccountAuth held(options);
    if (anonymous) test::runTask(held.signInAnonymously());
    auto* signUp = show(new VellEmailForm(held, {.action = AuthAction::signUp}, &window));
    fillAndSubmit(signUp, "ann@example.org", "secret1");
    PrimaryButton* submit = signUp->content()->submitButton();
    // The call has been made but not answered, so the button must still show that it is at work.
    EXPECT_TRUE(submit->isLoading());
    submit->simulateTap();
    // Enter in the last field submits without the button, so blocking the button alone would not
    // be enough.
    QTest::keyClick(signUp->content()->confirmField()->edit(), Qt::Key_Return);
    settle();
    // One call from fillAndSubmit(), none from the extra tap and none from Enter.
    EXPECT_EQ(held.calls, 1);

    held.release();
    settle();
    EXPECT_EQ(signUp->flow()->status().kind,
              anonymous ? Kind::CredentialLinked : Kind::UserCreated);
    EXPECT_FALSE(submit->isLoading());
    // The form works on `held`, which is destroyed at the end of this round, so the form has to go
    // first.
    delete signUp;
  }
}

TEST_F(AuthEmailFormTest, AnUnknownAddressAndAWrongPasswordReadAlike) {
  createAccount("ann@example.org", "secret1");
  VellEmailForm* unknown = form(AuthAction::signIn);
  fillAndSubmit(unknown, "nobody@example.org", "secret1");
  VellEmailForm* wrong = form(AuthAction::signIn);
  fillAndSubmit(wrong, "ann@example.org", "secret2");
  EXPECT_EQ(unknown->flow()->status().kind, Kind::AuthFailed);
  EXPECT_EQ(shownError(unknown), "The password is invalid or the user does not have a password");
  // Equal wording keeps the form from telling whether an address has an account.
  EXPECT_EQ(shownError(wrong), shownError(unknown));
  EXPECT_FALSE(auth->currentUser());
}

TEST_F(AuthEmailFormTest, NothingIsSentWhileAFieldFails) {
  VellEmailForm* signUp = form(AuthAction::signUp);
  // Submits with all three fields empty; each must report its own error in one go, not just the
  // first.
  signUp->content()->submit();
  settle();
  SignInFormContent* content = signUp->content();
  EXPECT_EQ(content->emailField()->errorText(), "Email is required");
  EXPECT_EQ(content->passwordField()->errorText(), "Password is required");
  EXPECT_EQ(content->confirmField()->errorText(), "Confirm your password");

  // The password itself is fine here. The address fails for its domain and the confirmation for
  // its capital S, as the match is exact.
  fillAndSubmit(signUp, "ann@example", "secret1", "Secret1");
  EXPECT_EQ(content->emailField()->errorText(), "Provide a valid email");
  EXPECT_EQ(content->confirmField()->errorText(), "Passwords do not match");
  // The status has not moved from its start, so the form stopped the submit before the flow began.
  EXPECT_EQ(signUp->flow()->status().kind, Kind::Uninitialized);
  EXPECT_FALSE(auth->currentUser());
}

TEST_F(AuthEmailFormTest, EnterValidatesMovesOnAndSubmitsTheConfirmation) {
  VellEmailForm* signUp = form(AuthAction::signUp);
  SignInFormContent* content = signUp->content();
  content->emailField()->edit()->setFocus();
  QTest::keyClicks(content->emailField()->edit(), "ann@example.org");
  // Enter in the first field checks the whole form, which is why the untouched password field
  // reports an error, and then moves the focus on instead of submitting.
  QTest::keyClick(content->emailField()->edit(), Qt::Key_Return);
  EXPECT_EQ(content->passwordField()->errorText(), "Password is required") << "Enter shows all";
  EXPECT_TRUE(content->passwordField()->edit()->hasFocus());

  QTest::keyClicks(content->passwordField()->edit(), "secret1");
  // Tab stops on the eye after its field; Space on it shows the password.
  QTest::keyClick(content->passwordField()->edit(), Qt::Key_Tab);
  // The eye is taken from the focus, not from an accessor, so the test follows the path of a
  // keyboard user.
  QWidget* eye = QApplication::focusWidget();
  ASSERT_TRUE(eye && content->passwordField()->isAncestorOf(eye));
  QTest::keyClick(eye, Qt::Key_Space);
  EXPECT_EQ(content->passwordField()->edit()->echoMode(), QLineEdit::Normal);
  // The second Tab leaves the eye for the confirmation, so the eye is a single stop between the
  // two fields.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(content->confirmField()->edit()->hasFocus());
  QTest::keyClicks(content->confirmField()->edit(), "secret1");
  QTest::keyClick(content->confirmField()->edit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(signUp->flow()->status().kind, Kind::UserCreated);
}

TEST_F(AuthEmailFormTest, OnlyTheEmailIsTrimmed) {
  VellEmailForm* signUp = form(AuthAction::signUp);
  SignInFormContent* content = signUp->content();
  // Text put in by code (autofill) skips the typing filter.
  content->emailField()->edit()->setText("  ann@example.org ");
  // Spaces around a password belong to it: cutting them here would store a password other than the
  // one the user entered.
  content->passwordField()->edit()->setText(" secret1 ");
  content->confirmField()->edit()->setText(" secret1 ");
  content->submit();
  settle();
  ASSERT_EQ(signUp->flow()->status().kind, Kind::UserCreated);
  test::runTask(auth->signOut());
  // Asks the service directly, past the form: the short password must fail and the one with its
  // spaces must work. The clean address finding the account shows that the email was trimmed.
  EXPECT_ANY_THROW(test::runTask(auth->signInWithEmailAndPassword("ann@example.org", "secret1")));
  EXPECT_NO_THROW(test::runTask(auth->signInWithEmailAndPassword("ann@example.org", " secret1 ")));
}

TEST_F(AuthEmailFormTest, ACancelledFlowShowsNoError) {
  VellEmailForm* signIn = form(AuthAction::signIn);
  fillAndSubmit(signIn, "nobody@example.org", "secret1");
  ASSERT_NE(shownError(signIn), "");
  // A cancel returns the flow to its first status and takes the error of the failed attempt off
  // the form.
  signIn->flow()->cancel();
  settle();
  EXPECT_EQ(signIn->flow()->status().kind, Kind::Uninitialized);
  EXPECT_EQ(shownError(signIn), "");
}

TEST_F(AuthEmailFormTest, TheActionsInScopeHearEveryStateAndMayTakeTheForgotLink) {
  auto* page = new QWidget(&window);
  AuthStateActions actions;
  std::vector<Kind> heard;
  QString forgotFor;
  actions.handlers.push_back(
      [&](const AuthFlow&, const AuthFlowStatus& status) { heard.push_back(status.kind); });
  actions.forgotPassword = [&](const QString& email) { forgotFor = email; };
  // Provided on the page and not on the window, so it is found by looking up from the form, which
  // has the page as its parent.
  AncestorLookup::provide(page, &actions);
  auto* signIn = new VellEmailForm(*auth, {.action = AuthAction::signIn}, page);
  (new QVBoxLayout(page))->addWidget(signIn);
  show(page);
  fillAndSubmit(signIn, "nobody@example.org", "secret1");
  // The exact list also rules out a status that is reported twice.
  EXPECT_EQ(heard, (std::vector<Kind>{Kind::SigningIn, Kind::AuthFailed}));

  // With a handler in scope the link calls it with the typed address.
  signIn->content()->forgotPasswordButton()->activate();
  EXPECT_EQ(forgotFor, "nobody@example.org");
  signIn->setBusy(true);
  // Emptied first, or the address from the earlier tap would look like a new call.
  forgotFor.clear();
  signIn->content()->forgotPasswordButton()->activate();
  EXPECT_EQ(forgotFor, "") << "busy, the link does nothing";
  EXPECT_TRUE(signIn->content()->submitButton()->isLoading());
  EXPECT_TRUE(signIn->content()->passwordField()->edit()->isReadOnly());
}

TEST_F(AuthEmailFormTest, LabelsConsentAndFooterFollowTheAction) {
  int footers = 0;
  const WidgetBuilder footer = [&] {
    ++footers;
    return new QLabel("footer");
  };
  // The caller's label wins over the one that belongs to the action. The footer builder is passed
  // as well, to show that signing in leaves it alone.
  VellEmailForm* signIn = form(
      AuthAction::signIn, {.actionButtonLabel = "Delete account", .signUpFooterBuilder = footer});
  EXPECT_EQ(signIn->content()->chooseButtonLabel(), "Delete account");
  EXPECT_EQ(form(AuthAction::signIn)->content()->chooseButtonLabel(), "Sign in");
  EXPECT_EQ(signIn->content()->footer(), nullptr);
  EXPECT_EQ(signIn->content()->consentLabel(), nullptr);

  int termsTaps = 0;
  VellEmailForm* signUp =
      form(AuthAction::signUp, {.onTermsTap = [&] { ++termsTaps; }, .signUpFooterBuilder = footer});
  EXPECT_EQ(signUp->content()->chooseButtonLabel(), "Register");
  ASSERT_NE(signUp->content()->consentLabel(), nullptr);
  const QString consent = signUp->content()->consentLabel()->text();
  EXPECT_TRUE(consent.startsWith("By continuing, you agree to our ")) << consent.toStdString();
  // The label's text is markup, so the ampersand in the title has to be escaped.
  EXPECT_TRUE(consent.contains("href=\"terms\"") && consent.contains("Terms &amp; Conditions"));
  // Without a page to open, the privacy policy is named, not linked.
  EXPECT_FALSE(consent.contains("href=\"privacy\""));
  EXPECT_TRUE(consent.endsWith(" and Privacy Policy.")) << consent.toStdString();
  // Sends the signal that a click on the link would send; "terms" is the link's href and picks the
  // callback.
  emit signUp->content()->consentLabel()->linkActivated("terms");
  EXPECT_EQ(termsTaps, 1);

  VellEmailForm* link = form(AuthAction::link, {.signUpFooterBuilder = footer});
  // Linking shares the footer with signing up but not the consent line.
  EXPECT_EQ(link->content()->consentLabel(), nullptr);
  EXPECT_NE(link->content()->footer(), nullptr);
  // Once for signing up and once for linking; the sign-in forms did not run the builder.
  EXPECT_EQ(footers, 2);
}

TEST_F(AuthEmailFormTest, TheSignInButtonSpeaksThePagesLanguage) {
  auto* arabic = new QWidget(&window);
  // The window already carries an English scope. This one lies nearer to the form and must win, so
  // the language follows the page and not the whole window.
  new LocalizationScope(arabic, AppLocale(u"ar"));
  auto* signIn = new VellEmailForm(*auth, {.action = AuthAction::signIn}, arabic);
  EXPECT_EQ(signIn->content()->chooseButtonLabel(), QString::fromUtf8("تسجيل الدخول"));
}

TEST_F(AuthEmailFormTest, ThePasswordEyeShowsAndHides) {
  VellEmailForm* signIn = form(AuthAction::signIn);
  VellPasswordInput* password = signIn->content()->passwordField();
  EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->suffixButton()->options().tooltip, "Show password");
  // The tap goes to the well inside the button, the part that takes the press.
  password->suffixButton()->well()->simulateTap();
  settle();
  EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(password->suffixButton()->options().tooltip, "Hide password");
  EXPECT_EQ(password->suffixButton()->options().icon, "visibility_off");

  // The eye sits at the field's end in either direction, and the text keeps clear of it.
  for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
    SCOPED_TRACE(int(direction));
    window.setLayoutDirection(direction);
    settle();
    const QRect eye = password->suffixButton()->geometry();
    const QMargins margins = password->edit()->textMargins();
    const bool atRight = eye.center().x() > password->edit()->width() / 2;
    // The end of the field is its right side when reading left to right, and its left side when
    // reading right to left.
    EXPECT_EQ(atRight, direction == Qt::LeftToRight);
    // The text margin on the eye's side is at least as wide as the eye, or a long password would
    // run beneath it.
    EXPECT_GE(atRight ? margins.right() : margins.left(), eye.width());
    // The other side has no margin. When the direction changes back in the second round, the
    // margin of the first has to be removed, not just joined by a new one.
    EXPECT_EQ(atRight ? margins.left() : margins.right(), 0);
  }
}

TEST_F(AuthEmailFormTest, WithoutAnActionTheForgotLinkOpensRecoveryWithTheEmail) {
  VellEmailForm* signIn = form(AuthAction::signIn);
  QTest::keyClicks(signIn->content()->emailField()->edit(), "ann@example.org");
  // No actions are provided here, so the link falls back to opening the recovery view inside the
  // window, where findChild() can reach it.
  signIn->content()->forgotPasswordButton()->link()->simulateTap();
  settle();
  auto* recovery = window.findChild<VellForgotPasswordView*>();
  ASSERT_NE(recovery, nullptr);
  EXPECT_EQ(recovery->emailField()->text(), "ann@example.org");
  // The focus is checked after the opening animation has been moved on, since the clock does not
  // run by itself.
  clock.advance(500);
  settle();
  EXPECT_TRUE(recovery->emailField()->edit()->hasFocus()) << "the field is ready for typing";
  test::saveScreenshot(window.grab().toImage(), "auth_forgot_password_dialog");
  recovery->goBackButton()->simulateTap();
  // Closing takes several turns: an advance moves the animation on, and the settle() after it
  // handles what follows, deferred deletion included.
  for (int frame = 0; frame < 3; ++frame) {
    settle();
    clock.advance(500);
  }
  settle();
  // findChild() would also find a hidden widget, so null means that the view has been deleted.
  EXPECT_EQ(window.findChild<VellForgotPasswordView*>(), nullptr) << "Go back closes the dialog";
}

TEST_F(AuthEmailFormTest, TheProviderSquareSpinsWhileItsFlowSignsIn) {
  int taps = 0;
  auto* square = show(new VellOAuthProviderButtonBase(
      {.provider = VellGoogleProvider::provider(), .onTap = [&] { ++taps; }}, &window));
  // The flow is a local object while the square belongs to the window, so the flow is destroyed
  // first.
  AuthFlow flow(*auth, AuthAction::link, "google.com", &window);
  square->attach(&flow);
  std::vector<bool> loading;
  // Connected after attach(), because Qt calls slots in the order of their connection: the square
  // should have taken in the new status before its state is read here.
  QObject::connect(&flow, &AuthFlow::statusChanged,
                   [&] { loading.push_back(square->isLoading()); });
  test::runTask(auth->signInAnonymously());
  flow.signInWithProvider();
  settle();
  // One entry for each change of status: the spinner starts with the attempt and stops with its
  // failure.
  EXPECT_EQ(loading, (std::vector<bool>{true, false})) << "signing in, then failed";
  // Set by hand, since the flow has already ended; the cancel must clear this spinner too.
  square->setLoading(true);
  flow.cancel();
  EXPECT_FALSE(square->isLoading()) << "a cancel ends the spinner";
  QTest::mouseClick(square, Qt::LeftButton);
  // The square takes clicks again after the cancel, and signing in through the flow did not count
  // as a tap.
  EXPECT_EQ(taps, 1);

  auto* name = show(new NameInput("Your name (optional)", &window));
  EXPECT_TRUE(name->validate()) << "the name is optional";
  EXPECT_EQ(name->autofillHints(), (QStringList{"name", "username", "nickname", "newUsername"}));
}

class AuthErrorTextTest : public test::AuthViewTest {};

TEST_F(AuthErrorTextTest, MapsCodesFallsBackToTheMessageAndOnlyDetailsTheUnknown) {
  struct Case {
    std::exception_ptr error;
    QString message;
    // Whether a click on the text opens the details; the cases without it must stay closed.
    bool unknown;
  };
  // A known code gives the text of its own and drops the "x" that came with it. An unmapped code
  // shows the service's message, and an empty message or a foreign exception ends in the general
  // text. The third argument is the wait in milliseconds: 61,000 is just over a minute and reads 2
  // minutes, 20,000 reads 1 minute in the singular, and without a wait the message is shown as it
  // came.
  const Case cases[] = {
      {std::make_exception_ptr(AuthError("wrong-password", "x")),
       "The password is invalid or the user does not have a password", false},
      {std::make_exception_ptr(AuthError("INVALID_LOGIN_CREDENTIALS", "x")),
       "The password is invalid or the user does not have a password", false},
      {std::make_exception_ptr(AuthError("email-already-in-use", "x")),
       "An account with this email already exists", false},
      {std::make_exception_ptr(AuthError("internal-error", "The database is gone.")),
       "The database is gone.", false},
      {std::make_exception_ptr(AuthError("internal-error", "")), "An unknown error occurred", true},
      {std::make_exception_ptr(std::runtime_error("boom")), "An unknown error occurred", true},
      {std::make_exception_ptr(SmsAutoresolutionError()),
       "Failed to resolve SMS code automatically. Please enter your code manually", false},
      // A refusal that lifts by itself says when, in minutes rounded up.
      {std::make_exception_ptr(AuthError("sign-in-locked", "x", 61'000)),
       "Too many wrong passwords were tried for this account. Try again in 2 minutes, or reset "
       "your password to sign in now.",
       false},
      {std::make_exception_ptr(AuthError("mail-limit-reached", "x", 20'000)),
       "Too many emails were asked for in the last hour. Try again in 1 minute.", false},
      {std::make_exception_ptr(AuthError("mail-limit-reached", "Try later.")), "Try later.", false},
  };
  for (const Case& c : cases) {
    auto* text = show(new VellErrorText(c.error, &window));
    EXPECT_EQ(text->message(), c.message);
    QTest::mouseClick(text, Qt::LeftButton);
    settle();
    auto* details = window.findChild<QWidget*>("errorDetails");
    EXPECT_EQ(details != nullptr, c.unknown) << c.message.toStdString();
    if (details) {
      EXPECT_FALSE(details->findChild<QLabel*>("details")->text().isEmpty());
      // The dialog has to be closed and deleted before the next round, or findChild() would find
      // it again and take it for that round's own.
      ModalEntry::closeFrom(details, {});
      clock.advance(1000);
      settle();
    }
    delete text;
  }
}

class AuthLoginViewTest : public test::AuthViewTest {
 protected:
  VellLoginView* view(VellLoginView::Options options = {}) {
    // An empty list is replaced by the defaults with Google, so this helper cannot make a view
    // without providers.
    if (options.providers.empty()) options.providers = defaultAuthProviders(true);
    return show(new VellLoginView(*auth, std::move(options), &window));
  }
};

TEST_F(AuthLoginViewTest, SwitchingTheActionGivesAFreshForm) {
  VellLoginView* login = view();
  EXPECT_EQ(login->outline()->text(), "WELCOME BACK!");
  EXPECT_EQ(login->title()->text(), "Sign in");
  EXPECT_TRUE(login->switchLine()->text().contains("Don't have an account? "));
  // An assertion that ends the test, because the first button is used below.
  ASSERT_EQ(login->authButtons().size(), 1u) << "Google only";
  EXPECT_EQ(login->authButtons()[0]->flow()->providerId(), "google.com");

  QTest::keyClicks(login->emailForm()->content()->emailField()->edit(), "ann@example.org");
  QTest::mouseClick(login->switchLine(), Qt::LeftButton);
  settle();
  EXPECT_EQ(login->currentAction(), AuthAction::signUp);
  // The form is fetched again through the view, because switching puts a new one in its place and
  // pointers into the old one no longer count.
  EXPECT_EQ(login->emailForm()->content()->emailField()->text(), "");
  EXPECT_NE(login->emailForm()->content()->confirmField(), nullptr);
  EXPECT_EQ(login->outline()->text(), "HELLO THERE!");
  EXPECT_EQ(login->title()->text(), "Register");
  EXPECT_TRUE(login->switchLine()->text().contains("Already have an account? "));
  EXPECT_TRUE(login->switchLine()->text().contains(">Sign in<"));
  // The provider button follows the switch too, so its flow signs up and does not stay with
  // signing in.
  EXPECT_EQ(login->authButtons()[0]->flow()->action(), AuthAction::signUp);
}

// Every control, the eye and the line that switches to registering among them, is named and
// reached with Tab, in both actions; the line is read as a button and takes Space.
TEST_F(AuthLoginViewTest, EveryControlIsNamedAndReachedWithTab) {
  // Kept in a variable so that it lasts for the whole test.
  test::AccessibilityOn on;
  VellLoginView* login = view();
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
  QAccessibleInterface* line = QAccessible::queryAccessibleInterface(login->switchLine());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->role(), QAccessible::Button);
  // The name read aloud is the plain text of the line, without the markup that its label carries.
  EXPECT_EQ(line->text(QAccessible::Name), "Don't have an account? Register");
  EXPECT_TRUE(test::reachedBy(test::tabCycle(&window), login->switchLine()));
  login->switchLine()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(login->switchLine(), Qt::Key_Space);
  settle();
  EXPECT_EQ(login->currentAction(), AuthAction::signUp);
  // Checked a second time because registering brings in controls that the first form lacks, the
  // confirmation field among them.
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList()) << "registering";
}

TEST_F(AuthLoginViewTest, LinkingStartsInSignUpWithTheLinkOutline) {
  VellLoginView* login =
      view({.action = AuthAction::signUp, .showAuthActionSwitch = false, .isLinking = true});
  // Linking changes the outline alone; the title and the fields remain those of signing up.
  EXPECT_EQ(login->outline()->text(), "LINK YOUR ACCOUNT");
  EXPECT_EQ(login->title()->text(), "Register");
  EXPECT_EQ(login->switchLine(), nullptr);
  EXPECT_NE(login->emailForm()->content()->confirmField(), nullptr);
}

TEST_F(AuthLoginViewTest, GoogleFailsUnavailableOnThisBuild) {
  VellLoginView* login = view();
  AuthFlow* flow = login->authButtons()[0]->flow();
  login->authButtons()[0]->button()->well()->simulateTap();
  settle();
  ASSERT_EQ(flow->status().kind, Kind::AuthFailed);
  // The view leaves a provider's failure to its surroundings, so the test itself puts the flow's
  // error into a text to read its wording.
  auto* text = show(new VellErrorText(flow->status().error, &window));
  EXPECT_EQ(text->message(), "This sign-in method is not available in this version.");
  EXPECT_FALSE(text->showsUnknownError());
  EXPECT_EQ(login->emailForm()->content()->errorText(), nullptr) << "the view shows nothing";
}

TEST_F(AuthLoginViewTest, TheGoogleGlyphStaysBlackOnAPageOfLightButtonText) {
  QPalette light = window.palette();
  // Child widgets inherit this colour from the window, so a glyph drawn in the palette's button
  // text would vanish on its white square.
  light.setColor(QPalette::ButtonText, Qt::white);
  window.setPalette(light);
  auto* logo = view()->authButtons()[0]->findChild<QLabel*>("logo");
  ASSERT_NE(logo, nullptr);
  QImage shot(logo->size(), QImage::Format_ARGB32);
  shot.fill(Qt::white);
  // With DrawChildren alone the label's own background is left out, so dark pixels come from the
  // glyph over the white fill.
  logo->render(&shot, {}, {}, QWidget::DrawChildren);
  int dark = 0;
  // A pixel with a grey value under 100 of 255 counts as dark; the comparison adds 1 or 0.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
  EXPECT_GT(dark, 20) << "the glyph is not drawn in black on its white square";
}

TEST_F(AuthLoginViewTest, WhileBusyTheSwitchAndGoogleIgnoreTaps) {
  VellLoginView* login = view({.isBusy = true});
  QTest::mouseClick(login->switchLine(), Qt::LeftButton);
  login->authButtons()[0]->button()->well()->simulateTap();
  settle();
  EXPECT_EQ(login->currentAction(), AuthAction::signIn);
  // The tap did not start the flow at all, as opposed to starting it and failing.
  EXPECT_EQ(login->authButtons()[0]->flow()->status().kind, Kind::Uninitialized);
  EXPECT_TRUE(login->emailForm()->content()->submitButton()->isLoading());

  // Once the view is no longer busy, the same switch works, so the refusal above came from the
  // busy state.
  login->setBusy(false);
  login->switchAction();
  EXPECT_EQ(login->currentAction(), AuthAction::signUp);
}

TEST_F(AuthLoginViewTest, TheResponsivePageCentresPastItsBreakpoint) {
  auto* child = new QLineEdit;
  // Outside the window's layout: the offscreen screen is only 800 wide.
  auto* page = new ResponsivePage(child, {.breakpoint = 800}, &window);
  // An empty widget gets the window shown; the page is its child but not in its layout, so
  // resize() below sets the page's real width.
  show(new QWidget);
  page->show();
  child->setText("kept");
  // Tests the edge and the way back: 800 is still narrow, 801 is wide, and 800 again must undo the
  // change. The child and its text have to survive both moves.
  for (const int width : {800, 801, 800}) {
    page->resize(width, 600);
    settle();
    EXPECT_EQ(page->isWide(), width > 800) << width;
    EXPECT_EQ(page->child(), child);
    EXPECT_EQ(child->text(), "kept");
    // Only the wide form holds the child inside the scroll area.
    EXPECT_EQ(page->scrollArea()->isAncestorOf(child), width > 800);
  }
}

TEST_F(AuthLoginViewTest, TheSignInFormTakesTheWindowsWidthWhateverIsTyped) {
  AuthProviderRegistry::configure(defaultAuthProviders(true));
  window.resize(400, 760);
  auto* screen = show(new VellSignInScreen(*auth, {.startWithSignUp = true}));
  VellLoginView* login = screen->loginScreen()->view();
  QWidget* email = login->emailForm()->content()->emailField();
  // Nearly the 400-wide window: less the box's 24 at each side and the window's margins.
  const int width = email->width();
  // The least width is 400 - 48 - 24 = 328, where the last 24 allow for the window's margins.
  EXPECT_GE(width, 400 - 2 * 24 - 24);
  QTest::keyClicks(login->emailForm()->content()->emailField()->edit(),
                   "a.rather.long.address.for.a.form@example.org");
  settle();
  EXPECT_EQ(email->width(), width) << "changed with the text";
  QLabel* consent = login->emailForm()->content()->consentLabel();
  ASSERT_TRUE(consent);
  // The label wraps, so its height must be at least what its text needs at the width it was given.
  EXPECT_GE(consent->height(), consent->heightForWidth(consent->width())) << "cut at the bottom";
  // The registry is shared by the whole process, so it is emptied again for the tests that follow.
  AuthProviderRegistry::configure({});
}

TEST_F(AuthLoginViewTest, FieldErrorsReadOnAnySky) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Set before the field is made, so the field is built with the colours under test.
    theme.setTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    auto* field = show(new EmailInput(&window));
    // An empty address fails and makes the error label appear.
    EXPECT_FALSE(field->validate());
    auto* error = field->findChild<QLabel*>("error");
    ASSERT_TRUE(error && error->isVisible());
    // Its own opaque strip, so the sky behind it does not matter.
    EXPECT_TRUE(error->autoFillBackground());
    const QPalette palette = error->palette();
    EXPECT_EQ(palette.color(QPalette::Window).alpha(), 255);
    // A ratio of 4.5 to 1 is the usual minimum for text of normal size; both themes must reach it.
    EXPECT_GE(contrastRatio(palette.color(QPalette::WindowText), palette.color(QPalette::Window)),
              4.5);
    delete field;
  }
}

TEST_F(AuthLoginViewTest, TheSignInScreenShowsTheConfiguredProviders) {
  // Without a Google client identifier the OR row and the Google button are not there at all.
  for (const bool withGoogle : {true, false}) {
    SCOPED_TRACE(withGoogle ? "with Google" : "without Google");
    AuthProviderRegistry::configure(defaultAuthProviders(withGoogle));
    AuthStateActions actions;
    auto* screen =
        show(new VellSignInScreen(*auth, {.actions = &actions, .startWithSignUp = true}));
    EXPECT_EQ(screen->action(), AuthAction::signUp);
    VellLoginView* login = screen->loginScreen()->view();
    EXPECT_NE(login->emailForm(), nullptr);
    EXPECT_EQ(login->authButtons().size(), withGoogle ? 1u : 0u);
    // The row with OR separates the form from the provider buttons, so it must go when there are
    // none.
    EXPECT_EQ(screen->findChild<QWidget*>("orRow") != nullptr, withGoogle);
    EXPECT_EQ(screen->findChild<QWidget*>("phone"), nullptr);
    // Compares addresses: the form finds the very object that was handed to the screen, by looking
    // up through its parents.
    EXPECT_EQ(AuthStateActions::of(login->emailForm()), &actions);
    // The screen points to `actions`, which ends with this round, so it is deleted before that.
    delete screen;
  }
  // A provider without a glyph is refused with an exception and does not give an empty button.
  EXPECT_THROW(resolveProviderButtonGlyph("github.com"), std::invalid_argument);
  AuthProviderRegistry::configure({});
}

}  // namespace meridale
