/*
 * Runs the developer page against the test settings box and checks what each control changes: the
 * box, the stored preferences, the window, the theme bubble or the clipboard. Buttons and check
 * boxes are tapped as a user would, and dialogs are reached through the top entry of the window.
 * Clearing storage is the longest path: button, dialog, both stores emptied, then one step back in
 * the router.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>

#include "app/pages/settings/developer_settings_page.h"
#include "app/pages/settings/settings_rows.h"
#include "app/pages/settings/tests/settings_pages_fixture.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/tests/screenshot.h"
#include "packages/vell_storage/vell_storage.h"

namespace meridale::settings_test {
namespace {

class DeveloperPageTest : public SettingsPagesTest {
 protected:
  DeveloperSettingsPage* open(std::function<void(SettingsPageServices&)> adjust = {}) {
    SettingsPageServices s = services();
    s.setResizable = [this](bool on) { resizable = on; };
    if (adjust) adjust(s);
    return show(new DeveloperSettingsPage(*settingsBox, std::move(s)));
  }
  // The dialog's text button with `label`.
  VellWell* dialogButton(const QString& label) const {
    auto* button = topEntry() ? topEntry()->findChild<VellTextButton*>(label) : nullptr;
    return button ? button->well() : nullptr;
  }

  // Empty until the page calls the service.
  std::optional<bool> resizable;
};

TEST_F(DeveloperPageTest, ClearStorageEmptiesTheBoxAndThePreferencesThenLeaves) {
  // Two keys go into the box and one into the preferences, so that each store has something to
  // lose.
  runTask(settings.set(SettingsBox::kWindowX, 5.0));
  runTask(settings.set(SettingsBox::kShowUrlBar, true));
  runTask(VellStorage::instance().setBool("show_notification_banner", false));
  DeveloperSettingsPage* page = open();
  test::saveScreenshot(window.grab().toImage(), "developer_page");

  page->clearStorageButton()->simulateTap();
  settle(300);
  ASSERT_TRUE(dialogButton("Cancel"));
  dialogButton("Cancel")->simulateTap();
  settle(300);
  // Cancel keeps both keys and stays on the page.
  EXPECT_EQ(boxKeys().size(), 2);
  EXPECT_TRUE(router.steps.filter("pop").isEmpty());

  page->clearStorageButton()->simulateTap();
  settle(300);
  ASSERT_TRUE(dialogButton("Clear"));
  dialogButton("Clear")->simulateTap();
  // Clearing takes an unknown number of turns of the event loop, so the test waits up to five
  // seconds for the page to leave. Leaving comes last, and the stores can be checked from then on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !router.steps.filter("pop").isEmpty(); }, 5000));
  EXPECT_TRUE(boxKeys().isEmpty());
  EXPECT_EQ(runTask(VellStorage::instance().getBool("show_notification_banner")), std::nullopt);
  EXPECT_EQ(router.steps.filter("pop").size(), 1);
}

TEST_F(DeveloperPageTest, ChecksWriteTheirKeysButFakePeopleWritesNothing) {
  DeveloperSettingsPage* page = open();
  // The rows are addressed by position: 0 resizable window, 1 theme bubble, 2 URL bar, 3 fake
  // people.
  ASSERT_EQ(page->checkRows().size(), 4);
  checkBoxOf(page->checkRows()[0])->click();
  checkBoxOf(page->checkRows()[2])->click();
  settle();
  EXPECT_EQ(settings.get(SettingsBox::kResizableWindow), true);
  EXPECT_EQ(resizable, true);
  EXPECT_EQ(settings.get(SettingsBox::kShowUrlBar), true);

  checkBoxOf(page->checkRows()[3])->click();
  settle();
  EXPECT_FALSE(settingsBox->containsKey(QString(SettingsBox::kUseFakePeople.key)));
  EXPECT_FALSE(checkBoxOf(page->checkRows()[3])->isChecked());
  // No theme bubble here: its row only shows that it is off.
  EXPECT_FALSE(checkBoxOf(page->checkRows()[1])->isEnabled());
}

TEST_F(DeveloperPageTest, ThemeBubbleRowSwitchesTheThemeStoresFlag) {
  bool bubble = false;
  DeveloperSettingsPage* page = open([&](SettingsPageServices& s) {
    // With both calls supplied the row is enabled. The flag lives outside the settings box, which
    // therefore stays empty.
    s.themeBubbleShown = [&] { return bubble; };
    s.setThemeBubbleShown = [&](bool on) { bubble = on; };
  });
  checkBoxOf(page->checkRows()[1])->click();
  settle();
  EXPECT_TRUE(bubble);
  EXPECT_TRUE(checkBoxOf(page->checkRows()[1])->isChecked());
  EXPECT_TRUE(boxKeys().isEmpty());
}

TEST_F(DeveloperPageTest, CopyUserIdCopiesTheAccountIdOrNothing) {
  QGuiApplication::clipboard()->setText("before");
  DeveloperSettingsPage* page = open();
  runTask(page->copyUserId());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "u1");
  EXPECT_TRUE(window.findChild<SnackBar*>());

  // With no services there is no account to copy from. The clipboard is set to a known text again,
  // so any write would show.
  auto* without = new DeveloperSettingsPage(*settingsBox, {});
  // The layout hands the page to the window, which then deletes it.
  window.layout()->addWidget(without);
  QGuiApplication::clipboard()->setText("before");
  runTask(without->copyUserId());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

}  // namespace
}  // namespace meridale::settings_test
