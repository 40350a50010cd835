/*
 * Checks how the sky state gets from one frame to another: by jumping, by fading between two
 * frames, or by sweeping along the timeline. A typical case builds a state from one set of
 * options, passes another to update(), then moves the manual clock to see the run, its duration
 * and the painted frame. A change can also arrive while a run is going on, and the expected
 * outcome then depends on that run.
 */
#include <gtest/gtest.h>

#include "app/ui/sky/sky_hours.h"
#include "app/ui/sky/sky_state.h"
#include "packages/core/timezone_model.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

// All times fall on one UTC day, so a step from 23:00 to 01:00 goes back by 22 hours as a date and
// time. The sweep still counts it as 2 hours forwards.
QDateTime at(int hour, int minute = 0) {
  return QDateTime(QDate(2026, 3, 1), QTime(hour, minute), Qt::UTC);
}

SkyOptions timed(int hour, int minute = 0) { return {.time = at(hour, minute)}; }

SkyOptions with(SkyOptions options, SkyTransition transition) {
  options.transition = std::move(transition);
  return options;
}

// The hour may be fractional: 9.25 stands for 9:15.
SkyFrame defaultFrame(double hour) { return SkyTimeline::fallback()->frameAt(hour); }

enum class Kind { idle, fade, sweep };

Kind kindOf(const SkyState::Run& run) {
  if (std::holds_alternative<SkyState::Fade>(run)) return Kind::fade;
  if (std::holds_alternative<SkyState::Sweep>(run)) return Kind::sweep;
  return Kind::idle;
}

class SkyStateTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite, before a case builds its TimezoneModel.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  std::unique_ptr<SkyState> make(SkyOptions options) {
    return std::make_unique<SkyState>(&clock, std::move(options),
                                      [this](const SkyFrame&) { ++published; });
  }

  ManualAnimationClock clock;
  int published = 0;
};

TEST_F(SkyStateTest, ChangesRunAsTheTransitionAndDistanceSay) {
  InterpolatedSkyTransition commit, sweep, eager;
  commit.overflow = SkySweepOverflow::commit;
  sweep.overflow = SkySweepOverflow::sweep;
  // Threshold 0 runs even between equal night frames, so the arc itself shows.
  eager.threshold = 0;
  eager.overflow = SkySweepOverflow::sweep;
  const auto equator = std::make_shared<TimezoneModel>("UTC", 0.0, 0.0);
  SkyOptions nearEquator = timed(6, 30);
  nearEquator.location = equator;

  // Rows without `with` use the default transition. There 4 hours already fades, while 3 h 59 min
  // still sweeps, with an arc of 3 + 59/60, about 3.98 hours. From 18:00 to 06:00 both directions
  // are 12 hours long, and the expected arc is the positive one.
  struct Row {
    const char* name;
    SkyOptions from, to;
    Kind kind;
    qint64 durationMs;
    double arc;
  } rows[] = {
      {"30 minutes on one day", timed(9), timed(9, 30), Kind::sweep, 300, 0.5},
      {"exactly 4 hours", timed(8), timed(12), Kind::fade, 300, 0},
      {"4 hours, commit", with(timed(8), commit), with(timed(12), commit), Kind::idle, 0, 0},
      {"4 hours, sweep", with(timed(8), sweep), with(timed(12), sweep), Kind::sweep, 300, 4},
      {"3 h 59 min", timed(8), timed(11, 59), Kind::sweep, 300, 3 + 59 / 60.0},
      {"through midnight", with(timed(23), eager), with(timed(1), eager), Kind::sweep, 300, 2},
      {"12 hours forwards", with(timed(18), eager), with(timed(6), eager), Kind::sweep, 300, 12},
      {"new location", timed(6, 30), nearEquator, Kind::fade, 300, 0},
      {"animated", with(timed(9), AnimatedSkyTransition{}),
       with(timed(9, 30), AnimatedSkyTransition{}), Kind::fade, 300, 0},
      {"below the threshold", timed(20), timed(20, 30), Kind::idle, 0, 0},
      {"forced phase", {.phase = SkyPhase::night}, {.phase = SkyPhase::sunrise}, Kind::idle, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto state = make(row.from);
    ASSERT_EQ(kindOf(state->run()), Kind::idle);
    state->update(row.to);
    EXPECT_EQ(kindOf(state->run()), row.kind);
    if (row.kind != Kind::idle) {
      EXPECT_EQ(state->controller().durationMs(), row.durationMs);
    }
    if (const auto* s = std::get_if<SkyState::Sweep>(&state->run())) {
      EXPECT_NEAR(s->arc, row.arc, 1e-9);
    }
    if (row.kind == Kind::idle) {
      EXPECT_FALSE(state->controller().isAnimating());
      EXPECT_EQ(state->painted(), state->targetFrame());
    }
    // Longer than the 300 ms runs above, so whatever was started has ended.
    clock.advance(400);
    EXPECT_EQ(kindOf(state->run()), Kind::idle);
    EXPECT_EQ(state->painted(), state->targetFrame());
  }
}

TEST_F(SkyStateTest, SmallChangesApplyAtOnceAndPhasesShowTheirLook) {
  auto state = make(timed(20));
  state->update(timed(20, 30));
  EXPECT_EQ(state->painted(), defaultFrame(20.5));
  // Rules out that the check above passes because both hours look the same.
  EXPECT_NE(state->painted().starOpacity, defaultFrame(20).starOpacity);

  auto night = make({.phase = SkyPhase::night});
  EXPECT_EQ(night->painted(), (SkyFrame{gradient(SkyPhase::night), 0.6}));
  EXPECT_FALSE(night->listening());
}

TEST_F(SkyStateTest, SweepWalksTheTimelineOnTheCurve) {
  auto state = make(timed(9));
  state->update(timed(9, 30));
  // 150 of 300 ms is half the run, and half of the 0.5-hour arc added to 9 gives 9.25.
  clock.advance(150);
  // Halfway through the run the symmetric ease-in-out is halfway along the arc.
  EXPECT_LT(state->painted().deltaTo(defaultFrame(9.25)), 0.01);
  EXPECT_NEAR(state->painted().starOpacity, defaultFrame(9.25).starOpacity, 1e-3);
}

TEST_F(SkyStateTest, RunsLastAsLongAsTheGapBetweenUpdates) {
  auto state = make(timed(8));
  // Pairs of gap and expected duration. The gap is kept between 50 and 300 ms: 120 stays 120, 10
  // becomes 50 and 1000 becomes 300. The first update, at gap 0, gets the full 300.
  const std::pair<qint64, qint64> steps[] = {{0, 300}, {120, 120}, {10, 50}, {1000, 300}};
  int minute = 0;
  for (auto [gapMs, expectedMs] : steps) {
    clock.advance(gapMs);
    minute += 30;
    // At the third step, minute 90 gives 8 + 1 hours and 30 minutes, so 9:30.
    state->update(timed(8 + minute / 60, minute % 60));
    ASSERT_EQ(kindOf(state->run()), Kind::sweep) << minute;
    EXPECT_EQ(state->controller().durationMs(), expectedMs) << minute;
  }
}

TEST_F(SkyStateTest, ChangeDuringFadeFadesFromTheFrameOnScreen) {
  auto state = make(timed(8));
  state->update(timed(12));
  clock.advance(100);
  const SkyFrame onScreen = state->painted();
  // Half an hour would sweep from a settled sky, but a frame in mid-fade is not a point on the
  // timeline, so a new fade starts from it.
  state->update(timed(12, 30));
  const auto* fade = std::get_if<SkyState::Fade>(&state->run());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->from, onScreen);
  EXPECT_EQ(state->painted(), onScreen);  // no jump when the new fade begins
}

TEST_F(SkyStateTest, SwitchingToNoneSettlesAtOnce) {
  auto state = make(timed(9));
  state->update(timed(9, 30));
  clock.advance(100);
  ASSERT_EQ(kindOf(state->run()), Kind::sweep);
  // The time is the same as before; just the transition differs, and that alone ends the run.
  state->update(with(timed(9, 30), NoneSkyTransition{}));
  EXPECT_EQ(kindOf(state->run()), Kind::idle);
  EXPECT_FALSE(state->controller().isAnimating());
  EXPECT_EQ(state->painted(), defaultFrame(9.5));
}

TEST_F(SkyStateTest, TogglingMutedPublishesTheNewLookForTheSameTarget) {
  auto state = make(timed(12));
  SkyOptions muted = timed(12);
  muted.muted = true;
  state->update(muted);
  EXPECT_EQ(state->painted(), (SkyFrame{defaultFrame(12).gradient, 0.3}));
  state->update(timed(12));
  EXPECT_EQ(state->painted(), defaultFrame(12));
  // One publication for each toggle; building the state published nothing.
  EXPECT_EQ(published, 2);
  state->update(timed(12));
  EXPECT_EQ(published, 2);  // nothing changed, nothing told
}

}  // namespace
}  // namespace meridale
