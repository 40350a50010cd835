/*
 * Checks that the offer to start at login writes or omits the autostart entry according to the
 * answer, and that it is made only once. Each test works in its own temporary folder, which holds
 * both the settings boxes and the autostart entry, so the desktop's real autostart folder isn't
 * touched.
 */
#include "app/ui/reminders/start_at_login_offer.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

#include "app/services/start_at_login/start_at_login.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/kit_sheet_fixture.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// Members build on each other in declaration order: the folder, the store in it, the settings box
// opened from the store, then the service that uses that box.
struct StartAtLoginOfferTest : test::KitSheetFixture {
  QTemporaryDir dir;
  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = test::runTask(boxes.openBox(SettingsBox::kBoxName));
  StartAtLogin startAtLogin{XdgAutostart({.appId = "app.meridale.Meridale",
                                          .program = "/usr/bin/meridale",
                                          .folder = dir.path() + "/autostart"}),
                            *settings};
  QString entry = dir.path() + "/autostart/app.meridale.Meridale.desktop";

  // Offers over the page and answers with `button` ("confirm", "cancel").
  void answer(const char* button) {
    // The offer waits for an answer, so the task is kept unfinished while the sheet enters and its
    // button is pressed, and only then run to its end.
    auto task = offerStartAtLogin(page, &startAtLogin);
    clock.advance(StupidBottomSheet::kEnterMs);
    auto* pressed = topEntry()->findChild<QAbstractButton*>(button);
    ASSERT_TRUE(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);
    test::runTask(std::move(task));
    clock.advance(300);
  }
};

TEST_F(StartAtLoginOfferTest, YesWritesTheEntryAndTheOfferComesOnce) {
  answer("confirm");
  EXPECT_TRUE(QFile::exists(entry));
  EXPECT_TRUE(startAtLogin.isOn());
  EXPECT_TRUE(startAtLogin.offered());
  // Asked once: a later allow shows nothing.
  test::runTask(offerStartAtLogin(page, &startAtLogin));
  // No entry on top means the second offer finished without opening a sheet.
  EXPECT_EQ(topEntry(), nullptr);
  // The settings switch turns it off again.
  EXPECT_TRUE(startAtLogin.set(false));
  EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(StartAtLoginOfferTest, NoLeavesNoEntryAndIsNotAskedAgain) {
  answer("cancel");
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_TRUE(startAtLogin.offered());
  test::runTask(offerStartAtLogin(page, &startAtLogin));
  EXPECT_EQ(topEntry(), nullptr);
}

}  // namespace
}  // namespace meridale
