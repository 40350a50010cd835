/*
 * Checks the page zoom at two levels: the curve functions by number, and the painted result by
 * reading pixels of a grabbed window. The fixture puts a red page with a green strip on a blue
 * window, so a sampled colour tells whether body, strip or background shows there. A test builds a
 * transition on the shared page, starts the animation, moves the manual clock forward and only
 * then looks at the transition or takes a shot. Progress follows that clock and not real time.
 */
#include "app/ui/transitions/zoom_page_transition.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <cmath>

#include "app/ui/tests/screenshot.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {
namespace {

TEST(ZoomCurvesTest, ScaleSequenceFadesAndLooks) {
  EXPECT_NEAR(zoom::scaleCurveSequence(0.166666), 0.4, 1e-9) << "end of the first segment";
  EXPECT_EQ(zoom::scaleCurveSequence(0.0), 0.0);
  EXPECT_EQ(zoom::scaleCurveSequence(1.0), 1.0);
  // Samples in steps of 0.05 and compares each with the one before, so a dip where two segments
  // join would fail.
  double last = 0;
  for (double t = 0.05; t < 1.0; t += 0.05) {
    EXPECT_GE(zoom::scaleCurveSequence(t), last) << t;
    last = zoom::scaleCurveSequence(t);
  }
  // Each fade is a ramp over an eighth of the progress: fadeIn from 0.125 to 0.25, fadeOut from
  // 0.0825 to 0.2075. The midpoints 0.1875 and 0.145 must therefore give 0.5.
  EXPECT_EQ(zoom::fadeIn(0.125), 0.0);
  EXPECT_DOUBLE_EQ(zoom::fadeIn(0.1875), 0.5);
  EXPECT_EQ(zoom::fadeIn(0.25), 1.0);
  EXPECT_EQ(zoom::fadeOut(0.0825), 1.0);
  EXPECT_DOUBLE_EQ(zoom::fadeOut(0.145), 0.5);
  EXPECT_EQ(zoom::fadeOut(0.2075), 0.0);

  // `t` is the progress of the movement itself, also with `reverse` set: a closing page is an exit
  // in reverse and is gone at t = 1. The last two rows differ only in `snapshot`, which decides
  // the opacity at the start of a reveal.
  const struct {
    const char* name;
    zoom::Kind kind;
    bool reverse;
    double t;
    bool snapshot;
    double scale, opacity;
  } cases[] = {
      {"opening starts small and clear", zoom::Kind::enter, false, 0.0, true, 0.85, 0.0},
      {"opening ends whole", zoom::Kind::enter, false, 1.0, true, 1.0, 1.0},
      {"closing ends at 0.9, gone", zoom::Kind::exit, true, 1.0, true, 0.9, 0.0},
      {"covered grows to 1.05", zoom::Kind::exit, false, 1.0, true, 1.05, 0.0},
      {"revealed from a snapshot is opaque", zoom::Kind::enter, true, 0.0, true, 1.1, 1.0},
      {"revealed live fades in", zoom::Kind::enter, true, 0.0, false, 1.1, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const zoom::Look look = zoom::lookOf(c.kind, c.reverse, c.t, c.snapshot);
    EXPECT_DOUBLE_EQ(look.scale, c.scale);
    EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
  }
}

// A page with a green title strip over a red body.
class Page : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::red);
    p.fillRect(QRect(0, 0, width(), zoomTitleStripHeight()), Qt::green);
  }
};

struct ZoomFixture : ::testing::Test {
  ZoomFixture() {
    AncestorLookup::provide(&window, &clock);
    window.resize(600, 800);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    window.setPalette(palette);
    page = new Page(&window);
    page->setGeometry(window.rect());
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QImage shot() { return window.grab().toImage(); }
  // Advances the page's animation to `ms` of its 300 ms.
  void at(qint64 ms) { clock.advance(ms - clock.nowMs()); }

  ManualAnimationClock clock;
  QWidget window;
  Page* page;
  AnimationController animation{&clock, 300};
};

TEST_F(ZoomFixture, OpeningPageIsDrawnFromItsSnapshotScaledAboutItsCentre) {
  ZoomPageTransition transition(&animation, nullptr, true, page);
  EXPECT_FALSE(transition.isMoving());
  animation.forward(0.0);
  at(30);  // t = 0.1: fully transparent still
  EXPECT_TRUE(transition.drawsSnapshot());
  QImage image = shot();
  EXPECT_EQ(image.pixelColor(300, 400), QColor(Qt::blue)) << "the opening page is not drawn";
  EXPECT_EQ(image.pixelColor(1, 5), QColor(Qt::green)) << "the strip stays put";

  // `at` takes a clock time, not a delay: after at(30) this moves on by 120 ms.
  at(150);  // t = 0.5: opaque, still a little small
  const double scale = transition.look().scale;
  EXPECT_DOUBLE_EQ(transition.look().opacity, 1.0);
  EXPECT_NEAR(scale, 0.85 + 0.15 * zoom::scaleCurveSequence(0.5), 1e-9);
  image = shot();
  test::saveScreenshot(image, "zoom_transition_half_way");
  // The page shrinks about its centre, so half of the lost width lies on each side. At a scale of
  // 0.97 the edge would be at x = 9 and the samples at 8 and 10; the extra pixel keeps them clear
  // of a blended edge column.
  const double left = 600 * (1 - scale) / 2;
  EXPECT_EQ(image.pixelColor(int(std::floor(left)) - 1, 400), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(int(std::ceil(left)) + 1, 400), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(300, 400), QColor(Qt::red)) << "opaque";
  EXPECT_EQ(image.pixelColor(1, 5), QColor(Qt::green));

  at(320);
  EXPECT_FALSE(transition.isMoving());
  EXPECT_FALSE(transition.drawsSnapshot());
  EXPECT_EQ(shot().pixelColor(1, 400), QColor(Qt::red)) << "painted directly once it settled";
}

TEST_F(ZoomFixture, DirectionChangeKeepsTheMovementUntilItSettles) {
  ZoomPageTransition transition(&animation, nullptr, true, page);
  animation.forward(0.0);
  // 60 of 300 ms is t = 0.2, so the reversal comes in mid-opening. The 300 ms further down outlast
  // the way back, and the page has to settle there before a new movement may be chosen.
  at(60);
  animation.reverse();
  clock.advance(16);
  EXPECT_EQ(transition.outer().kind, zoom::Kind::enter) << "closed while still opening";
  EXPECT_FALSE(transition.outer().reverse);
  EXPECT_LT(transition.look().scale, 1.0);
  clock.advance(300);
  EXPECT_EQ(animation.status(), AnimationController::Status::dismissed);

  // A page that closes from fully open runs the exit movement, and leaves the strip.
  animation.setValue(1.0);
  animation.reverse();
  clock.advance(150);
  EXPECT_EQ(transition.outer().kind, zoom::Kind::exit);
  EXPECT_TRUE(transition.outer().reverse);
  EXPECT_LT(transition.look().scale, 1.0);
  EXPECT_FALSE(transition.drawsStrip());
}

TEST_F(ZoomFixture, CoveredPageGrowsAndFadesAndPagesWithNativeWindowsPaintLive) {
  AnimationController secondary(&clock, 300);
  secondary.setValue(0.0);
  ZoomPageTransition covered(&animation, &secondary, true, page);
  animation.setValue(1.0);
  secondary.forward(0.0);
  // Half of the 300 ms is t = 0.5, well past the 0.2075 where fadeOut reaches 0, so the covered
  // page is already invisible while it still grows.
  clock.advance(150);
  EXPECT_EQ(covered.inner().kind, zoom::Kind::exit);
  EXPECT_FALSE(covered.inner().reverse);
  EXPECT_GT(covered.look().scale, 1.0);
  EXPECT_EQ(covered.look().opacity, 0.0);
  clock.advance(200);

  // The native child sits at (500, 700), away from the pixels sampled at y = 400, so it changes
  // how the page is painted without covering a sample.
  auto* native = new QWidget(page);
  native->setAttribute(Qt::WA_NativeWindow);
  native->setGeometry(500, 700, 10, 10);
  native->show();
  ZoomPageTransition live(&animation, nullptr, true, page);
  animation.forward(0.0);
  clock.advance(150);
  EXPECT_TRUE(live.isMoving());
  EXPECT_FALSE(live.drawsSnapshot());
  const double left = 600 * (1 - live.look().scale) / 2;
  const QImage image = shot();
  EXPECT_EQ(image.pixelColor(int(std::floor(left)) - 1, 400), QColor(Qt::blue))
      << "same placement as a snapshot";
  EXPECT_EQ(image.pixelColor(300, 400), QColor(Qt::red));
}

}  // namespace
}  // namespace meridale
