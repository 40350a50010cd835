/*
 * Checks the not-found page from its painter's geometry up to its place in the router, and the
 * button storyboard beside it. Time moves by hand through the fixture's clock, so entrance, orbit
 * and async waits are read at chosen moments. The page tests put a widget straight into the
 * fixture's window, while the routing tests go through the registry, a router and its view. Calls
 * to `processEvents` let queued resizes and layouts land before anything is measured.
 */
#include "app/pages/not_found/not_found_page.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <numbers>

#include "app/pages/not_found/buttons_storyboard.h"
#include "app/pages/not_found/line_height_text.h"
#include "app/pages/not_found/not_found_pages.h"
#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/routing/tests/guard_states.h"
#include "app/ui/elements/vell_async_button.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {
namespace {

using test::PageFixture;

TEST(LostTimePainterTest, RingIsAClockwiseArcWithItsGapAtTheTop) {
  // Qt counts 1/16 degrees counter-clockwise: the Part's -0.18π start is +32.4°, and the
  // clockwise 1.36π sweep a negative span of 244.8°.
  EXPECT_EQ(LostTimePainter::arcStart16(), 518);
  // 244.8° times 16 is 3916.8, rounded to 3917; the start, 32.4° times 16, is 518.4 and gives 518.
  EXPECT_EQ(LostTimePainter::arcSpan16(), -3917);
  // Tick 0 (straight up) lies in the gap, ticks 3, 6 and 9 on the ring.
  constexpr double pi = std::numbers::pi;
  // The ring covers 1.36π of 2π, which leaves a gap of 0.64π, or 115.2°, centred on straight up:
  // 57.6° to either side.
  EXPECT_TRUE(LostTimePainter::inGap(-pi / 2));
  EXPECT_FALSE(LostTimePainter::inGap(0));
  EXPECT_FALSE(LostTimePainter::inGap(pi / 2));
  EXPECT_FALSE(LostTimePainter::inGap(pi));
}

TEST(LostTimePainterTest, DotStartsInTheGapAndLeavesIt) {
  struct Case {
    double progress;
    bool inGap;
  };
  // A twentieth of a turn is 18°, still within the 57.6° half gap; a quarter is 90° and well
  // outside. Progress 1.0 has to land where 0.0 does, or the repeating orbit would jump.
  for (const Case& c : {Case{0.0, true}, Case{0.05, true}, Case{0.25, false}, Case{0.5, false},
                        Case{0.75, false}, Case{1.0, true}}) {
    EXPECT_EQ(LostTimePainter::inGap(LostTimePainter::dotAngle(c.progress)), c.inGap) << c.progress;
  }
  // A size that is not square shows that the radius follows the shorter side: 0.39 × 300 = 117,
  // around the centre (150, 200).
  const QSizeF size(300, 400);
  const QPointF dot = LostTimePainter::dotCentre(size, 0);
  EXPECT_NEAR(std::hypot(dot.x() - 150, dot.y() - 200), 0.39 * 300, 1e-9);
  EXPECT_LT(dot.y(), 200);  // above the centre: y points down
}

TEST(LostTimePainterTest, RepaintsOnlyForANewProgressOrColour) {
  const LostTimePainter a;
  LostTimePainter b = a;
  EXPECT_FALSE(b.shouldRepaint(a));
  b.progress = 0.5;
  EXPECT_TRUE(b.shouldRepaint(a));
  // Copying `a` back undoes the progress change, so the colour alone must cause the next repaint.
  b = a;
  b.dotColor = Qt::red;
  EXPECT_TRUE(b.shouldRepaint(a));
}

class NotFoundPageTest : public PageFixture {
 protected:
  // Resizes before the page is shown, so its first layout already sees the wanted width. The
  // action counts taps in `actions`.
  NotFoundPage* open(int width, int height = 760) {
    window.resize(width, height);
    auto* page = show(new NotFoundPage(box, [this] { ++actions; }));
    QCoreApplication::processEvents();
    return page;
  }
  // The cast is unchecked: pass a widget whose graphics effect is a `TransformEffect`, such as the
  // page's scene or message.
  static double opacityOf(QWidget* widget) {
    return static_cast<TransformEffect*>(widget->graphicsEffect())->values().opacity;
  }
  int actions = 0;
};

TEST_F(NotFoundPageTest, BodyIsCompactBelow720AndWideFrom720) {
  struct Case {
    int width;
    bool compact;
    int side;
  };
  // 719 and 720 pin the breakpoint from both sides; 400 and 1400 show that the side stays at its
  // fixed cap away from it.
  for (const Case& c : {Case{400, true, 300}, Case{719, true, 300}, Case{720, false, 430},
                        Case{1400, false, 430}}) {
    NotFoundPage* page = open(c.width);
    EXPECT_EQ(page->isCompact(), c.compact) << c.width;
    EXPECT_EQ(page->numberScene()->maxSide(), c.side) << c.width;
    EXPECT_LE(page->numberScene()->heightForWidth(page->numberScene()->width()), c.side);
    // Removed before the next width, so the window holds one page at a time.
    delete page;
  }
}

TEST_F(NotFoundPageTest, EntranceRunsOnceAndTheOrbitRepeats) {
  NotFoundPage* page = open(400);
  // Nothing has advanced the clock yet, so the entrance still stands at its first value.
  EXPECT_DOUBLE_EQ(page->entranceValue(), 0.0);
  EXPECT_DOUBLE_EQ(opacityOf(page->message()), 0.0);
  // The extra 32 ms carries the clock past the 900 ms end, so the value is exactly 1 and not just
  // near it.
  clock.advance(NotFoundPage::kEntranceMs + 32);
  EXPECT_DOUBLE_EQ(page->entranceValue(), 1.0);
  EXPECT_DOUBLE_EQ(opacityOf(page->numberScene()), 1.0);
  EXPECT_DOUBLE_EQ(opacityOf(page->message()), 1.0);
  // Shown again, it starts nothing anew.
  page->hide();
  page->show();
  EXPECT_DOUBLE_EQ(page->entranceValue(), 1.0);
  // This brings the time since the first showing to 932 + 23600 = 24532 ms, 532 ms into the second
  // lap, or about 0.02. An orbit restarted by the second `show()` would be at 23600 of 24000,
  // about 0.98, and fail the check below.
  clock.advance(NotFoundPage::kOrbitMs - NotFoundPage::kEntranceMs + 500);
  EXPECT_TRUE(page->isOrbiting());
  EXPECT_LT(page->orbitValue(), 0.1);
  EXPECT_DOUBLE_EQ(page->numberScene()->painter().progress, page->orbitValue());
}

TEST_F(NotFoundPageTest, ReducedMotionShowsTheFinalStateWithTheDotInTheGap) {
  // Set before the page opens, since the entrance is expected at its end without a single clock
  // step.
  clock.setReducedMotion(true);
  NotFoundPage* page = open(400);
  EXPECT_DOUBLE_EQ(page->entranceValue(), 1.0);
  EXPECT_DOUBLE_EQ(opacityOf(page->numberScene()), 1.0);
  EXPECT_DOUBLE_EQ(opacityOf(page->message()), 1.0);
  // A running orbit would have covered about 0.21 of a lap by now, so a progress of 0 shows that
  // it stands still.
  clock.advance(5000);
  EXPECT_FALSE(page->isOrbiting());
  EXPECT_DOUBLE_EQ(page->numberScene()->painter().progress, 0.0);
  EXPECT_TRUE(LostTimePainter::inGap(LostTimePainter::dotAngle(0.0)));
}

TEST_F(NotFoundPageTest, ButtonRunsTheAction) {
  NotFoundPage* page = open(400);
  // Lets the 900 ms entrance finish before the tap.
  clock.advance(1000);
  page->homeButton()->well()->simulateTap();
  EXPECT_EQ(actions, 1);
}

TEST_F(NotFoundPageTest, Screenshots) {
  // One width on either side of the 720 breakpoint, so both layouts are captured.
  for (const auto& [width, name] :
       {std::pair{400, "not_found_compact"}, {1000, "not_found_wide"}}) {
    NotFoundPage* page = open(width, 760);
    clock.advance(NotFoundPage::kEntranceMs + 100);
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    test::saveScreenshot(image, name);
    // The number is white over the night sky in the scene's centre.
    const QWidget* scene = page->numberScene();
    // `mapTo` gives logical coordinates, while the grabbed image is in device pixels; hence the
    // multiplication by the device pixel ratio below.
    const QPoint centre = scene->mapTo(&window, scene->rect().center());
    const QColor sky = image.pixelColor(5, image.height() - 5);
    EXPECT_LT(sky.lightness(), 90) << name;
    EXPECT_GT(image.pixelColor(centre * image.devicePixelRatio()).lightness(), 0) << name;
    delete page;
  }
}

class NotFoundRoutingTest : public PageFixture {
 protected:
  NotFoundRoutingTest() {
    // Registered before a test goes to either page, because the view builds its pages from this
    // registry.
    registerNotFoundPages(appRouter.registry(), box);
    view = new RouterView(appRouter, &window, &navigatorKey());
    window.layout()->addWidget(view);
    window.resize(400, 760);
    window.show();
    QCoreApplication::processEvents();
  }
  // Searches the whole widget tree and passes over pages that exist but are hidden. Gives null if
  // none is visible, so callers assert before using the result.
  template <class T>
  T* shown() const {
    const QList<T*> all = window.findChildren<T*>();
    for (T* page : all)
      if (page->isVisible()) return page;
    return nullptr;
  }

  static RouteGuardValues developer() {
    RouteGuardValues values = test::onboardedUser();
    values.debugUser = true;
    return values;
  }
  // The guard values come from a function, which builds them afresh at each call.
  Router appRouter{appRouterConfig("/home", [] { return developer(); })};
  RouterView* view = nullptr;
};

TEST_F(NotFoundRoutingTest, UnknownLocationShowsThePageAndItsButtonLeadsHome) {
  appRouter.go("/no/such/place");
  clock.advance(1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(appRouter.currentPage().page, Router::kNotFoundPage);
  NotFoundPage* page = shown<NotFoundPage>();
  // A fatal assertion, as the next line dereferences the page.
  ASSERT_NE(page, nullptr);
  page->homeButton()->well()->simulateTap();
  EXPECT_EQ(appRouter.currentLocation(), "/home");
}

TEST_F(NotFoundRoutingTest, StoryboardOpensAtItsPath) {
  appRouter.go("/buttons-storyboard");
  clock.advance(1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(appRouter.currentPage().page, "ButtonsStoryboard");
  ButtonsStoryboard* storyboard = shown<ButtonsStoryboard>();
  ASSERT_NE(storyboard, nullptr);
  EXPECT_EQ(storyboard->buttons().size(), 10);
}

class ButtonsStoryboardTest : public PageFixture {};

TEST_F(ButtonsStoryboardTest, LoadingButtonsShareOneFlag) {
  auto* storyboard = show(new ButtonsStoryboard(box));
  // Binding by const reference keeps the pair alive for the whole test even if it is returned by
  // value.
  const auto& [first, second] = storyboard->loadingButtons();
  // The second button is tapped so that the first one's loading state can come only from the
  // shared flag.
  second->well()->simulateTap();
  EXPECT_TRUE(storyboard->loading());
  EXPECT_TRUE(first->options().loading);
  EXPECT_TRUE(second->options().loading);
  // A loading kit button takes no taps, so the flag stays until the page closes.
  first->well()->simulateTap();
  EXPECT_TRUE(storyboard->loading());
  EXPECT_TRUE(first->options().loading);
}

TEST_F(ButtonsStoryboardTest, AsyncButtonAlternatesAndAClosedPageFails) {
  auto* storyboard = show(new ButtonsStoryboard(box));
  for (bool expected : {true, false, true}) {
    // The press is started here and left waiting, so its task can be finished after the clock has
    // moved.
    QCoro::Task<bool> pressed = storyboard->onAsyncButton();
    // The two steps add up to exactly `kAsyncWaitMs`, the last one being 16 ms.
    clock.advance(ButtonsStoryboard::kAsyncWaitMs - 16);
    clock.advance(16);
    EXPECT_EQ(test::runTask(std::move(pressed)), expected);
  }
  QCoro::Task<bool> pressed = storyboard->onAsyncButton();
  // The page goes away while a press is still waiting; the test holds the task, which must still
  // finish, with false.
  delete storyboard;
  clock.advance(ButtonsStoryboard::kAsyncWaitMs);
  EXPECT_FALSE(test::runTask(std::move(pressed)));
}

TEST_F(ButtonsStoryboardTest, Screenshot) {
  // The window is made taller than in the page tests so that the whole board fits into one image.
  window.resize(400, 900);
  auto* storyboard = show(new ButtonsStoryboard(box));
  clock.advance(500);
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "buttons_storyboard");
  // Every button of the board is on screen and drawn.
  for (QWidget* button : storyboard->buttons()) {
    // Adds the button's class to a failure message, which would otherwise not tell which one of
    // the loop failed.
    SCOPED_TRACE(button->metaObject()->className());
    EXPECT_TRUE(test::showsInk(shot, window, button, theme.theme().pageBackground, 0.005));
  }
}

}  // namespace
}  // namespace meridale
