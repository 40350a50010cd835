/*
 * Checks how the theme mode is read from preferences, changed, reset and turned into a theme. The
 * tests share a fixture with a preferences file in a temporary directory, and they write or
 * inspect the raw JSON under one key. A controller takes its saved state when it is built, so a
 * test that needs a saved choice stores it first. Later changes are followed through Qt signals
 * and the stored text.
 */
#include "app/ui/theme/theme_mode_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "packages/vell_storage_shared_preferences/preferences_store.h"

namespace meridale {
namespace {

class ThemeModeControllerTest : public ::testing::Test {
 protected:
  // An empty optional removes the key, which keeps "nothing saved" apart from "saved but
  // unreadable" and clears what the previous case stored.
  std::optional<SavedThemeMode> readAfterStoring(const std::optional<QString>& text) {
    if (text)
      preferences.setValue(ThemeModeController::kPreferencesKey, *text);
    else
      preferences.remove(ThemeModeController::kPreferencesKey);
    return ThemeModeController::readSaved(preferences);
  }
  // Needs a string under the key: the optional is dereferenced unchecked, and std::get throws for
  // another type.
  QString stored() const {
    return std::get<QString>(*preferences.value(ThemeModeController::kPreferencesKey));
  }

  // Must stay declared before the preferences, whose path is built from it during member
  // initialization.
  QTemporaryDir dir;
  PreferencesStore preferences{dir.path() + "/preferences.json"};
};

TEST_F(ThemeModeControllerTest, ReadsTheSavedChoiceByTheRules) {
  using M = ThemeMode;
  struct Case {
    std::optional<QString> text;
    std::optional<SavedThemeMode> saved;
  };
  // Numbers 0, 1 and 2 stand for light, dark and system. A missing theme_mode means light, and a
  // missing default takes the mode, so {"theme_mode":1} reads as dark and dark. A field that is
  // present but out of range, of the wrong type or null rejects the whole value instead of being
  // treated as missing.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {R"({"theme_mode":2,"default_theme_mode":1})", SavedThemeMode{M::system, M::dark}},
      {R"({"default_theme_mode":1})", SavedThemeMode{M::light, M::dark}},
      {R"({"theme_mode":1})", SavedThemeMode{M::dark, M::dark}},
      {R"({})", SavedThemeMode{M::light, M::light}},
      {R"({"theme_mode":7})", std::nullopt},
      {R"({"theme_mode":"dark"})", std::nullopt},
      {R"({"theme_mode":0,"default_theme_mode":null})", std::nullopt},
      {"not json", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(missing)").toStdString());
    EXPECT_EQ(readAfterStoring(c.text), c.saved);
  }
}

TEST_F(ThemeModeControllerTest, SetAndResetApplyTellAndSaveKeepingTheDefault) {
  preferences.setValue(ThemeModeController::kPreferencesKey,
                       QString(R"({"theme_mode":0,"default_theme_mode":1})"));
  ThemeModeController controller(preferences, ThemeMode::light, getLightTheme(0), getDarkTheme(0));
  QSignalSpy changed(&controller, &ThemeModeController::changed);
  // The constructor was given light, so dark can come only from the saved default.
  EXPECT_EQ(controller.defaultMode(), ThemeMode::dark);

  controller.setMode(ThemeMode::system);
  EXPECT_EQ(changed.size(), 1);
  // Mode 2 is written beside the untouched default 1, which is what lets reset go back to dark.
  EXPECT_EQ(stored(), R"({"theme_mode":2,"default_theme_mode":1})");
  controller.reset();
  EXPECT_EQ(controller.mode(), ThemeMode::dark);
  EXPECT_EQ(changed.size(), 2);
  EXPECT_EQ(stored(), R"({"theme_mode":1,"default_theme_mode":1})");
}

TEST_F(ThemeModeControllerTest, SystemModeFollowsTheDesktopPalette) {
  // Nothing is saved in this test, so the mode passed here is the one in force.
  ThemeModeController controller(preferences, ThemeMode::system, getLightTheme(0), getDarkTheme(0));
  // The palettes differ in their Window colour alone, so that role must decide between the two
  // themes.
  QPalette light, dark;
  light.setColor(QPalette::Window, QColor("#EFEFEF"));
  dark.setColor(QPalette::Window, QColor("#2A2A2A"));
  EXPECT_FALSE(controller.theme(light).colors.dark);
  EXPECT_EQ(controller.theme(dark).pageBackground, QColor("#0A0A0A"));
  controller.setMode(ThemeMode::light);
  // A fixed mode ignores the palette: the dark one still yields the light theme's primary.
  EXPECT_EQ(controller.theme(dark).colors.primary, getLightTheme(0).colors.primary);
}

TEST_F(ThemeModeControllerTest, BubbleFlagStartsOffTellsChangesAndIsNotSaved) {
  ThemeModeController controller(preferences, ThemeMode::dark, getLightTheme(0), getDarkTheme(0));
  QSignalSpy told(&controller, &ThemeModeController::bubbleShownChanged);
  EXPECT_FALSE(controller.bubbleShown());
  controller.setBubbleShown(true);
  controller.setBubbleShown(true);
  EXPECT_TRUE(controller.bubbleShown());
  // An assertion that stops the test, because the next line indexes the first signal. Setting true
  // twice counts once.
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0][0], true);
  EXPECT_FALSE(preferences.value(ThemeModeController::kPreferencesKey));
  controller.setBubbleShown(false);
  EXPECT_EQ(told.size(), 2);
}

}  // namespace
}  // namespace meridale
