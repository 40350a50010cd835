/*
 * Renders the account page in several states, saves the pictures and checks a few pixels and
 * sizes, so that a blank or badly laid out page fails without anyone looking. Layout and pending
 * work are settled before a grab, and the overlay test steers the avatar with hand-made drag
 * events and an upload that it finishes itself.
 */
#include <QMimeData>

#include "app/pages/settings/tests/account_page_fixture.h"
#include "app/ui/auth/vell_user_avatar.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel/completer.h"

namespace meridale::account_test {
namespace {

struct AccountScreenshotsTest : AccountPageTest {
  QImage shot() {
    settle();
    return window.grab().toImage();
  }
};

TEST_F(AccountScreenshotsTest, Profiles) {
  signIn(std::nullopt);
  showPage();
  const QImage image = shot();
  test::saveScreenshot(image, "account_profile_anonymous");
  // A guest's profile: the avatar and the name, and the providers that can be linked.
  const QColor background = test::pixelAt(image, QPoint(1, window.height() - 2));
  EXPECT_TRUE(test::showsInk(image, window, screen()->avatar(), background));
  EXPECT_TRUE(test::showsInk(image, window, screen()->displayName(), background, 0.005));
  EXPECT_TRUE(test::showsInk(image, window, screen()->availableRow(), background));
}

TEST_F(AccountScreenshotsTest, RegisteredProfile) {
  signIn("ana@example.org", false);
  storeGoogleLink();
  // Wider than the column's limit of 532 with margins, so a column that simply filled the window
  // would fail. The size is set before the page is shown.
  window.resize(700, 900);
  showPage();
  const QImage image = shot();
  test::saveScreenshot(image, "account_profile_registered");
  // The column keeps to 500 plus its margins in a wider window.
  EXPECT_LE(screen()->avatar()->parentWidget()->width(), VellProfileScreen::kMaxWidth + 32);
}

TEST_F(AccountScreenshotsTest, AvatarOverlays) {
  signIn("ana@example.org");
  // Holds the upload open for as long as the test needs it. The lambda takes a copy, yet
  // completing this one ends the wait, since copies share their state.
  Completer<std::optional<QString>> never;
  ProfileServices waiting = profileServices();
  waiting.upload = [never](QPointer<QWidget>, QByteArray, QString, QString,
                           QString) -> QCoro::Task<std::optional<QString>> {
    const std::optional<QString> url = co_await never.future();
    co_return url;
  };
  auto* page = new AccountPage(box, waiting);
  window.layout()->addWidget(page);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle();
  VellUserAvatar* avatar = page->profileScreen()->avatar();

  const auto file = filesDrag({pictureFile("x.png", "PNG")});
  QDragEnterEvent enter(avatar->rect().center(), Qt::CopyAction, file.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(avatar, &enter);
  ASSERT_TRUE(avatar->isDragOver());
  test::saveScreenshot(avatar->grab().toImage(), "account_avatar_drag_over");
  const QImage over = avatar->grab().toImage();
  // The cover darkens the middle of the circle.
  EXPECT_LT(qGray(over.pixel(over.width() / 2, over.height() / 4)), 60);

  // Ends the drag first, so that the next picture shows the upload overlay without the drag cover.
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(avatar, &leave);
  startDetached(avatar->uploadAvatar(RetrievedFile{"x.png", pictureBytes("PNG")}));
  settle();
  ASSERT_TRUE(avatar->isUploading());
  clock.advance(350);  // a spinner arc that shows
  test::saveScreenshot(avatar->grab().toImage(), "account_avatar_uploading");
  // Lets the waiting upload finish as cancelled, so that no coroutine is left hanging when the
  // page goes away.
  never.complete(std::nullopt);
  settle();
}

}  // namespace
}  // namespace meridale::account_test
