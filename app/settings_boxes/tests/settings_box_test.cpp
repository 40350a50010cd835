/*
 * Checks the typed settings against a real box store in a temporary directory. Most tests open a
 * box by name, wrap it in SettingsBox or GeneralBox and go through the typed get and set; raw
 * access through box() is used to plant values the typed calls would not write and to inspect what
 * was stored. Covered are defaults, types, paired positions, the clearing at sign-out and the
 * first-run marker.
 */
#include "app/settings_boxes/settings_box.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/settings_boxes/general_box.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/box_store/box_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;

namespace {

class SettingsBoxTest : public ::testing::Test {
 protected:
  Box& open(const char* name) { return *test::runTask(m_store->openBox(name)); }
  // Builds the new store over the same directory before the assignment destroys the old one. A
  // test has to take its box from open() again afterwards.
  void reopen() { m_store = std::make_unique<BoxStore>(m_dir.path()); }

  // Declared before the store, so it is destroyed after it and the directory outlasts the store
  // that uses it.
  QTemporaryDir m_dir{meridale::test::tempRoot() + "/settings-XXXXXX"};
  std::unique_ptr<BoxStore> m_store = std::make_unique<BoxStore>(m_dir.path());
};

}  // namespace

TEST_F(SettingsBoxTest, ReadsDefaultsAndWritesEachKeyWithItsType) {
  SettingsBox settings(open(SettingsBox::kBoxName));
  EXPECT_EQ(settings.get(SettingsBox::kSliderSteps), 96);
  EXPECT_EQ(settings.get(SettingsBox::kTagClockMode), "average");
  EXPECT_EQ(settings.get(SettingsBox::kLocalePreference), std::nullopt);
  EXPECT_EQ(settings.get(SettingsBox::kWindowHeight), 760.0);

  test::runTask(settings.set(SettingsBox::kSliderSteps, 288));
  // An int given to a double setting; the metatype check below shows what was stored.
  test::runTask(settings.set(SettingsBox::kSliderSoundVolume, 1));
  test::runTask(settings.set(SettingsBox::kShowSeconds, true));
  test::runTask(settings.set(SettingsBox::kLocalePreference, "hi"));
  // From here on the values come from a new store, which shows that they were written to the
  // directory and not just remembered.
  reopen();
  SettingsBox again(open("settings"));
  EXPECT_EQ(again.get(SettingsBox::kSliderSteps), 288);
  // Written as a double even when given a whole number, so it reads back as one.
  EXPECT_EQ(again.box().get(QString("slider_sound_volume")).metaType().id(), QMetaType::Double);
  EXPECT_EQ(again.get(SettingsBox::kShowSeconds), true);
  EXPECT_EQ(again.get(SettingsBox::kLocalePreference), "hi");

  test::runTask(again.remove(SettingsBox::kLocalePreference));
  EXPECT_EQ(again.get(SettingsBox::kLocalePreference), std::nullopt);
}

TEST_F(SettingsBoxTest, AValueOfTheWrongTypeReadsAsTheDefaultAndLogs) {
  SettingsBox settings(open(SettingsBox::kBoxName));
  // The raw put goes past the typed set, which would not let a string into a bool setting.
  test::runTask(settings.box().put(QString("show_seconds"), QString("yes")));
  test::runTask(settings.box().put(QString("visual_density"), 1.5));
  // A whole number in a double setting counts as a wrong type too, so window_x reads as absent and
  // not as 12.
  test::runTask(settings.box().put(QString("window_x"), 12));

  test::LogCapture log(false);
  EXPECT_EQ(settings.get(SettingsBox::kShowSeconds), false);
  EXPECT_EQ(settings.get(SettingsBox::kVisualDensity), 0);
  EXPECT_EQ(settings.get(SettingsBox::kWindowX), std::nullopt);
  const std::vector<LogEntry> logged = log.entries;
  // One entry for each of the three reads above, in the order they were made.
  ASSERT_EQ(logged.size(), 3);
  EXPECT_EQ(logged[0].level, LogLevel::error);
  EXPECT_EQ(logged[0].loggerName, "TypedBox");
  ASSERT_NE(logged[0].logMessage(), nullptr);
  EXPECT_EQ(logged[0].logMessage()->data->value("key", ""), "show_seconds");
}

TEST_F(SettingsBoxTest, APositionNeedsBothCoordinates) {
  SettingsBox settings(open(SettingsBox::kBoxName));
  // Sets one half of each pair, the x of the window and the y of the tray, so a missing y and a
  // missing x are both tried.
  test::runTask(settings.set(SettingsBox::kWindowX, 10));
  test::runTask(settings.set(SettingsBox::kTrayPositionY, 5));
  EXPECT_EQ(settings.windowPosition(), std::nullopt);
  EXPECT_EQ(settings.trayPosition(), std::nullopt);
  test::runTask(settings.set(SettingsBox::kWindowY, 20.5));
  EXPECT_EQ(settings.windowPosition(), QPointF(10, 20.5));
}

TEST_F(SettingsBoxTest, ClearingForSignOutKeepsOnlyTheDevicesKeys) {
  SettingsBox settings(open(SettingsBox::kBoxName));
  test::runTask(settings.set(SettingsBox::kWindowX, 1));
  test::runTask(settings.set(SettingsBox::kSystemTrayAsked, true));
  // Differs from the default of 760, so reading 700 at the end proves that the value was kept and
  // not replaced by the default.
  test::runTask(settings.set(SettingsBox::kWindowHeight, 700));
  test::runTask(settings.set(SettingsBox::kUse24HourFormat, true));
  test::runTask(settings.set(SettingsBox::kVisualDensity, -2));
  test::runTask(settings.set(SettingsBox::kLocalePreference, "hi"));
  // A key without a BoxSetting, to show that clearing is not limited to the declared settings.
  test::runTask(settings.box().put(QString("something_else"), 1));

  int heard = 0;
  QObject context;
  // Listens to one of the four keys that get deleted; the callback is expected once, for the
  // removal of that key.
  settings.listen({SettingsBox::kVisualDensity.key}, &context, [&] { ++heard; });
  test::runTask(settings.clearExceptWindowGeometry());
  EXPECT_EQ(heard, 1);
  // The keys are expected in alphabetical order and not in the order they were written, where
  // window_x came first.
  EXPECT_EQ(settings.box().keys(), (QList<BoxKey>{QString("system_tray_asked"),
                                                  QString("window_height"), QString("window_x")}));
  EXPECT_EQ(settings.get(SettingsBox::kUse24HourFormat), false);
  EXPECT_EQ(settings.get(SettingsBox::kWindowHeight), 700.0);
}

TEST_F(SettingsBoxTest, FirstRunIsAbsentUntilMarked) {
  GeneralBox general(open(GeneralBox::kBoxName));
  EXPECT_EQ(general.get(GeneralBox::kIsFirstRun), std::nullopt);
  // The fallback given in the call stands in for the missing value, as this setting has no default
  // of its own.
  EXPECT_TRUE(general.get(GeneralBox::kIsFirstRun, true));
  EXPECT_EQ(general.get(GeneralBox::kOnboardingDemoPending), false);
  // A stored false differs from an absent key: the read below yields false, where the first one
  // yielded nullopt.
  test::runTask(general.set(GeneralBox::kIsFirstRun, false));
  EXPECT_EQ(general.get(GeneralBox::kIsFirstRun), false);
}
