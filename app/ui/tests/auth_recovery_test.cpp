/*
 * Drives the forgot-password view against the fixture's embedded auth, and checks on its own the
 * scope that rebuilds widgets on a key's signal. A recovery test types an address, taps reset,
 * lets the event loop settle and then compares what the view shows with what lies in the outbox,
 * so the form and the service are tested together. The rebuild test needs no auth; it stands
 * outside the fixture and borrows just its settle().
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/rebuild_scope.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tests/auth_fixture.h"

namespace meridale {

class AuthRecoveryTest : public test::AuthViewTest {
 protected:
  // The callback keeps the pointer, so the flag behind `wentBack` has to outlive the view. Null
  // makes going back a tap without effect.
  VellForgotPasswordView* recovery(bool* wentBack = nullptr) {
    return show(new VellForgotPasswordView(*auth,
                                           {.onGoBack =
                                                [wentBack] {
                                                  if (wentBack) *wentBack = true;
                                                }},
                                           &window));
  }

  // The keys are added to what the field already holds, so a second call on one view would append
  // its address to the first. The answer comes through the event loop, hence settle() before
  // anything is checked.
  static void requestReset(VellForgotPasswordView* view, const QString& email) {
    QTest::keyClicks(view->emailField()->edit(), email);
    view->resetButton()->simulateTap();
    settle();
  }

  static bool showsSentState(VellForgotPasswordView* view) {
    // Either the word that the mail went out, or where it was kept: never both.
    return view->emailSent() &&
           view->sentText()->isVisible() != view->mailNotSentText()->isVisible() &&
           !view->emailField()->isVisible() &&
           !view->hintText()->isVisible() && !view->resetButton()->isVisible() &&
           view->goBackButton()->isVisible();
  }
};

TEST_F(AuthRecoveryTest, AResetMailsOnlyAnAccountAndReadsAlikeForAnyAddress) {
  createAccount("ann@example.org", "secret1");
  VellForgotPasswordView* known = recovery();
  requestReset(known, "ann@example.org");
  EXPECT_TRUE(showsSentState(known));
  // No way to send mail is set here: the view says where the mail is instead.
  EXPECT_TRUE(known->mailNotSentText()->isVisible());
  EXPECT_TRUE(known->mailNotSentText()->text().contains(auth->outboxPath()));
  EXPECT_FALSE(known->sentText()->isVisible()) << "no word that a mail was sent";
  const auto codes = takeOutbox();
  // An assertion that ends the test, because codes[0] is read below.
  ASSERT_EQ(codes.size(), 1u);

  VellForgotPasswordView* unknown = recovery();
  requestReset(unknown, "nobody@example.org");
  EXPECT_TRUE(showsSentState(unknown));
  // The first takeOutbox() removed ann's mail, so an empty outbox here means that the second
  // request wrote nothing, although both views look alike.
  EXPECT_TRUE(takeOutbox().empty());

  // The mailed code is proven by use: it sets a new password, which must then sign the user in.
  test::runTask(auth->confirmPasswordReset(codes[0], "newsecret1"));
  EXPECT_NO_THROW(test::runTask(auth->signInWithEmailAndPassword("ann@example.org", "newsecret1")));
}

TEST_F(AuthRecoveryTest, TheFormRefusesBadAddressesBeforeSending) {
  bool wentBack = false;
  VellForgotPasswordView* view = recovery(&wentBack);
  view->resetButton()->simulateTap();
  settle();
  EXPECT_EQ(view->emailField()->errorText(), "Email is required");
  // The domain has a single label and no dot, which the form refuses before anything reaches the
  // service.
  requestReset(view, "ann@example");
  EXPECT_EQ(view->emailField()->errorText(), "Provide a valid email");
  EXPECT_FALSE(view->emailSent());
  view->goBackButton()->simulateTap();
  EXPECT_TRUE(wentBack);
}

TEST_F(AuthRecoveryTest, ASuccessAfterAFailureClearsTheError) {
  createAccount("ann@example.org", "secret1");
  VellForgotPasswordView* view = recovery();
  // The service refuses what the form would not let through.
  test::runTask(view->submit("not an address"));
  settle();
  ASSERT_NE(view->errorText(), nullptr);
  EXPECT_EQ(view->errorText()->message(), "The email address is badly formatted.");
  EXPECT_TRUE(view->emailField()->isVisible()) << "the user can correct it";
  EXPECT_FALSE(view->isLoading());

  test::runTask(view->submit("ann@example.org"));
  settle();
  // The error text is gone altogether, not merely hidden: the accessor gives null again.
  EXPECT_EQ(view->errorText(), nullptr);
  EXPECT_TRUE(showsSentState(view));
}

TEST(AuthRebuildScope, OneKeyRebuildsEachShownScopeOnceAndFollowsANewKey) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto key = std::make_unique<RebuildScopeKey>();
  // Counts the builds of both scopes together, while buildCount() counts those of one scope.
  int built = 0;
  const RebuildScope::Builder builder = [&](QWidget*) {
    ++built;
    return new QLabel("row");
  };
  auto* first = new RebuildScope(builder, key.get());
  auto* second = new RebuildScope(builder, key.get());
  layout->addWidget(first);
  layout->addWidget(second);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_EQ(built, 2);

  // Both signals are emitted before the event loop runs, so they merge: buildCount() goes from 1
  // to 2, not to 3.
  emit key->rebuild();
  emit key->rebuild();
  test::AuthViewTest::settle();
  EXPECT_EQ(first->buildCount(), 2) << "one build for two rebuilds in one turn";
  EXPECT_EQ(second->buildCount(), 2);

  // The page builds again: new key, handed over by the update step.
  auto newKey = std::make_unique<RebuildScopeKey>();
  // Taking a new key is itself a reason to build: the count reaches 3 before the new key has
  // emitted anything.
  first->update(builder, newKey.get());
  second->update(builder, newKey.get());
  test::AuthViewTest::settle();
  EXPECT_EQ(first->buildCount(), 3);
  emit key->rebuild();
  test::AuthViewTest::settle();
  EXPECT_EQ(first->buildCount(), 3) << "the old key reaches nothing";
  emit newKey->rebuild();
  test::AuthViewTest::settle();
  EXPECT_EQ(first->buildCount(), 4);
  EXPECT_EQ(second->buildCount(), 4);

  // One scope is deleted and the other hidden, so this signal must neither reach freed memory nor
  // build for a widget that nobody sees.
  second->hide();
  delete first;
  emit newKey->rebuild();
  test::AuthViewTest::settle();
  EXPECT_EQ(second->buildCount(), 4) << "a scope off the screen is skipped";
  // A key that no scope has taken may emit too.
  RebuildScopeKey empty;
  emit empty.rebuild();
}

}  // namespace meridale
