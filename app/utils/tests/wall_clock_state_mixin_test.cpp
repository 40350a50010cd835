/*
 * Checks that a widget follows its wall clock just while it is visible. Face counts its change
 * calls, VirtualTime moves the minutes, and armed() looks at the shared clock of a mode to see
 * whether anything still follows it. The last test checks the builder, which answers a tick by
 * remaking its child widget.
 */
#include "app/utils/wall_clock_state_mixin.h"

#include <gtest/gtest.h>
#include <QLabel>

#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock_builder.h"

using namespace meridale;
using meridale::test::VirtualTime;

namespace {

constexpr qint64 kSecondMs = 1'000;
constexpr qint64 kOneMinuteMs = 60'000;
const qint64 kNoon = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();

class Face : public QWidget, public WallClockStateMixin {
 public:
  explicit Face(QWidget* parent = nullptr) : QWidget(parent), WallClockStateMixin(this) {
    // Called in this body and not in the mixin's constructor, where wallClockMode() would not
    // reach Face yet and mode would be unset.
    initWallClock();
  }
  ~Face() override { disposeWallClock(); }

  WallClockMode mode = WallClockMode::minute;
  int changes = 0;
  using WallClockStateMixin::disposeWallClock;
  using WallClockStateMixin::refreshWallClock;

 protected:
  WallClockMode wallClockMode() const override { return mode; }
  void wallClockChanged() override { ++changes; }
};

class WallClockStateMixinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 12:00:05 lies off the minute, so a cut to the minute shows 12:00:00 and can be told from the
    // raw time.
    m_time = std::make_unique<VirtualTime>(kNoon + 5 * kSecondMs);
    // Replacing the environment needs idle clocks, so faces must be gone at the end of each test.
    WallClock::setEnvironment(m_time->environment());
  }
  qint64 shownMs(const Face& face) const { return face.currentTime().toMSecsSinceEpoch(); }
  bool armed(WallClockMode mode) const { return WallClock::of(mode).isScheduled(); }

  std::unique_ptr<VirtualTime> m_time;
};

}  // namespace

TEST_F(WallClockStateMixinTest, VisibleFaceFollowsTheClockAndHiddenOneKeepsItsTime) {
  Face face;
  EXPECT_EQ(shownMs(face), kNoon);
  EXPECT_FALSE(armed(WallClockMode::minute)) << "never shown: follows nothing";

  face.show();
  EXPECT_TRUE(armed(WallClockMode::minute));
  // The first tick comes after 55 seconds, at 12:01, the second at 12:02.
  m_time->advanceBy(2 * kOneMinuteMs);
  EXPECT_EQ(face.changes, 2);
  EXPECT_EQ(shownMs(face), kNoon + 2 * kOneMinuteMs);

  face.hide();
  EXPECT_FALSE(armed(WallClockMode::minute));
  m_time->advanceBy(5 * kOneMinuteMs);
  EXPECT_EQ(face.changes, 2);
  EXPECT_EQ(shownMs(face), kNoon + 2 * kOneMinuteMs);

  face.show();
  EXPECT_EQ(shownMs(face), kNoon + 7 * kOneMinuteMs);
  // Five missed minutes are caught up in one change.
  EXPECT_EQ(face.changes, 3);
}

TEST_F(WallClockStateMixinTest, HidingTheParentMutesTheChild) {
  QWidget page;
  auto* face = new Face(&page);
  page.show();
  EXPECT_TRUE(armed(WallClockMode::minute));
  page.hide();
  EXPECT_FALSE(armed(WallClockMode::minute));
  page.show();
  EXPECT_TRUE(armed(WallClockMode::minute));
  delete face;
  EXPECT_FALSE(armed(WallClockMode::minute)) << "a destroyed face lets its clock go";
}

TEST_F(WallClockStateMixinTest, RefreshMovesToTheNewModeAndRebuildsOnlyOnChange) {
  Face face;
  face.show();
  face.mode = WallClockMode::second;
  face.refreshWallClock();
  EXPECT_FALSE(armed(WallClockMode::minute));
  EXPECT_TRUE(armed(WallClockMode::second));
  EXPECT_EQ(shownMs(face), kNoon + 5 * kSecondMs);
  EXPECT_EQ(face.changes, 1);

  face.mode = WallClockMode::minute;
  m_time->jumpTo(kNoon + 20 * kSecondMs);
  face.refreshWallClock();  // back on minute: 12:00:00 differs from the shown 12:00:05
  face.mode = WallClockMode::second;
  face.refreshWallClock();
  // 12:00:05 to 12:00:00 and then to 12:00:20: two more changes.
  EXPECT_EQ(face.changes, 3);

  // The destructor calls this again, so a second call must do no harm.
  face.disposeWallClock();
  face.mode = WallClockMode::minute;
  face.refreshWallClock();
  EXPECT_EQ(face.changes, 3) << "disposed: no rebuild";
  EXPECT_FALSE(armed(WallClockMode::minute));
  EXPECT_FALSE(armed(WallClockMode::second));
}

TEST(WallClockBuilder, RemakesItsContentAtEveryTick) {
  VirtualTime time(kNoon);
  WallClock::setEnvironment(time.environment());
  int builds = 0;
  WallClockBuilder builder(WallClockMode::second, [&](QWidget*, const QDateTime& now) {
    ++builds;
    return new QLabel(now.toUTC().toString("HH:mm:ss"));
  });
  builder.show();
  time.advanceBy(2 * kSecondMs);
  auto* label = qobject_cast<QLabel*>(builder.content());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "12:00:02");
  // One build at first and one for each tick; show() within the same second adds none.
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(builder.findChildren<QLabel*>().size(), 1);
}
