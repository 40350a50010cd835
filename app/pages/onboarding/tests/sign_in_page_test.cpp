/*
 * Drives the sign-in page inside a mounted router, through sign-in, registration and the linking
 * of an anonymous user. A test seeds users in the fixture's auth and cloud, mounts or pushes the
 * page, submits the form and then waits with reaches() or until(), because completion goes on
 * after the tap. It then compares the route, the stored account, the recorded writes and the
 * analytics events. Seeding has to come before the submit, and a test that mounts twice must first
 * delete the old view and set the pointer to null.
 */
#include <QLabel>

#include "app/l10n/app_localizations.h"
#include "app/pages/onboarding/tests/session_pages_fixture.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/elements/kit_check_box.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tests/screenshot.h"
#include "packages/core/role.h"
#include "tests/support/accessibility_audit.h"

namespace meridale::session_test {
namespace {

struct SignInPageTest : SessionPagesTest {
  // The page is looked up again at each call, so these accessors follow a remount. They
  // dereference what they find, so the sign-in page must be open when they are used.
  SignInPage* signInPage() const { return page<SignInPage>(); }
  VellLoginView* login() const { return signInPage()->signInScreen()->loginScreen()->view(); }
  // The sign-in page pushed over the welcome page, in an active window.
  void openSignInInActiveWindow() {
    mount(kWelcomeLocation);
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus tests need this step before the page is pushed.
    window.activateWindow();
    // A failed ASSERT returns from this helper alone, not from the test. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The push is started without waiting for its result, and settle() then gives the page time to
    // appear.
    startDetached(appRouter->push(kSignInLocation));
    settle();
  }

  void switchToSignUp() {
    login()->switchAction();
    settle();
  }
  // Types the credentials into the page's form and presses its submit button.
  void submit(const QString& email, const QString& password = "secret12") {
    // The form content is fetched at each submit, after any switch to sign-up. The default
    // password is the one the seeded users sign in with, so a test passes its own only to provoke
    // a failure.
    SignInFormContent* content = login()->emailForm()->content();
    content->emailField()->edit()->setText(email);
    content->passwordField()->edit()->setText(password);
    // The confirm field can be null. Where it exists it gets the same password, so one helper
    // serves both sign-in and sign-up and never fails on a mismatch.
    if (content->confirmField()) content->confirmField()->edit()->setText(password);
    content->submitButton()->simulateTap();
    settle();
  }
  // Signs in an anonymous user with an account and the own entity; returns the uid.
  std::string anonymousUserWhoFinishedSetup() {
    // The anonymous sign-in comes first because its uid becomes the id of both the account and the
    // entity written below.
    const std::string uid = runTask(auth.signInAnonymously()).uid;
    // EXPECT is used instead of ASSERT because a fatal assertion needs a function returning void,
    // and this one returns the uid.
    EXPECT_TRUE(runTask(store().updateAccount(Account(uid, "Ana", std::nullopt, false, true),
                                              {.waitForServer = true})));
    // The order is account, store, entity: the store is initialized once the account exists, and
    // the entity is then written through the initialized store.
    EXPECT_TRUE(runTask(store().init(true)));
    EXPECT_TRUE(runTask(store().updateUser(
        Entity(uid, uid, {{uid, Role::admin}}, std::make_shared<TimezoneModel>("Asia/Tokyo"),
               {.name = "Ana", .users = {uid}}),
        true)));
    return uid;
  }
  // Presses the only button of the open alert.
  void dismissAlert() {
    // The alert is found by its type and closed through its entry, so the helper does not depend
    // on the button's label or language.
    auto* entry = window.findChild<ModalEntry*>();
    ASSERT_TRUE(entry);
    entry->close();
    settle();
  }
};

TEST_F(SignInPageTest, TheKeysArriveInTheEmailFieldAndTabMovesOnFromThere) {
  ASSERT_NO_FATAL_FAILURE(openSignInInActiveWindow());
  SignInFormContent* content = login()->emailForm()->content();
  // Focus can arrive later than settle() returns, so it is polled for and not read once.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::focusWidget() == content->emailField()->edit(); }));
  // The keys go to whatever holds the focus, not to the email field by name. Text in that field
  // therefore proves that a user could type at once.
  QTest::keyClicks(QApplication::focusWidget(), "ana@example.org");
  EXPECT_EQ(content->emailField()->edit()->text(), "ana@example.org");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), content->passwordField()->edit());
}

TEST_F(SignInPageTest, ForgotPasswordCarriesTheTypedAddressAndTakesTheKeys) {
  ASSERT_NO_FATAL_FAILURE(openSignInInActiveWindow());
  SignInFormContent* content = login()->emailForm()->content();
  content->emailField()->edit()->setText("ana@example.org");
  content->forgotPasswordButton()->activate();
  ASSERT_TRUE(reaches("/forgot-password")) << appRouter->currentLocation().toStdString();
  VellForgotPasswordPage* recovery = page<VellForgotPasswordPage>();
  ASSERT_TRUE(recovery && recovery->view());
  // The recovery page has its own email field, so equal text below shows that the address was
  // carried over from the sign-in form.
  QLineEdit* field = recovery->view()->emailField()->edit();
  EXPECT_EQ(field->text(), "ana@example.org");
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                      : "nothing");
}

TEST_F(SignInPageTest, ANewRegistrationWithoutConsentCreatesTheAccountThenVerifiesTheEmail) {
  mount(kWelcomeLocation);
  startDetached(appRouter->push(kSignInLocation));
  settle();
  switchToSignUp();
  ASSERT_TRUE(signInPage()->consentRow());
  // The consent starts ticked. The click on the row below must turn the page's value and the box
  // off together, and that false is what the account stores.
  EXPECT_TRUE(signInPage()->receivePromotionalMedia());
  // The kit's box, not the platform's, in step with the choice.
  auto* box = signInPage()->consentRow()->findChild<KitCheckBox*>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isChecked());
  QTest::mouseClick(signInPage()->consentRow(), Qt::LeftButton);
  EXPECT_FALSE(signInPage()->receivePromotionalMedia());
  EXPECT_FALSE(box->isChecked());
  // Moves the test clock on so that the backdrop's opening movement is over before the picture is
  // taken.
  clock.advance(2600);
  test::saveScreenshot(window.grab().toImage(), "sign_in_page_register");

  submit("new@example.org");
  ASSERT_TRUE(reaches(kVerifyEmailLocation));
  const std::string uid = auth.currentUser()->uid;
  // Reads the account from the server's side, so a value held only on the device would not satisfy
  // the checks.
  const std::optional<Json> account = serverDocument("accounts", uid);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account)["email"], "new@example.org");
  // No name was typed during registration, so the field holds null and not an empty string.
  EXPECT_EQ((*account)["name"], nullptr);
  EXPECT_EQ((*account)["receivePromotionalMedia"], false);
  EXPECT_EQ((*account)["isEarlyAccessUser"], true);
  // Exactly one event is expected: zero would mean a lost registration event, two a completion
  // that ran twice.
  EXPECT_EQ(std::ranges::count(analytics->events, "sign_up:password"), 1);
}

TEST_F(SignInPageTest, TheConsentBoxIsReadByItsTextAndTabToggles) {
  // Must stay alive for the whole test, since the audit and the accessible interface below rely on
  // accessibility being on.
  test::AccessibilityOn on;
  mount(kWelcomeLocation);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  startDetached(appRouter->push(kSignInLocation));
  settle();
  switchToSignUp();
  ASSERT_TRUE(signInPage()->consentRow());
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
  auto* box = signInPage()->consentRow()->findChild<KitCheckBox*>();
  ASSERT_TRUE(box);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
  ASSERT_TRUE(node);
  // The expected name comes from the localizations of the same window, so the check holds whatever
  // language the fixture uses.
  EXPECT_EQ(node->text(QAccessible::Name),
            AppLocalizations::of(&window).authPromotionalMediaConsent());
  // The row is no second stop: Tab lands on the box once, and Space there is the choice.
  const QList<QWidget*> cycle = test::tabCycle(&window);
  EXPECT_EQ(cycle.count(box), 1);
  EXPECT_FALSE(cycle.contains(signInPage()->consentRow()));
  // The value goes from true to false with Space and back to true with the click on the row, so
  // both ways of input are shown to change the same choice.
  box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_FALSE(signInPage()->receivePromotionalMedia());
  EXPECT_FALSE(box->isChecked());
  QTest::mouseClick(signInPage()->consentRow(), Qt::LeftButton);
  EXPECT_TRUE(signInPage()->receivePromotionalMedia());
  EXPECT_TRUE(box->isChecked());
}

TEST_F(SignInPageTest, AReturningUserGoesToTheFirstStepStillMissing) {
  struct Case {
    const char* email;
    bool verified;
    bool withEntity;
    const char* expected;
    // This device asked the tray question before.
    bool trayAsked = false;
  };
  // The rows differ in what is still missing. With all done but the tray question the user lands
  // on "/accessibility", with that answered too on home. A missing verification leads to the email
  // page even though the entity exists, and a missing entity leads to setup.
  for (const Case& c : {Case{"done@example.org", true, true, "/accessibility"},
                        Case{"asked@example.org", true, true, kHomeLocation, true},
                        Case{"unverified@example.org", false, true, kVerifyEmailLocation},
                        Case{"noentity@example.org", true, false, kSetupLocation}}) {
    SCOPED_TRACE(c.email);
    runTask(SettingsBox(box).set(SettingsBox::kSystemTrayAsked, c.trayAsked));
    const std::string uid = returningUser(c.email, c.verified, c.withEntity);
    // Taken before the sign-in, so the comparison after it covers the whole document and not just
    // chosen fields.
    const std::optional<Json> before = serverDocument("accounts", uid);
    mount(kSignInLocation);
    submit(c.email);
    ASSERT_TRUE(reaches(c.expected)) << appRouter->currentLocation().toStdString();
    // The existing account is not written, and its consent stays as it was.
    EXPECT_EQ(writes(), std::vector<std::string>{});
    EXPECT_EQ(serverDocument("accounts", uid), before);
    EXPECT_TRUE(store().initialized());
    EXPECT_EQ(std::ranges::count(analytics->events, "login:password"), 1);
    // Emptied so that the next pass counts its own login event; without this the second case would
    // find two.
    analytics->events.clear();
    // As a sign-out leaves it: signed out, and a fresh store.
    delete view;
    // The view is deleted before the sign-out, so no page is left to react to the user and store
    // going away. The pointer is cleared because it would dangle until the next mount.
    view = nullptr;
    runTask(auth.signOut());
    // The old store is dropped before another is registered, so initialized() in the next pass
    // cannot be left over from this one.
    runTask(locator.reset());
    registerStore();
  }
}

TEST_F(SignInPageTest, LinkingKeepsTheUidAndTheNameThenReturnsToTheAccountPage) {
  const std::string uid = anonymousUserWhoFinishedSetup();
  mount("/settings/account");
  // The extra marks this visit as linking. It keeps a user who is already signed in on the page
  // and removes the line that switches between sign-in and sign-up.
  startDetached(appRouter->push(kSignInLocation, QString(kSignInLinkingExtra)));
  settle();
  ASSERT_EQ(appRouter->currentLocation(), kSignInLocation) << "no redirect while linking";
  EXPECT_EQ(login()->switchLine(), nullptr);
  // The guest never agreed; the form shows the box ticked, and what it shows is stored.
  ASSERT_TRUE(signInPage()->consentRow());
  EXPECT_TRUE(signInPage()->receivePromotionalMedia());

  submit("ana@example.org");
  ASSERT_TRUE(until([&] { return window.findChild<ModalEntry*>() != nullptr; }));
  EXPECT_EQ(appRouter->currentLocation(), kSignInLocation) << "the alert comes first";
  // Collects the text of each label in the alert, so title and body can be checked without knowing
  // their order or object names.
  const QStringList texts = [&] {
    QStringList found;
    for (QLabel* label : window.findChild<ModalEntry*>()->findChildren<QLabel*>())
      found << label->text();
    return found;
  }();
  EXPECT_TRUE(texts.contains("Account Linked"));
  // On the embedded cloud nothing leaves the computer: no claim of a backup.
  EXPECT_TRUE(texts.contains(
      "Your account has been linked successfully!\nYour data is kept on this computer."))
      << texts.join(" | ").toStdString();
  // Verified meanwhile, so the account page's guard lets the user in.
  runTask(auth.sendEmailVerification());
  // The codes must be applied and the user reloaded while the alert is still open. Closing it
  // leads back to the account page, whose guard looks at the verified state at that moment.
  for (const std::string& code : outboxCodes()) runTask(auth.applyActionCode(code));
  runTask(auth.reload());
  dismissAlert();
  ASSERT_TRUE(reaches("/settings/account"));

  // The same uid with isAnonymous now false shows that the guest was upgraded in place and not
  // replaced by a second user. The name "Ana" below survives for the same reason.
  EXPECT_EQ(auth.currentUser()->uid, uid);
  EXPECT_FALSE(auth.currentUser()->isAnonymous);
  const std::optional<Json> account = serverDocument("accounts", uid);
  ASSERT_TRUE(account);
  EXPECT_EQ((*account)["email"], "ana@example.org");
  EXPECT_EQ((*account)["name"], "Ana");
  EXPECT_EQ((*account)["receivePromotionalMedia"], true);
  EXPECT_EQ(std::ranges::count(analytics->events, "account_linked"), 1);
}

TEST_F(SignInPageTest, ALinkedAddressLeftUnverifiedIsTakenToVerifyItFirst) {
  // The same linking as in the test above, but nothing verifies the address before the alert is
  // closed. The uid is not needed here.
  anonymousUserWhoFinishedSetup();
  mount("/settings/account");
  startDetached(appRouter->push(kSignInLocation, QString(kSignInLinkingExtra)));
  settle();

  submit("ana@example.org");
  ASSERT_TRUE(until([&] { return window.findChild<ModalEntry*>() != nullptr; }));
  dismissAlert();
  // The account page's guard sends the now permanent, unverified user on; that page mails
  // the link.
  ASSERT_TRUE(reaches(kVerifyEmailLocation)) << appRouter->currentLocation().toStdString();
  EXPECT_FALSE(auth.currentUser()->isAnonymous);
  EXPECT_FALSE(auth.currentUser()->emailVerified);
}

TEST_F(SignInPageTest, AnUnreadableAccountSignsOutAndReleasesThePushRegistration) {
  const std::string uid = returningUser("ana@example.org", true, true);
  // Refused only after the account has been seeded. Authentication itself still succeeds, so the
  // failure falls between the sign-in and the reading of the account.
  cloud.refusePath("accounts");
  mount(kSignInLocation);
  submit("ana@example.org");
  // The user was signed in for a moment, so the wait is for the page to undo that.
  ASSERT_TRUE(until([&] { return !auth.currentUser(); }));
  EXPECT_EQ(notifications.released, std::vector<std::string>{uid});
  EXPECT_TRUE(snackText().startsWith("Could not verify your account on the server."))
      << snackText().toStdString();
  EXPECT_EQ(appRouter->currentLocation(), kSignInLocation);
  // The page must leave its busy state after the failure, or the form could not be used for
  // another try.
  EXPECT_FALSE(signInPage()->busy());
}

// A computer two accounts use: Ana added a card offline, then Dora signed in here. Back with
// the server out of reach, nothing on the device says whether Ana has an account, so the page
// cannot verify it and writes nothing; once the server answers, the next try signs her in to
// the account as it was, her card included.
TEST_F(SignInPageTest, AnAccountOnlyTheServerCanConfirmIsNeverWrittenOver) {
  const std::string ana = returningUser("ana@example.org", true, true);
  const std::string dora = returningUser("dora@example.org", true, true);
  runTask(auth.signInWithEmailAndPassword("ana@example.org", "secret12"));
  // The server goes away before the card is added, so the change stays on the device. The update
  // is not awaited because no server can confirm it yet.
  cloud.setServerReachable(false);
  startDetached(cloud.update("accounts", ana, {FieldUpdate::arrayUnion({"entityIds"}, {"eve"})}));
  runTask(auth.signOut());
  cloud.setServerReachable(true);
  runTask(auth.signInWithEmailAndPassword("dora@example.org", "secret12"));
  runTask(cloud.get("accounts", dora));
  runTask(auth.signOut());
  cloud.setServerReachable(false);
  // Read after the offline change, so it shows the account without the card. The equality check
  // further down proves that the failed try altered nothing on the server.
  const std::optional<Json> before = serverDocument("accounts", ana);
  // Drops what the setup recorded, so the checks on writes concern the page's own work.
  steps.clear();

  mount(kSignInLocation);
  submit("ana@example.org");
  // Waits for both conditions, because either one alone could be seen while the failed sign-in is
  // still being undone.
  ASSERT_TRUE(until([&] { return !signInPage()->busy() && !auth.currentUser(); }));
  EXPECT_TRUE(snackText().startsWith("Could not verify your account on the server."))
      << snackText().toStdString();
  EXPECT_EQ(writes(), std::vector<std::string>{});
  EXPECT_EQ(appRouter->currentLocation(), kSignInLocation);

  cloud.setServerReachable(true);
  EXPECT_EQ(serverDocument("accounts", ana), before);
  // The second try uses the same mounted page and form, which shows that the first failure left
  // them usable.
  submit("ana@example.org");
  ASSERT_TRUE(reaches("/accessibility")) << appRouter->currentLocation().toStdString();
  EXPECT_EQ(writes(), std::vector<std::string>{});
  // The card reaches the server through the update queued earlier, at its own pace, while the page
  // itself still writes nothing. The array holds exactly "eve", so the union was applied once to
  // an empty list.
  ASSERT_TRUE(until([&] {
    const auto account = serverDocument("accounts", ana);
    return account && (*account)["entityIds"] == Json::array({"eve"});
  }));
  EXPECT_EQ((*serverDocument("accounts", ana))["name"], "Ana");
}

TEST_F(SignInPageTest, AnEmailFailureShowsOneMessageInTheFormsErrorBox) {
  // This one seeded user makes both cases fail: the first uses a wrong password for it, the second
  // tries to register an address that is already taken.
  returningUser("ana@example.org", true, true);
  struct Case {
    bool signUp;
    const char* password;
  };
  for (const Case& c : {Case{false, "wrong-one"}, Case{true, "secret12"}}) {
    SCOPED_TRACE(c.signUp ? "sign up" : "sign in");
    mount(kSignInLocation);
    if (c.signUp) switchToSignUp();
    submit("ana@example.org", c.password);
    ASSERT_TRUE(until([&] { return login()->emailForm()->content()->errorText() != nullptr; }));
    // Gives a second message time to appear before the check that there is none.
    settle();
    EXPECT_FALSE(login()->emailForm()->content()->errorText()->message().isEmpty());
    EXPECT_EQ(snackText(), QString()) << "a second message for the same failure";
    EXPECT_FALSE(signInPage()->inProgress());
    EXPECT_FALSE(auth.currentUser());
    // Snack bars are searched for in the window, which outlives the view, so a leftover bar could
    // be taken for one of the next case.
    for (SnackBar* bar : window.findChildren<SnackBar*>()) delete bar;
    delete view;
    view = nullptr;
  }
}

TEST_F(SignInPageTest, WhileCompletingASecondSuccessAndGoBackDoNothing) {
  returningUser("ana@example.org", true, true);
  mount(kWelcomeLocation);
  startDetached(appRouter->push(kSignInLocation));
  settle();
  SignInPage* page = signInPage();
  ASSERT_TRUE(page->goBackButton()->isVisible());
  QStringList visited;
  // Connected once the sign-in page is open, so the list holds just the moves made after it. A
  // working back button would add the welcome page to it.
  QObject::connect(appRouter.get(), &Router::locationChanged,
                   [&](const QString& location) { visited << location; });
  // Heard right after the page's own handler has started the completion.
  AuthStateActions* actions = AuthStateActions::of(login());
  ASSERT_TRUE(actions);
  bool busyMeanwhile = false;
  // Appended behind the page's own handler, which is therefore front(). Calling front() directly
  // delivers a second success to the page without running this handler again.
  actions->handlers.push_back([&](const AuthFlow& flow, const AuthFlowStatus& status) {
    if (status.kind != AuthFlowStatus::Kind::SignedIn || busyMeanwhile) return;
    // Recorded before the second success and the tap on the back button, to prove that both really
    // fall within the busy time.
    busyMeanwhile = page->busy();
    actions->handlers.front()(flow, status);
    page->goBackButton()->well()->simulateTap();
  });
  submit("ana@example.org");
  EXPECT_TRUE(busyMeanwhile);
  ASSERT_TRUE(reaches("/accessibility"));
  // One entry means that the first completion alone navigated; the single login event below
  // confirms it from the other side.
  EXPECT_EQ(visited, QStringList{"/accessibility"});
  EXPECT_EQ(std::ranges::count(analytics->events, "login:password"), 1);
}

TEST_F(SignInPageTest, SignInOverTheBackdrop) {
  mount(kWelcomeLocation);
  startDetached(appRouter->push(kSignInLocation));
  clock.advance(2600);
  settle();
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "sign_in_page");
  SignInPage* page = signInPage();
  // The back button sits in the top start corner, the form below it, both on the sky.
  const QPoint back = page->goBackButton()->mapTo(&window, QPoint(0, 0));
  EXPECT_LT(back.x(), 24);
  EXPECT_LT(back.y(), 80);
  const QWidget* field = login()->emailForm()->content()->emailField();
  EXPECT_GT(field->mapTo(&window, QPoint(0, 0)).y(), back.y() + page->goBackButton()->height());
  // The form takes the window's width less its padding and the page's inset, and keeps it
  // while typing.
  const int width = field->width();
  // The margin is counted on both sides: 2 * (24 + 8) = 64, so in a window 400 wide the field must
  // be at least 336 wide.
  EXPECT_GE(width, window.width() - 2 * (24 + 8));
  // An address of 92 characters would widen a field that sizes itself by its content.
  login()->emailForm()->content()->emailField()->edit()->setText(QString(80, 'w') + "@example.com");
  settle();
  EXPECT_EQ(field->width(), width);
  // The backdrop lies around the page and not in it: the search from the page finds none, the
  // search from the view does.
  EXPECT_TRUE(page->findChild<SkyShellBackground*>() == nullptr);
  EXPECT_TRUE(view->findChild<SkyShellBackground*>());
}

}  // namespace
}  // namespace meridale::session_test
