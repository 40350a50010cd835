/*
 * Shows the appearance page and the language page in a test window, and checks that the theme
 * buttons, the theme store and the desktop's colour scheme agree. A click goes from the button to
 * the store and on to the saved preferences. A change of the desktop's scheme passes through the
 * store, which alters the theme only while its mode is system.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/pages/settings/appearance_settings_page.h"
#include "app/pages/settings/language_settings_page.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/desktop_color_scheme.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"

namespace meridale {
namespace {

struct AppearancePageTest : test::OnboardingFixture {
  AppearancePageTest() {
    window.resize(400, 760);
    // The page finds the store through its window, so this comes before a page is shown.
    AncestorLookup::provide(&window, &themeMode);
    // As the root view does: the portal's preference reaches the theme store.
    QObject::connect(&desktop, &DesktopColorScheme::changed, &themeMode,
                     [this] { themeMode.setSystemPrefersDark(desktop.prefersDark()); });
  }

  // Declared before themeMode, which is built from it.
  PreferencesStore preferences{dir.path() + "/preferences.json"};
  ThemeModeController themeMode{preferences, ThemeMode::dark, getLightTheme(0), getDarkTheme(0)};
  DesktopColorScheme desktop{false};
};

TEST_F(AppearancePageTest, TheSelectedButtonFollowsTheThemeStore) {
  auto* page = show(new AppearanceSettingsPage(box));
  test::saveScreenshot(window.grab().toImage(), "appearance_page");
  EXPECT_EQ(page->selectedMode(), ThemeMode::dark);

  QTest::mouseClick(page->toggles()[0], Qt::LeftButton);
  EXPECT_EQ(themeMode.mode(), ThemeMode::light);
  EXPECT_EQ(page->selectedMode(), ThemeMode::light);
  // The new mode comes first in the pair; second is dark, the mode the store began with.
  EXPECT_EQ(ThemeModeController::readSaved(preferences),
            (SavedThemeMode{ThemeMode::light, ThemeMode::dark}));
  QTest::mouseClick(page->toggles()[0], Qt::LeftButton);  // the selected one again
  EXPECT_EQ(page->selectedMode(), ThemeMode::light);

  themeMode.setMode(ThemeMode::system);
  EXPECT_EQ(page->selectedMode(), ThemeMode::system);
  QSignalSpy told(&themeMode, &ThemeModeController::changed);
  // 1 asks for dark and 2 for light. The selected button stays on system, as only the resolved
  // theme changes.
  desktop.applyColorScheme(1);
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(page->selectedMode(), ThemeMode::system);
  // The palette is light, so a dark page can only come from the desktop's wish.
  QPalette light;
  light.setColor(QPalette::Window, Qt::white);
  EXPECT_EQ(themeMode.theme(light).pageBackground, getDarkTheme(0).pageBackground);
  desktop.applyColorScheme(2);
  EXPECT_EQ(themeMode.theme(light).pageBackground, getLightTheme(0).pageBackground);
  desktop.applyColorScheme(0);  // no preference: the palette decides
  EXPECT_EQ(themeMode.theme(light).pageBackground, getLightTheme(0).pageBackground);
  // One signal for each of 1, 2 and 0, although the last leaves the background light.
  EXPECT_EQ(told.count(), 3);
}

TEST_F(AppearancePageTest, LanguagePageScreenshot) {
  auto* page = show(new LanguageSettingsPage(box));
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "language_page");
  // The language row is drawn over the page, whose bottom stays bare.
  const QColor background = test::pixelAt(shot, QPoint(1, window.height() - 2));
  ASSERT_NE(page->languageTile(), nullptr);
  EXPECT_TRUE(test::showsInk(shot, window, page->languageTile(), background));
  EXPECT_LT(test::inkShare(shot, test::areaIn(shot, window, *page->languageTile()), background),
            0.9)
      << "the row is more than a filled box";
}

}  // namespace
}  // namespace meridale
