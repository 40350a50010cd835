/*
 * Checks which rows, cards and controls the account page shows to a guest, a registered user and a
 * user without an account, and what linking or unlinking a sign-in method does to them. The tests
 * sign in first, some then change the stored links, and the page is shown last, so that it is
 * built from the prepared state. Presses go to the well of a tile, and settle() or until() runs
 * before the result is read. Rows are fetched anew through screen() after a change, since they can
 * appear, vanish or get new tiles.
 */
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>

#include "app/pages/settings/tests/account_page_fixture.h"
#include "app/ui/auth/email_verification_banner.h"
#include "app/ui/auth/provider_buttons.h"
#include "app/ui/auth/provider_rows.h"
#include "app/ui/auth/vell_user_avatar.h"
#include "app/ui/auth/vell_user_display_name.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/clear_scroll_bar.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"
#include "app/ui/tests/screenshot.h"
#include "tests/support/accessibility_audit.h"

namespace meridale::account_test {
namespace {

// Presses the alert button labelled `label` of the dialog on top.
void pressAlertButton(QWidget& window, const QString& label) {
  // The dialog must already be open, so callers settle first. A failed ASSERT here leaves only
  // this helper: the calling test is marked as failed but runs on.
  QWidget* alert = window.findChild<QWidget*>("profileAlert");
  ASSERT_TRUE(alert) << "no dialog open";
  // Buttons are found by object name, which has to equal the label, so a renamed button fails here
  // with its label in the message.
  auto* button = alert->findChild<VellTextButton*>(label);
  ASSERT_TRUE(button) << label.toStdString();
  button->well()->simulateTap();
}

// The search covers all descendants of the tile, so the icon may sit at any depth inside it. Its
// presence is how the tests tell a method that can be unlinked from one that can't.
bool hasClearIcon(SettingsNavTile* tile) {
  return tile->findChild<QWidget*>("clearIcon") != nullptr;
}

// A guest has no linked method, so every configured provider is offered and the linked row is
// absent altogether, not just empty. Controls that need a registered user, such as copying the ID
// or deleting the account, must be missing too.
TEST_F(AccountPageTest, AnAnonymousUserIsInvitedToRegister) {
  signIn(std::nullopt);
  showPage();
  ASSERT_TRUE(screen()->availableRow());
  EXPECT_EQ(screen()->availableRow()->section()->titleLabel()->text(), "Register Account");
  EXPECT_EQ(titles(screen()->availableRow()->tiles()),
            QStringList({"Sign up with Email", "Sign up with Google"}));
  EXPECT_TRUE(named<QWidget>("whyRegisterCard"));
  EXPECT_FALSE(screen()->linkedRow());
  // The name is streamed into the message because the loop shares one expectation; without it a
  // failure would not tell which widget was there.
  for (const char* absent : {"emailField", "verificationScope", "emailVerificationBanner",
                             "copyUserId", "deleteHeading"})
    EXPECT_FALSE(named<QWidget>(absent)) << absent;
  EXPECT_FALSE(screen()->deleteSlot());
}

// Every control of the page shown is named and reached with Tab; the picture is read by what a
// press on it does.
void expectNamedAndReached(QWidget& window, VellUserAvatar* avatar) {
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
  // Each stop of Tab, the scrolling page among them, is named too.
  test::tabCycle(&window, 300, [](QWidget* stop) {
    // A stop without an accessible interface passes this check, since only a node that exists can
    // have a blank name. Trimming makes a name of mere spaces count as blank.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stop);
    EXPECT_FALSE(node && node->text(QAccessible::Name).trimmed().isEmpty())
        << stop->metaObject()->className() << " '" << stop->objectName().toStdString() << "'";
  });
  // The avatar's well is queried and not the avatar, because the well is the part that takes the
  // press.
  QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(avatar->well());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->text(QAccessible::Name), "Change profile picture");
}

TEST_F(AccountPageTest, AGuestsControlsAreNamedAndReachedWithTab) {
  // Declared before the page is built and kept to the end of the test, so that the widgets are
  // created and examined while accessibility is on.
  test::AccessibilityOn on;
  signIn(std::nullopt);
  showPage();
  expectNamedAndReached(window, screen()->avatar());
}

// Repeats the check with an account that has an e-mail address, because that page carries controls
// a guest never sees, such as the read-only e-mail field and the user ID row.
TEST_F(AccountPageTest, ARegisteredUsersControlsAreNamedAndReachedWithTab) {
  test::AccessibilityOn on;
  signIn("ana@example.org");
  showPage();
  expectNamedAndReached(window, screen()->avatar());
}

// An installation without a Google client identifier offers no Google row to fail on.
TEST_F(AccountPageTest, WithoutAGoogleClientNoGoogleRowShows) {
  // The registry is set before showPage(), as the rows are built from the providers known at that
  // moment.
  AuthProviderRegistry::configure(defaultAuthProviders(false));
  signIn(std::nullopt);
  showPage();
  ASSERT_TRUE(screen()->availableRow());
  EXPECT_EQ(titles(screen()->availableRow()->tiles()), QStringList{"Sign up with Email"});
}

// The available row holds the configured providers less the linked ones. With only e-mail
// configured and e-mail already linked nothing is left, so the row is expected to be gone instead
// of empty.
TEST_F(AccountPageTest, WithoutAGoogleClientAnEmailUserHasNothingToLink) {
  AuthProviderRegistry::configure(defaultAuthProviders(false));
  signIn("ana@example.org");
  showPage();
  EXPECT_FALSE(screen()->availableRow());
  EXPECT_EQ(titles(screen()->linkedRow()->tiles()), QStringList{"Email"});
}

// With a single method left, removing it would lock the user out, so its tile has neither a clear
// icon nor an action. Google is still offered, now worded as a link because the user already has
// an account.
TEST_F(AccountPageTest, AnEmailUserSeesItsOneMethodThatCannotBeRemoved) {
  signIn("ana@example.org");
  showPage();
  LinkedProvidersRow* linked = screen()->linkedRow();
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->section()->titleLabel()->text(), "Linked sign in methods");
  EXPECT_EQ(titles(linked->tiles()), QStringList{"Email"});
  EXPECT_FALSE(hasClearIcon(linked->tiles()[0]));
  EXPECT_FALSE(linked->tiles()[0]->well()->hasAction()) << "the last method stays";
  ASSERT_TRUE(screen()->availableRow());
  EXPECT_EQ(titles(screen()->availableRow()->tiles()), QStringList{"Link with Google"});
  EXPECT_EQ(named<AuthTextField>("emailField")->edit()->text(), "ana@example.org");
  EXPECT_TRUE(named<AuthTextField>("emailField")->edit()->isReadOnly());
  EXPECT_FALSE(named<QWidget>("emailVerificationBanner")) << "the address is verified";
  EXPECT_TRUE(named<QWidget>("copyUserId"));
  EXPECT_TRUE(screen()->deleteSlot());
}

TEST_F(AccountPageTest, EveryMethodRowHasTheSameSmallIconBoxAndTheBarIsThin) {
  // Installed before the page exists, so that its scroll bars are covered by the widths measured
  // below.
  installClearScrollBars();
  signIn(std::nullopt);
  window.resize(400, 300);  // short enough to scroll
  showPage();
  const auto tiles = screen()->availableRow()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  // The e-mail icon sits inside its box, so the parent is measured; the Google button is itself
  // the box. Comparing the icon with the button would compare different things.
  const QWidget* email = tiles[0]->findChild<QWidget*>("providerIcon")->parentWidget();
  const QWidget* google = tiles[1]->findChild<VellOAuthProviderButtonBase*>();
  ASSERT_TRUE(google);
  EXPECT_EQ(google->size(), email->size());
  // No bright brand square on the dark page: the logo box has the e-mail box's colour.
  const QImage shot = window.grab().toImage();
  // Both points lie 2 pixels in from the left edge at half height, on the box beside the logo: a
  // box 32 high is sampled at (2, 16). They are mapped to the window because the screenshot uses
  // its coordinates.
  const QPoint at = google->mapTo(&window, QPoint(2, google->height() / 2));
  const QPoint same = email->mapTo(&window, QPoint(2, email->height() / 2));
  EXPECT_EQ(shot.pixelColor(at), shot.pixelColor(same));
  test::saveScreenshot(shot, "account_method_rows_anonymous");

  // Horizontal and hidden bars are skipped, so the count shows that at least one bar was really
  // measured. Without it the loop could pass on a window that does not scroll.
  int bars = 0;
  for (QScrollBar* bar : window.findChildren<QScrollBar*>()) {
    if (bar->orientation() != Qt::Vertical || !bar->isVisible()) continue;
    ++bars;
    EXPECT_LT(bar->width(), QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent))
        << "the desktop's bar";
  }
  EXPECT_GE(bars, 1);
}

TEST_F(AccountPageTest, UnlinkingGoogleMovesItToTheAvailableRowInPlace) {
  signIn("ana@example.org");
  // Must follow signIn(), whose user it changes, and precede showPage(), so that the page starts
  // with two linked methods.
  storeGoogleLink();
  showPage();
  VellUserDisplayName* name = screen()->displayName();
  // Unsaved text serves as a marker: it exists only in this widget, so a rebuilt field would lose
  // it.
  name->edit()->setText("Typing");
  ASSERT_EQ(titles(screen()->linkedRow()->tiles()), QStringList({"Email", "Google"}));
  // With two methods linked either one may go, so both tiles carry the clear icon, e-mail
  // included.
  EXPECT_TRUE(hasClearIcon(screen()->linkedRow()->tiles()[0]));
  EXPECT_TRUE(hasClearIcon(screen()->linkedRow()->tiles()[1]));
  EXPECT_FALSE(screen()->availableRow()) << "every method is linked";

  // Cancelling leaves both rows as they were.
  screen()->linkedRow()->tiles()[1]->well()->simulateTap();
  settle();
  pressAlertButton(window, "Cancel");
  settle();
  EXPECT_EQ(titles(screen()->linkedRow()->tiles()), QStringList({"Email", "Google"}));

  // The tile is looked up again after the cancelled dialog instead of reusing a pointer from
  // before it.
  screen()->linkedRow()->tiles()[1]->well()->simulateTap();
  settle();
  pressAlertButton(window, "Unlink");
  // Waits for both rows together, as the method has to leave one and show up in the other. The
  // null check comes first because a row without tiles does not exist.
  ASSERT_TRUE(until([&] {
    return screen()->linkedRow() && screen()->linkedRow()->tiles().size() == 1 &&
           screen()->availableRow();
  }));
  EXPECT_EQ(auth.currentUser()->providerIds, std::vector<std::string>{"password"});
  EXPECT_EQ(titles(screen()->linkedRow()->tiles()), QStringList{"Email"});
  EXPECT_FALSE(hasClearIcon(screen()->linkedRow()->tiles()[0]));
  EXPECT_EQ(titles(screen()->availableRow()->tiles()), QStringList{"Link with Google"});
  // The same pointer shows that the widget survived, and the text below shows that its state did.
  EXPECT_EQ(screen()->displayName(), name) << "the rest of the page is not rebuilt";
  EXPECT_EQ(name->edit()->text(), "Typing");
}

TEST_F(AccountPageTest, LinkingGoogleHereShowsTheFailureUnderTheSection) {
  signIn("ana@example.org");
  showPage();
  // E-mail is already linked, so the first and only available tile is Google.
  screen()->availableRow()->tiles()[0]->well()->simulateTap();
  ASSERT_TRUE(until([&] { return screen()->availableRow()->errorText() != nullptr; }));
  EXPECT_EQ(titles(screen()->linkedRow()->tiles()), QStringList{"Email"});
}

TEST_F(AccountPageTest, WithoutAnAccountOnlyANoteShows) {
  // Signs in directly and not through signIn(), which would also store an account and an entity.
  // The user is thus authenticated but has nothing to show.
  runTask(auth.signInAnonymously());
  showPage();
  EXPECT_TRUE(named<QLabel>("accountUnavailable"));
  EXPECT_FALSE(screen()->avatar());
  EXPECT_FALSE(screen()->linkedScope());
}

TEST_F(AccountPageTest, CopyUserIdPutsTheAccountIdOnTheClipboard) {
  const std::string uid = signIn("ana@example.org");
  showPage();
  named<SettingsNavTile>("copyUserId")->well()->simulateTap();
  settle();
  // Reads the system clipboard, not the fixture's own clipboard, which only feeds the avatar's
  // paste.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), uid);
  EXPECT_EQ(snackText(), "User ID copied to clipboard.");
}

// The e-mail row opens the sign-in page in linking mode over the account page, which stays
// below it: the way back never lands on an empty shell.
TEST_F(AccountPageTest, LinkingAnEmailComesBackToTheAccountPage) {
  const std::string uid = signIn(std::nullopt);
  Router& router = mount(kWelcomeLocation);
  // Registered before go(), so that the route builds the page with the fixture's window box and
  // services.
  router.registry().registerPage("AccountPage", [this](const RouterState&, const std::any&) {
    return new AccountPage(box, profileServices());
  });
  router.go("/settings/account");
  settle();
  ASSERT_EQ(router.currentLocation(), "/settings/account");
  ASSERT_TRUE(page<AccountPage>());
  // The depth is taken before the press. One page more afterwards means sign-in was pushed on top;
  // an equal count would mean that the account page had been replaced.
  const size_t below = router.pages().size();
  page<AccountPage>()->profileScreen()->availableRow()->tiles()[0]->well()->simulateTap();
  settle();
  ASSERT_EQ(router.currentLocation(), kSignInLocation);
  EXPECT_EQ(router.pages().size(), below + 1) << "nothing was popped";
  EXPECT_EQ(page<SignInPage>()->signInScreen()->loginScreen()->view()->switchLine(), nullptr)
      << "linking mode";

  SignInFormContent* form =
      page<SignInPage>()->signInScreen()->loginScreen()->view()->emailForm()->content();
  form->emailField()->edit()->setText("ana@example.org");
  form->passwordField()->edit()->setText("secret12");
  // The confirmation field is filled only where the form has one, so the step works with either
  // layout.
  if (form->confirmField()) form->confirmField()->edit()->setText("secret12");
  form->submitButton()->simulateTap();
  // Submitting opens a modal. The address is verified and the user reloaded while it is still
  // open, so that closing it continues with a verified user.
  ASSERT_TRUE(until([&] { return window.findChild<ModalEntry*>() != nullptr; }));
  runTask(auth.sendEmailVerification());
  for (const std::string& code : outboxCodes()) runTask(auth.applyActionCode(code));
  runTask(auth.reload());
  window.findChild<ModalEntry*>()->close();
  ASSERT_TRUE(reaches("/settings/account"));
  settle();
  ASSERT_TRUE(page<AccountPage>());
  EXPECT_TRUE(page<AccountPage>()->isVisible());
  // An unchanged uid proves that the e-mail was attached to the guest, whose data stays with it,
  // and that no second user was created.
  EXPECT_EQ(auth.currentUser()->uid, uid);
  ASSERT_TRUE(page<AccountPage>()->profileScreen()->linkedRow());
  EXPECT_EQ(titles(page<AccountPage>()->profileScreen()->linkedRow()->tiles()),
            QStringList{"Email"});
  EXPECT_TRUE(page<AccountPage>()->findChild<QWidget*>("copyUserId")) << "a registered page";
  EXPECT_FALSE(page<AccountPage>()->findChild<QWidget*>("whyRegisterCard"));
}

}  // namespace
}  // namespace meridale::account_test
