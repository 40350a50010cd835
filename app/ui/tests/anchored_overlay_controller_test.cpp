/*
 * Checks the controller that places a pop-over beside its spawn box and runs its opening and
 * closing, without any widget. A table gives the boxes and sizes that go in and the position,
 * size, side and arrow offset that must come out. place() sets a first, invisible position and
 * hands its second step to a scheduler; the tests keep that step and call it by hand in place of
 * the next frame. The closing tests run on a hand-driven clock, so the end of a close can be
 * checked to the millisecond, also when the close is repeated, reversed by show() or cut off by
 * dispose().
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ui/anchored_overlay/overlay_positioning_controller.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

struct PlacementCase {
  const char* name;
  QSizeF window;
  QRectF spawnBox;
  QSizeF body;
  AnchoredSide side = AnchoredSide::bottom;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  // Empty leaves the width to the body. Either way the result is cut to the window's width, so 500
  // becomes 400 in a window 400 wide.
  std::optional<double> desiredWidth;
  std::optional<QMarginsF> margin;
  // After the placement and the step one frame later.
  QPointF position;
  QSizeF size;
  // A physical side: start resolves to left in left-to-right text and to right in right-to-left
  // text. After a flip this is the new side, not the requested one.
  ResolvedAnchoredSide resolved;
  // Distance along the body's edge from its left or top end to the arrow's base. The arrow's
  // middle lies half a base, 5.5, further on: a box centre at 200 and a body starting at 50 give
  // 200 - 50 - 5.5 = 144.5.
  double anchorOffset;
};

class AnchoredOverlayPlacement : public ::testing::TestWithParam<PlacementCase> {
 protected:
  // Runs one placement pass and, as the next frame would, its second step.
  static void placeAndFrame(AnchoredOverlayController& c, const PlacementInput& input) {
    // The scheduler only stores the step, so the second half waits for later(). A failed ASSERT
    // returns from this helper alone and not from the calling test, but it keeps an empty function
    // from being called, which would throw.
    std::function<void()> later;
    c.place(input, [&](std::function<void()> step) { later = std::move(step); });
    ASSERT_TRUE(later);
    later();
  }

  test::LogCapture log{false};
};

TEST_P(AnchoredOverlayPlacement, PlacesBesideTheSpawnBoxInsideTheWindow) {
  const PlacementCase& t = GetParam();
  AnchoredOverlayController c({.margin = t.margin, .desiredOverlayWidth = t.desiredWidth});
  c.setOriginalAnchorSide(t.side);
  placeAndFrame(c, {t.spawnBox, QRectF(QPointF(0, 0), t.window), t.body, t.direction});

  EXPECT_EQ(c.overlayPosition(), t.position);
  EXPECT_EQ(c.overlaySize(), t.size);
  EXPECT_EQ(c.resolvedSide(), t.resolved);
  // An unset offset turns into -999, which no row expects, so it fails here instead of passing for
  // a real value.
  EXPECT_DOUBLE_EQ(c.anchorOffset().value_or(-999), t.anchorOffset);
  EXPECT_TRUE(c.isVisible());
  EXPECT_TRUE(c.animate());
  // Whatever the clamping did, the body ends inside the window.
  const QRectF body(*c.overlayPosition(), *c.overlaySize());
  // contains() accepts shared edges, so a body that fills the whole width, from 0 to 400, still
  // counts as inside.
  EXPECT_TRUE(QRectF(QPointF(0, 0), t.window).contains(body)) << t.name;
}

const QSizeF kWindow(400, 760);

// In nearBottomFlips the body would end at 740 + 7 + 150 = 897 below the box, past 760, so it goes
// above, to 710 - 7 - 150 = 553. In desiredWidth a body of 300 centred on 200 starts at 50. In
// leftSide the body starts at 300 - 11 - 100 = 189. The lambda at the end puts the row's name into
// the test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AnchoredOverlayPlacement,
    ::testing::Values(
        // Top edge 7 below the box; the arrow's middle (100 + 94.5 + 5.5) under its centre.
        PlacementCase{"centred",
                      kWindow,
                      {180, 360, 40, 30},
                      {200, 150},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      {},
                      {},
                      {100, 397},
                      {200, 150},
                      ResolvedAnchoredSide::bottom,
                      94.5},
        PlacementCase{"nearBottomFlips",
                      kWindow,
                      {180, 710, 40, 30},
                      {200, 150},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      {},
                      {},
                      {100, 553},
                      {200, 150},
                      ResolvedAnchoredSide::top,
                      94.5},
        // Flipped against the top edge of a short window: the shift is clamped away.
        PlacementCase{"shortWindowStaysInside",
                      {400, 200},
                      {180, 10, 40, 30},
                      {200, 180},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      {},
                      {},
                      {100, 0},
                      {200, 180},
                      ResolvedAnchoredSide::top,
                      94.5},
        PlacementCase{"wideBody",
                      kWindow,
                      {180, 360, 40, 30},
                      {600, 150},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      {},
                      {},
                      {0, 397},
                      {400, 150},
                      ResolvedAnchoredSide::bottom,
                      194.5},
        PlacementCase{"desiredWidth",
                      kWindow,
                      {180, 360, 40, 30},
                      {200, 150},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      300.0,
                      {},
                      {50, 397},
                      {300, 150},
                      ResolvedAnchoredSide::bottom,
                      144.5},
        PlacementCase{"desiredWidthClamped",
                      kWindow,
                      {180, 360, 40, 30},
                      {200, 150},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      500.0,
                      {},
                      {0, 397},
                      {400, 150},
                      ResolvedAnchoredSide::bottom,
                      194.5},
        // Start is the right side in right-to-left text: 11 px right of the box.
        PlacementCase{"rightToLeftStart",
                      kWindow,
                      {100, 360, 40, 40},
                      {100, 100},
                      AnchoredSide::start,
                      Qt::RightToLeft,
                      {},
                      {},
                      {151, 330},
                      {100, 100},
                      ResolvedAnchoredSide::right,
                      44.5},
        // Left side: the offset subtracts half the arrow's base (380 - 330 - 5.5).
        PlacementCase{"leftSide",
                      kWindow,
                      {300, 360, 40, 40},
                      {100, 100},
                      AnchoredSide::start,
                      Qt::LeftToRight,
                      {},
                      {},
                      {189, 330},
                      {100, 100},
                      ResolvedAnchoredSide::left,
                      44.5},
        // The box centre (5) lies left of the margin (16): 0 - 16.
        PlacementCase{"centreInsideMargin",
                      kWindow,
                      {0, 360, 10, 30},
                      {200, 150},
                      AnchoredSide::bottom,
                      Qt::LeftToRight,
                      {},
                      QMarginsF(16, 16, 16, 16),
                      {0, 397},
                      {200, 150},
                      ResolvedAnchoredSide::bottom,
                      -16}),
    [](const auto& info) { return std::string(info.param.name); });

// TEST_F on the parameterised fixture runs once and without a parameter, so GetParam() must not be
// called from here.
TEST_F(AnchoredOverlayPlacement, FlipsOnceAndLogsOnce) {
  AnchoredOverlayController c;
  // So tall that it covers the box on either side.
  placeAndFrame(c, {QRectF(180, 710, 40, 30), QRectF(0, 0, 400, 760), QSizeF(200, 740)});
  // Neither side has room: below, the body would run from 747 to 1487, and above it would start at
  // -37. The controller has to settle after one flip; turning back would show as bottom here or as
  // a second message.
  EXPECT_EQ(c.anchorSide(), AnchoredSide::top);
  EXPECT_EQ(log.messages().count(AnchoredOverlayController::kFlippedMessage), 1);
}

TEST_F(AnchoredOverlayPlacement, FirstPassIsInvisibleAndTouchesTheBox) {
  AnchoredOverlayController c;
  std::function<void()> later;
  c.place({QRectF(180, 360, 40, 30), QRectF(0, 0, 400, 760), QSizeF(200, 150)},
          [&](std::function<void()> step) { later = std::move(step); });
  EXPECT_FALSE(c.isVisible());
  EXPECT_FALSE(c.animate());
  // The first position has no gap yet: its top is the box's bottom edge, 360 + 30 = 390. The frame
  // step adds the 7 that makes 397.
  EXPECT_EQ(c.overlayPosition(), QPointF(100, 390));
  later();
  EXPECT_EQ(c.overlayPosition(), QPointF(100, 397));

  // Not laid out yet: nothing placed, nobody told.
  AnchoredOverlayController fresh;
  int notified = 0;
  QObject::connect(&fresh, &AnchoredOverlayController::changed, [&] { ++notified; });
  fresh.place({QRectF(0, 0, 10, 10), QRectF(0, 0, 400, 760), std::nullopt}, [](auto) {});
  EXPECT_FALSE(fresh.overlayPosition());
  EXPECT_EQ(notified, 0);
}

TEST_F(AnchoredOverlayPlacement, MissingSpawnBoxCloses) {
  AnchoredOverlayController c;
  // Without a spawn box there is nothing to stand beside, so a shown controller starts to close
  // instead of being placed.
  c.show();
  c.place({std::nullopt, QRectF(0, 0, 400, 760), QSizeF(200, 150)}, [](auto) {});
  EXPECT_TRUE(c.isClosing());
}

TEST_F(AnchoredOverlayPlacement, DisposedControllerIgnoresTheFrameStep) {
  AnchoredOverlayController c;
  std::function<void()> later;
  c.place({QRectF(180, 360, 40, 30), QRectF(0, 0, 400, 760), QSizeF(200, 150)},
          [&](std::function<void()> step) { later = std::move(step); });
  // The step was handed out before the disposal, and a frame may still call it afterwards. It must
  // then leave the state of the first pass alone: hidden, and at 390 instead of 397.
  c.dispose();
  later();
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(c.overlayPosition(), QPointF(100, 390));
}

struct CloseFixture : ::testing::Test {
  AnchoredOverlayController& make(qint64 closeMs = 100) {
    // The new controller replaces the one of an earlier call, so a reference returned by that call
    // dangles from here on.
    controller = std::make_unique<AnchoredOverlayController>(
        AnchoredOverlayController::Options{.closeDurationMs = closeMs, .clock = &clock});
    controller->show();
    return *controller;
  }
  // Declared before the controller and so destroyed after it, as the controller is given a pointer
  // to this clock.
  ManualAnimationClock clock;
  std::unique_ptr<AnchoredOverlayController> controller;
};

TEST_F(CloseFixture, EndsAfterTheCloseDurationAndRunsPostCloseOnce) {
  for (qint64 duration : {100, 300}) {
    auto& c = make(duration);
    int postClosed = 0;
    c.animateClose([&] { ++postClosed; });
    c.animateClose([&] { ++postClosed; });  // already closing: ignored
    EXPECT_TRUE(c.isClosing());
    EXPECT_FALSE(c.isVisible());
    // isClosing() and isVisible() switch at once, but the view state stays until the full duration
    // is over: at 99 of 100 ms it is still there, at 100 it is gone.
    clock.advance(duration - 1);
    EXPECT_TRUE(c.viewState());
    clock.advance(1);
    EXPECT_FALSE(c.viewState());
    EXPECT_FALSE(c.isClosing());
    EXPECT_EQ(postClosed, 1) << duration;
  }
}

TEST_F(CloseFixture, ShowDuringACloseOpensAgain) {
  auto& c = make();
  int requests = 0;
  QObject::connect(&c, &AnchoredOverlayController::repositionRequestChanged, [&] { ++requests; });
  bool postClosed = false;
  c.animateClose([&] { postClosed = true; });
  // Halfway through the close of 100 ms. show() has to cancel the pending end and ask for one new
  // placement; the 200 ms further down pass the moment at which the old close would have ended.
  clock.advance(50);
  EXPECT_TRUE(c.show());
  EXPECT_FALSE(c.isClosing());
  EXPECT_EQ(requests, 1);
  clock.advance(200);
  EXPECT_TRUE(c.viewState());
  EXPECT_FALSE(postClosed);
}

TEST_F(CloseFixture, DisposalDropsTheEnd) {
  auto& c = make();
  bool postClosed = false;
  c.animateClose([&] { postClosed = true; });
  c.dispose();
  // Well past the 100 ms of the close. With its end dropped, the view state stays as it was at the
  // disposal and the callback does not run.
  clock.advance(200);
  EXPECT_TRUE(c.viewState());
  EXPECT_FALSE(postClosed);
}

}  // namespace
}  // namespace meridale
