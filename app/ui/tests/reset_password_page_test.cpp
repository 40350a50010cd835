/*
 * Drives the reset password page against the auth fixture: a code is taken from a mailed reset,
 * the page is opened with it, and passwords are typed and saved as a user would. The page's
 * callbacks only record that they ran, in finished and done, so the tests can tell a completed
 * reset from a refused one.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/reset_password_page.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tests/auth_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "platform/box_store/box_store.h"

namespace meridale {

class ResetPasswordPageTest : public test::AuthViewTest {
 protected:
  ResetPasswordPageTest() : store(boxes.path()) {
    // The box is opened in the temporary directory, so settings do not carry over from one test to
    // the next.
    settings = test::runTask(store.openBox(SettingsBox::kBoxName));
  }

  // A reset mailed to ann, whose account signs in with "secret1".
  std::string mailReset() {
    createAccount("ann@example.org", "secret1");
    test::runTask(auth->sendPasswordResetEmail("ann@example.org"));
    const auto codes = takeOutbox();
    EXPECT_EQ(codes.size(), 1u);
    // EXPECT_EQ does not stop the function, so an empty outbox must not reach codes[0].
    return codes.empty() ? std::string() : codes[0];
  }

  ResetPasswordPage* page(const std::string& code) {
    // finishSignIn only counts and answers true. It signs nobody in, so a current user after a
    // reset does not come from this callback.
    return show(new ResetPasswordPage(*auth, *settings,
                                      {.code = QString::fromStdString(code),
                                       .email = "ann@example.org",
                                       .finishSignIn = [this]() -> QCoro::Task<bool> {
                                         ++finished;
                                         co_return true;
                                       },
                                       .onDone = [this] { done = true; }},
                                      &window));
  }

  // Clears both fields first, so that repeated calls on one page do not append to the earlier
  // text, then saves and waits up to 10 seconds for the page to stop loading.
  static void enter(ResetPasswordPage* page, const QString& password, const QString& confirm) {
    page->passwordField()->edit()->clear();
    page->confirmField()->edit()->clear();
    QTest::keyClicks(page->passwordField()->edit(), password);
    QTest::keyClicks(page->confirmField()->edit(), confirm);
    page->saveButton()->simulateTap();
    settle();
    QTest::qWaitFor([page] { return !page->isLoading(); }, 10000);
    settle();
  }

  // Must stay declared before store: members are built in this order and destroyed in reverse, so
  // the directory exists for as long as the store does.
  QTemporaryDir boxes{test::tempRoot() + "/reset-boxes-XXXXXX"};
  BoxStore store;
  Box* settings = nullptr;
  int finished = 0;
  bool done = false;
};

TEST_F(ResetPasswordPageTest, ANewPasswordIsSetAndSignsIn) {
  ResetPasswordPage* view = page(mailReset());
  settle();
  clock.advance(1000);
  settle();
  test::saveScreenshot(window.grab().toImage(), "auth_reset_password");
  // The two refused tries come first on the same page: they must neither sign in nor use up the
  // code, as the third try succeeds with it.
  enter(view, "newsecret1", "other");
  EXPECT_EQ(view->confirmField()->errorText(), "Passwords do not match");
  enter(view, "x", "x");
  EXPECT_EQ(view->failureText(), "Password should be at least 6 characters");
  EXPECT_FALSE(auth->currentUser());

  enter(view, "newsecret1", "newsecret1");
  EXPECT_TRUE(view->isDone());
  EXPECT_TRUE(done);
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(auth->currentUser());
  EXPECT_EQ(auth->currentUser()->email, "ann@example.org");
  test::runTask(auth->signOut());
  EXPECT_THROW(test::runTask(auth->signInWithEmailAndPassword("ann@example.org", "secret1")),
               AuthError)
      << "the old password no longer signs in";
}

TEST_F(ResetPasswordPageTest, AUsedLinkSaysSo) {
  const std::string code = mailReset();
  // Uses up the code outside the page, which learns of it only when it saves.
  test::runTask(auth->confirmPasswordReset(code, "elsewhere1"));
  ResetPasswordPage* view = page(code);
  enter(view, "newsecret1", "newsecret1");
  EXPECT_FALSE(view->isDone());
  EXPECT_EQ(view->failureText(),
            "This password reset link has already been used or is not valid. Please ask for a new "
            "one.");
  EXPECT_FALSE(done);
}

}  // namespace meridale
