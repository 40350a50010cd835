/*
 * Renders the sign-in, sign-up, linking, error and recovery views and saves them as images, with
 * coarse checks that something was drawn. A test builds a view with the fixture's show(), brings
 * it into the wanted state with keys and taps, and calls shoot(), which moves the animations on
 * before it grabs the window. The same image is returned, so a test can count its pixels or read a
 * colour from it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tests/auth_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "platform/box_store/box_store.h"

namespace meridale {

// The sign-in views as the user sees them, saved for a look by eye.
class AuthScreenshotTest : public test::AuthViewTest {
 protected:
  // The clock moves by hand alone. The first settle() lets queued work start its animations, the
  // advance carries them on, and the second settle() handles what that queued; without it the shot
  // could show a half-finished state.
  QImage shoot(const QString& name) {
    settle();
    clock.advance(1000);
    settle();
    const QImage image = window.grab().toImage();
    test::saveScreenshot(image, name);
    return image;
  }

  // The providers in `options` are overwritten, so a caller's own list has no effect.
  VellLoginScreen* loginScreen(VellLoginScreen::Options options) {
    // Where the sign-in page puts the screen: below the title strip.
    window.layout()->setContentsMargins(0, 48, 0, 0);
    options.providers = defaultAuthProviders(true);
    return show(new VellLoginScreen(*auth, std::move(options), &window));
  }

  // How many pixels differ from the page background: a blank shot has none.
  int drawnPixels(const QImage& image) const {
    const QRgb background = theme.theme().pageBackground.rgb();
    int drawn = 0;
    // Samples one pixel in four both ways: an image of 400 by 760 gives 100 * 190 = 19000 samples,
    // so the tests' limit of 500 asks for under 3 percent.
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4)
        if (image.pixel(x, y) != background) ++drawn;
    return drawn;
  }
};

TEST_F(AuthScreenshotTest, SignInSignUpAndLink) {
  VellLoginScreen* signIn = loginScreen({});
  EXPECT_GT(drawnPixels(shoot("auth_sign_in")), 500);
  // show() adds to the one shared window, so the old screen must go or it would be in the next
  // shot.
  delete signIn;

  VellLoginScreen* signUp =
      loginScreen({.action = AuthAction::signUp, .signUpFooterBuilder = [] {
                     auto* consent = new QCheckBox("I want to receive promotional media.");
                     return consent;
                   }});
  EXPECT_GT(drawnPixels(shoot("auth_sign_up_consent")), 500);
  delete signUp;

  loginScreen({.action = AuthAction::signUp, .showAuthActionSwitch = false, .isLinking = true});
  EXPECT_GT(drawnPixels(shoot("auth_link")), 500);
}

TEST_F(AuthScreenshotTest, AnErrorBox) {
  createAccount("ann@example.org", "secret1");
  VellLoginScreen* screen = loginScreen({});
  SignInFormContent* content = screen->view()->emailForm()->content();
  QTest::keyClicks(content->emailField()->edit(), "ann@example.org");
  QTest::keyClicks(content->passwordField()->edit(), "wrong-one");
  content->submitButton()->simulateTap();
  settle();
  ASSERT_NE(content->errorText(), nullptr);
  const QImage image = shoot("auth_error_box");
  // geometry() is relative to the parent widget; adding the parent's place in the window gives the
  // coordinates of the grabbed image.
  const QRect box = content->errorText()->geometry().translated(
      content->errorText()->parentWidget()->mapTo(&window, QPoint()));
  // Reads two pixels below the top edge, to meet the box's fill and not the message in its middle.
  EXPECT_EQ(QColor(image.pixel(box.center().x(), box.top() + 2)).rgb(),
            theme.theme().colors.error.rgb())
      << "the box is in the error colour";
}

TEST_F(AuthScreenshotTest, ForgotPasswordBeforeAndAfterSending) {
  // Declared before the store, so the folder is removed after the store is destroyed.
  QTemporaryDir boxes(test::tempRoot() + "/auth-boxes-XXXXXX");
  BoxStore store(boxes.path());
  Box& settings = *test::runTask(store.openBox(SettingsBox::kBoxName));
  createAccount("ann@example.org", "secret1");
  auto* page = show(new VellForgotPasswordPage(*auth, settings));
  EXPECT_GT(drawnPixels(shoot("auth_forgot_password")), 500);
  QTest::keyClicks(page->view()->emailField()->edit(), "ann@example.org");
  page->view()->resetButton()->simulateTap();
  settle();
  ASSERT_TRUE(page->view()->emailSent());
  shoot("auth_forgot_password_sent");
}

}  // namespace meridale
