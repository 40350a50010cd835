/*
 * Drives the setup page from the welcome page through to the demo and checks what a save leaves
 * behind: the order of steps, the documents on the server, the setting and the analytics events.
 * The failing paths cover a sign-in that hangs and a refused account write, and the remaining
 * tests look at going back, layout, keyboard focus and accessibility. Most state is read from the
 * fixture's `steps` and from the server through a separate reader, so tests that prepare a user
 * clear the steps before the part they measure.
 */
#include <QAccessible>
#include <QTest>

#include "app/pages/onboarding/tests/session_pages_fixture.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/settings_tiles/auto_detect_timezone_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_switch.h"
#include "app/ui/tests/screenshot.h"

namespace meridale::session_test {
namespace {

using namespace std::chrono_literals;

struct SetupPageTest : SessionPagesTest {
  // "Get Started" on the welcome page.
  SetupPage* openFromWelcome() {
    mount(kWelcomeLocation);
    // Pushed over the welcome page rather than mounted directly, so there is a page to go back to.
    // The task is detached because the test does not wait for the push to finish.
    startDetached(appRouter->push(kSetupLocation));
    settle();
    return page<SetupPage>();
  }
  // What the location search gives back.
  static void pick(SetupPage* setup, const char* zone) {
    // Calls the field's own callback with the zone, so the page reacts as to a choice while the
    // search itself stays out of the test.
    setup->locationField()->params().onChanged(std::make_shared<TimezoneModel>(zone));
    QCoreApplication::processEvents();
  }
  void pressNext(SetupPage* setup) {
    setup->nextButton()->simulateTap();
    settle();
  }
  // Gives the index of the first match, or -1 when there is none: in {"auth", "create
  // accounts/u1", "listen accounts"} the prefix "listen " gives 2.
  std::ptrdiff_t firstStep(const std::string& prefix) const {
    const auto found =
        std::ranges::find_if(steps, [&](const std::string& s) { return s.starts_with(prefix); });
    return found == steps.end() ? -1 : found - steps.begin();
  }
  void clearSnackBars() {
    // Deletes at once rather than later, so `snackText()` cannot return an old message straight
    // afterwards.
    for (SnackBar* bar : window.findChildren<SnackBar*>()) delete bar;
  }
};

TEST_F(SetupPageTest, AFreshInstallSignsInWritesInOrderAndGoesToTheDemo) {
  SetupPage* setup = openFromWelcome();
  ASSERT_TRUE(setup);
  setup->nameInput()->edit()->setText("  Ana ");
  pick(setup, "Asia/Tokyo");
  ASSERT_TRUE(setup->autoDetect());
  pressNext(setup);
  ASSERT_TRUE(reaches(kDemoLocation));

  ASSERT_TRUE(auth.currentUser());
  EXPECT_TRUE(auth.currentUser()->isAnonymous);
  const std::string uid = auth.currentUser()->uid;
  // Authentication, the account, the store's start-up, the own entity, then the setting.
  const std::vector<std::ptrdiff_t> order = {
      firstStep("auth"), firstStep("create accounts/" + uid), firstStep("listen "),
      firstStep("create entities/" + uid), firstStep("setting \"use_system_timezone\"")};
  // Checked apart from the order, because a missing step counts as -1 and could pass as sorted:
  // {-1, 1, 2, 3, 4} is in ascending order.
  for (std::ptrdiff_t index : order) EXPECT_GE(index, 0);
  EXPECT_TRUE(std::ranges::is_sorted(order)) << ::testing::PrintToString(steps);

  const std::optional<Json> account = serverDocument("accounts", uid);
  ASSERT_TRUE(account);
  // The name was typed with spaces around it, so this also shows that they are trimmed before
  // saving.
  EXPECT_EQ((*account)["name"], "Ana");
  EXPECT_EQ((*account)["isEarlyAccessUser"], true);
  EXPECT_EQ((*account)["receivePromotionalMedia"], false);
  const std::optional<Json> own = serverDocument("entities", uid);
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["owner"], uid);
  EXPECT_EQ((*own)["users"], Json::array({uid}));
  EXPECT_EQ((*own)["roles"], (Json{{uid, "owner"}}));
  EXPECT_EQ((*own)["name"], "Ana");
  EXPECT_EQ(settings.get(SettingsBox::kUseSystemTimezone), std::optional(true));
  EXPECT_EQ(std::ranges::count(analytics->events, "login:anonymous"), 1);
  EXPECT_EQ(std::ranges::count(analytics->events, "tutorial_complete"), 1);
}

TEST_F(SetupPageTest, AnAnonymousSignInThatNeverAnswersGivesUpAfterFifteenSeconds) {
  auth.hangAnonymousSignIn = true;
  SetupPage* setup = openFromWelcome();
  pick(setup, "Europe/Paris");
  pressNext(setup);
  EXPECT_TRUE(setup->saving());
  // One millisecond short of the limit the page must still be waiting; the next advance makes
  // 15000. `settle()` moves the other clock, so it adds nothing to this sum.
  timers.advance(14999ms);
  settle();
  EXPECT_TRUE(setup->saving());
  timers.advance(1ms);
  settle();
  EXPECT_FALSE(setup->saving());
  EXPECT_EQ(snackText(),
            "Could not reach the sign-in server. Check your connection and try again.");
  // The account is written after the sign-in succeeds, so giving up there must leave no write
  // behind, not even an attempted one.
  EXPECT_EQ(writes(), std::vector<std::string>{});
  EXPECT_EQ(appRouter->currentLocation(), kSetupLocation);
}

TEST_F(SetupPageTest, ARefusedAccountWriteIsReportedAndTheNextTryReusesTheSession) {
  SetupPage* setup = openFromWelcome();
  pick(setup, "Europe/Paris");
  // Refuses the account write but not the sign-in, which leaves a user without an account. The
  // entity must then be absent too, as it comes later in the sequence.
  cloud.refusePath("accounts");
  pressNext(setup);
  ASSERT_TRUE(until([&] { return !setup->saving(); }));
  EXPECT_EQ(snackText(),
            "Failed to create your account on the server. Check your connection and try again.");
  ASSERT_TRUE(auth.currentUser());
  const std::string uid = auth.currentUser()->uid;
  EXPECT_FALSE(serverDocument("entities", uid));

  cloud.clearRefusals();
  clearSnackBars();
  pressNext(setup);
  ASSERT_TRUE(reaches(kDemoLocation));
  // The count covers both presses, so 1 means that the second save carried on with the user from
  // the first.
  EXPECT_EQ(auth.anonymousSignIns, 1);
  EXPECT_EQ(auth.currentUser()->uid, uid);
  EXPECT_TRUE(serverDocument("accounts", uid));
  EXPECT_TRUE(serverDocument("entities", uid));
}

TEST_F(SetupPageTest, ASignedInUserKeepsTheAccountFlagsWithoutANewStartAndABlankNameClearsIt) {
  const std::string uid = returningUser("ana@example.org", true, false);
  runTask(auth.signInWithEmailAndPassword("ana@example.org", "secret12"));
  // Starts the store for the returning user beforehand, which is why the save below should add no
  // listeners.
  ASSERT_TRUE(runTask(store().init(true)));
  SetupPage* setup = openFromWelcome();
  EXPECT_EQ(setup->nameInput()->text(), "Ana");  // from the account
  setup->nameInput()->edit()->setText("   ");
  pick(setup, "Europe/Paris");
  // Drops the sign-in and start-up steps, so the "listen " check sees just what the save does.
  steps.clear();
  pressNext(setup);
  ASSERT_TRUE(reaches(kDemoLocation));
  EXPECT_EQ(firstStep("listen "), -1) << "no second start-up";
  const std::optional<Json> account = serverDocument("accounts", uid);
  ASSERT_TRUE(account);
  // The typed spaces trim to nothing, which is stored as null in place of the earlier "Ana", while
  // the e-mail and flags remain.
  EXPECT_EQ((*account)["name"], nullptr);
  EXPECT_EQ((*account)["email"], "ana@example.org");
  EXPECT_EQ((*account)["isEarlyAccessUser"], true);
  EXPECT_EQ((*account)["receivePromotionalMedia"], false);
  EXPECT_EQ((*serverDocument("entities", uid))["name"], nullptr);
  EXPECT_EQ(std::ranges::count(analytics->events, "login:anonymous"), 0);
}

TEST_F(SetupPageTest, GoBackSignsOutAnEmailUserAndOnlyStepsBackForAnAnonymousOne) {
  for (const bool anonymous : {false, true}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "e-mail");
    if (anonymous) {
      runTask(auth.signInAnonymously());
    } else {
      returningUser("ana@example.org", true, false);
      runTask(auth.signInWithEmailAndPassword("ana@example.org", "secret12"));
      ASSERT_TRUE(runTask(store().init(true)));
    }
    SetupPage* setup = openFromWelcome();
    ASSERT_TRUE(appRouter->canPop());
    setup->goBackButton()->simulateTap();
    ASSERT_TRUE(reaches(kWelcomeLocation));
    EXPECT_FALSE(appRouter->canPop());
    // One comparison serves both rounds: the e-mail user must be gone (false) and the anonymous
    // one still there (true).
    EXPECT_EQ(auth.currentUser().has_value(), anonymous);
    // The next round mounts a new router, so the view on the old one has to go first.
    delete view;
    view = nullptr;
  }
}

TEST_F(SetupPageTest, BeforeAndAfterALocationPick) {
  window.resize(700, 760);
  SetupPage* setup = openFromWelcome();
  clock.advance(2600);
  settle();
  EXPECT_FALSE(setup->nextButton()->hasAction());
  EXPECT_FALSE(setup->autoDetectTile()->isVisible());
  // Pressed anyway (by the keyboard's default action), it asks for a location.
  runTask(setup->onSave());
  EXPECT_EQ(snackText(), "Please select a time zone");
  clearSnackBars();
  test::saveScreenshot(window.grab().toImage(), "setup_page_before_pick");

  pick(setup, "Asia/Tokyo");
  settle();
  EXPECT_TRUE(setup->nextButton()->hasAction());
  ASSERT_TRUE(setup->autoDetectTile()->isVisible());
  EXPECT_TRUE(setup->autoDetectTile()->toggle()->value());
  setup->autoDetectTile()->tap();
  EXPECT_FALSE(setup->autoDetect());
  EXPECT_FALSE(setup->autoDetectTile()->toggle()->value());
  // The second tap turns the switch back on for the screenshot.
  setup->autoDetectTile()->tap();
  settle();
  test::saveScreenshot(window.grab().toImage(), "setup_page_after_pick");

  // One column of at most 500, centred in the wide window.
  const QRect field(setup->locationField()->mapTo(&window, QPoint(0, 0)),
                    setup->locationField()->size());
  // In the 700-wide window a 500-wide column runs from 100 to 600, with its centre at 350. The
  // field may be up to 60 narrower than the column, and the tolerance of 2 absorbs rounding.
  EXPECT_LE(field.width(), SetupPage::kMaxContentWidth);
  EXPECT_GT(field.width(), SetupPage::kMaxContentWidth - 60);
  EXPECT_NEAR(field.center().x(), 350, 2);
  const QRect next(setup->nextButton()->mapTo(&window, QPoint(0, 0)), setup->nextButton()->size());
  EXPECT_EQ(next.left(), field.left());
  EXPECT_EQ(next.width(), field.width());
  EXPECT_GT(next.top(), setup->autoDetectTile()->mapTo(&window, QPoint(0, 0)).y());
  EXPECT_GT(next.bottom(), 600) << "the buttons stand at the bottom";
}

TEST_F(SetupPageTest, AutoDetectIsATabStopBetweenTheLocationAndNextAndReadsAsACheckBox) {
  SetupPage* setup = openFromWelcome();
  window.activateWindow();
  // Without an active window there is no focus widget to send the keys to.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  pick(setup, "Asia/Tokyo");
  settle();
  VellWell* row = setup->autoDetectTile()->tile()->well();
  QWidget* next = setup->nextButton();
  setup->locationField()->setFocus(Qt::TabFocusReason);
  bool passedRow = false;
  // Ends at the Next button or one of its children, so `passedRow` is true only if the row had
  // focus earlier. The limit of 10 keeps a focus chain that misses the button from looping
  // forever.
  for (int i = 0; i < 10; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == next || next->isAncestorOf(focus)) break;
    passedRow = passedRow || focus == row;
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  EXPECT_TRUE(passedRow);

  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::CheckBox);
  EXPECT_TRUE(node->state().checkable);
  EXPECT_TRUE(node->state().checked);
  setup->autoDetectTile()->tap();
  settle();
  // Looks up the well and its node afresh, so the check does not depend on the earlier pointers
  // outliving the tap.
  node = QAccessible::queryAccessibleInterface(setup->autoDetectTile()->tile()->well());
  EXPECT_FALSE(node->state().checked);
}

}  // namespace
}  // namespace meridale::session_test
