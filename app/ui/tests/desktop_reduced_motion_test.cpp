/*
 * Checks where the wish for reduced motion comes from and that it reaches the animation clock. The
 * environment's word counts until a desktop portal setting arrives, a recognised portal setting
 * then decides, and with neither motion stays on. The variable belongs to the whole process, so
 * tests that build the object set it through a guard declared first.
 */
#include "app/ui/theme/desktop_reduced_motion.h"

#include <gtest/gtest.h>

#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {
namespace {

// Sets MERIDALE_REDUCED_MOTION for one test and restores it after.
class ReducedMotionEnvironment {
 public:
  explicit ReducedMotionEnvironment(const char* value)
      : m_had(qEnvironmentVariableIsSet(DesktopReducedMotion::kEnvironmentVariable)),
        m_before(qgetenv(DesktopReducedMotion::kEnvironmentVariable)) {
    // A null value removes the variable, which is not the same as setting it to an empty text.
    if (value)
      qputenv(DesktopReducedMotion::kEnvironmentVariable, value);
    else
      qunsetenv(DesktopReducedMotion::kEnvironmentVariable);
  }
  ~ReducedMotionEnvironment() {
    if (m_had)
      qputenv(DesktopReducedMotion::kEnvironmentVariable, m_before);
    else
      qunsetenv(DesktopReducedMotion::kEnvironmentVariable);
  }

 private:
  // Kept apart from the old value because an empty variable and a missing one both read as empty
  // bytes.
  bool m_had;
  QByteArray m_before;
};

TEST(DesktopReducedMotionTest, EnvironmentWordsAndTheirAbsence) {
  struct Case {
    const char* value;
    std::optional<bool> reduced;
  };
  for (const Case& c : {Case{"1", true}, Case{" On ", true}, Case{"true", true}, Case{"0", false},
                        Case{"off", false}, Case{"", std::nullopt}, Case{"maybe", std::nullopt}}) {
    // Case and surrounding blanks do not count, as " On " shows. An empty or unknown word gives no
    // answer, which differs from false.
    EXPECT_EQ(DesktopReducedMotion::fromEnvironment(c.value), c.reduced) << c.value;
  }
}

TEST(DesktopReducedMotionTest, PortalDecidesOverTheEnvironmentAndFollowsChanges) {
  ReducedMotionEnvironment environment("1");
  ManualAnimationClock clock;
  DesktopReducedMotion motion(&clock, false);
  // No portal answer yet: the environment holds.
  EXPECT_TRUE(clock.reducedMotion());

  motion.applyPortalSetting("org.gnome.desktop.interface", "enable-animations", true);
  // The setting says whether animations are on, so true here means motion is not reduced.
  EXPECT_FALSE(clock.reducedMotion());
  motion.applyPortalSetting("org.gnome.desktop.interface", "enable-animations", false);
  EXPECT_TRUE(clock.reducedMotion());
  motion.applyPortalSetting("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.5);
  // Any shortening above zero still counts as motion: 0.5 keeps it, 0.0 below reduces it.
  EXPECT_FALSE(clock.reducedMotion());
  motion.applyPortalSetting("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.0);
  EXPECT_TRUE(clock.reducedMotion());
  // Keys it does not know change nothing.
  motion.applyPortalSetting("org.freedesktop.appearance", "color-scheme", 1u);
  EXPECT_TRUE(clock.reducedMotion());
}

TEST(DesktopReducedMotionTest, WithoutPortalOrEnvironmentMotionStaysOn) {
  ReducedMotionEnvironment environment(nullptr);
  ManualAnimationClock clock;
  DesktopReducedMotion motion(&clock, false);
  EXPECT_FALSE(motion.reducedMotion());
  EXPECT_FALSE(clock.reducedMotion());
}

}  // namespace
}  // namespace meridale
