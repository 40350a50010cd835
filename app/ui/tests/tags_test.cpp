/*
 * Checks how typed tags are cleaned up, how the clock mode is named and held in memory, and how a
 * tag chip answers taps and animates its icon. The formatter and name tests work on plain values.
 * The mode test goes through a real settings box in a temporary directory, and the holder it reads
 * is shared state that has to be reset between cases. The chip tests share a fixture that supplies
 * a hand-driven clock, a theme and a counting haptic backend, so animation moves when a test
 * advances the clock.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QTest>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/tags/tag_chip.h"
#include "app/ui/tags/tag_clock_mode.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_widget.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/ui/tags/tag_input_formatter.h"

namespace meridale {
namespace {

TEST(TagInputFormatterTest, DashesSpacesAndKeepsTheCaretOnTheSameCharacter) {
  // Runs of spaces and dashes become one dash and letters turn lowercase, while a tab stays as it
  // is. The caret loses one place for each dropped character in front of it: in "a  b" caret 4
  // becomes 3, but caret 2 stays, because the one dash kept for the run still stands before it.
  const struct {
    const char* typed;
    int caret;
    const char* expected;
    int expectedCaret;
  } cases[] = {
      {"work ", 5, "work-", 5}, {"work- ", 6, "work-", 5}, {"New  York", 9, "new-york", 8},
      {"a  b", 0, "a-b", 0},    {"a  b", 4, "a-b", 3},     {"a  b", 2, "a-b", 2},
      {"-a-", 3, "-a-", 3},     {"a\tb", 3, "a\tb", 3},    {"", 0, "", 0},
  };
  const TagInputFormatter formatter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto result = formatter.formatEditUpdate({}, {c.typed, c.caret, c.caret});
    EXPECT_EQ(result.text, QString(c.expected));
    EXPECT_EQ(result.selectionStart, c.expectedCaret);
    EXPECT_EQ(result.selectionEnd, c.expectedCaret);
  }
}

TEST(TagInputFormatterTest, MovesEachSelectionEndByTheDashesBeforeIt) {
  const TagInputFormatter formatter;
  // "a---b  c" selected from after the first dash to before the last space: the start loses
  // nothing in front of it, the end loses the two extra dashes of the first run.
  const auto result = formatter.formatEditUpdate({}, {"a---b  c", 2, 6});
  EXPECT_EQ(result.text, "a-b-c");
  EXPECT_EQ(result.selectionStart, 2);
  EXPECT_EQ(result.selectionEnd, 4);
  // An end past the text is clamped, never left outside it.
  const auto past = formatter.formatEditUpdate({}, {"a  b", 9, 9});
  // Position 9 is first cut to the text's length, 4, and then loses the one dropped space, giving
  // 3.
  EXPECT_EQ(past.selectionEnd, 3);
}

TEST(TagClockModeTest, NamesAndTextForm) {
  EXPECT_EQ(tagClockModeName(TagClockMode::median), "median");
  EXPECT_EQ(toString(TagClockMode::average), "TagClockMode.average");
  EXPECT_EQ(tagClockModeFromName("median"), TagClockMode::median);
  // Names match by exact case, and an unknown one gives no value. Falling back to average is the
  // holder's job, as the next test shows with "unknown".
  EXPECT_EQ(tagClockModeFromName("Median"), std::nullopt);
}

TEST(TagClockModeTest, HolderStartsFromTheSettingOnceAndNotifiesChanges) {
  QTemporaryDir dir;
  BoxStore boxes(dir.path());
  SettingsBox settings(*test::runTask(boxes.openBox(SettingsBox::kBoxName)));
  const struct {
    const char* stored;
    TagClockMode expected;
  } cases[] = {{"median", TagClockMode::median},
               {"average", TagClockMode::average},
               {"unknown", TagClockMode::average}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    test::runTask(settings.set(SettingsBox::kTagClockMode, c.stored));
    // The holder reads the setting once, so without this reset the "average" case would still see
    // the median left by the case before it.
    resetInMemoryTagModeForTesting();
    EXPECT_EQ(inMemoryTagMode(&settings).mode(), c.expected);
  }

  // Taken after the loop, so this holder starts at average from the "unknown" case, and the change
  // to median below is a real one.
  TagModeHolder& holder = inMemoryTagMode(&settings);
  QSignalSpy changes(&holder, &TagModeHolder::modeChanged);
  test::runTask(settings.set(SettingsBox::kTagClockMode, "median"));
  EXPECT_EQ(inMemoryTagMode(&settings).mode(), TagClockMode::average);  // read once only
  holder.setMode(TagClockMode::median);
  holder.setMode(TagClockMode::median);
  // The second setMode repeats the current value and must stay silent, hence one signal for two
  // calls.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(&inMemoryTagMode(), &holder);
  // Leaves no median behind for a later test in the same process.
  resetInMemoryTagModeForTesting();
}

// Clock and theme are provided on the root before a chip is mounted, so a chip finds them by
// looking up its ancestors.
struct TagChipFixture : ::testing::Test {
  TagChipFixture() {
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    root.resize(240, 60);
    // The backend is global and this lambda captures the fixture, so the destructor has to put the
    // previous one back before the fixture goes away.
    previousHaptics = setHapticBackend([this](const char*) { ++clicks; });
  }
  ~TagChipFixture() override { setHapticBackend(previousHaptics); }

  // The root owns the chip through Qt parenting. Two mounted chips overlap at the same position,
  // which does no harm because the tests send clicks straight to a chip's own well.
  TagChip* mount(TagChip::Options options) {
    auto* chip = new TagChip(std::move(options), &root);
    chip->move(8, 8);
    chip->resize(chip->sizeHint());
    root.show();
    chip->show();
    return chip;
  }
  double turnOf(TagChip* chip) { return chip->iconEffect()->currentLook().paint.rotationRadians; }

  QWidget root;
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  HapticBackend previousHaptics;
  int clicks = 0;
};

TEST_F(TagChipFixture, TapClicksOnlyWhenTheChipHasAnAction) {
  int taps = 0;
  TagChip* active = mount({.label = "work", .onTap = [&] { ++taps; }});
  TagChip* inert = mount({.label = "home"});
  QTest::mouseClick(active->well(), Qt::LeftButton);
  QTest::mouseClick(inert->well(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(inert->well()->hasAction());
}

TEST_F(TagChipFixture, IconTurnsWithTheNewStateThenRestsAndNothingPlaysAtFirstShow) {
  TagChip* chip = mount({.label = "work", .compact = true});
  // Time passes before any state change, so a turn started by the first show would be caught here
  // or by the glyph's resting angle.
  clock.advance(1000);
  EXPECT_DOUBLE_EQ(turnOf(chip), 0.0);
  EXPECT_TRUE(MaterialIcon::exists(chip->icon()->glyph()));

  chip->setSelected(true);
  // 150 lands in the middle of the turn, where the sign of the angle tells the direction. The
  // later 1000 runs well past its end, where the angle must be back at exactly 0.
  clock.advance(150);
  EXPECT_GT(turnOf(chip), 0.5);  // clockwise
  EXPECT_EQ(chip->icon()->glyph(), "check_circle");
  clock.advance(1000);
  EXPECT_DOUBLE_EQ(turnOf(chip), 0.0);

  chip->setSelected(false);
  clock.advance(150);
  EXPECT_LT(turnOf(chip), -0.5);  // counter-clockwise
  clock.advance(1000);
  EXPECT_DOUBLE_EQ(turnOf(chip), 0.0);
  EXPECT_TRUE(MaterialIcon::exists(chip->icon()->glyph()));
}

}  // namespace
}  // namespace meridale
