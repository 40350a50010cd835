#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QScopeGuard>

#include "app/pages/home/home_sign_posts.h"
#include "app/pages/home/tests/home_page_fixture.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"

namespace meridale {
namespace {

using namespace home_test;

// Every widget painted while it listens, with the painted region in window coordinates.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
  ~PaintRecorder() override { qApp->removeEventFilter(this); }

  int frames = 0;
  QRegion painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::UpdateRequest) ++frames;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && widget && widget->window() == m_window)
      painted += static_cast<QPaintEvent*>(event)->region().translated(
          widget->mapTo(m_window, QPoint(0, 0)));
    return false;
  }

 private:
  QWidget* m_window;
};

TEST(HomeBobCurveTest, EasesInWholePixelSteps) {
  const QEasingCurve smooth = Curves::easeInOut();
  for (double t = 0; t <= 1.0; t += 0.01) {
    const double pixels = home_signs::bobCurve(t) * home_signs::kBobPixels;
    EXPECT_DOUBLE_EQ(pixels, std::round(pixels)) << t;
    EXPECT_NEAR(home_signs::bobCurve(t), smooth.valueForProgress(t),
                0.5 / home_signs::kBobPixels + 1e-9)
        << t;
  }
  EXPECT_EQ(home_signs::bobCurve(0), 0.0);
  EXPECT_EQ(home_signs::bobCurve(1), 1.0);
}

TEST_F(HomePageTest, TheBobbingSignRepaintsOnlyItsPopOverOncePerPixelMoved) {
  // The cards under the pop-over show their places' skies, whose animation at some hours would
  // repaint the pop-over too: the wall clock stands still at the fixture's moment instead.
  test::VirtualTime time(kJanuary);
  WallClock::setEnvironment(time.environment());
  const auto realClock = qScopeGuard([this] {
    delete wrapper;  // no clock may have listeners when it is put back
    wrapper = nullptr;
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  });
  open();
  settle(SignPostManager::kQueueDelayMs + 100);
  ASSERT_EQ(signShown(), "add_new");
  // Past the pop-over's fade-in and the backdrop's.
  settle(1000);
  auto* popover = signs().currentSign()->overlayEntry->findChild<QWidget*>("AnchoredOverlayEntry");
  ASSERT_NE(popover, nullptr);
  const QRect around = QRect(popover->mapTo(&window, QPoint(0, 0)), popover->size())
                           .adjusted(0, -home_signs::kBobPixels, 0, home_signs::kBobPixels);

  PaintRecorder recorder(&window);
  // Two runs: down and back up again.
  constexpr int kFrameMs = 16;
  for (qint64 ms = 0; ms < 2 * home_signs::kBobMs; ms += kFrameMs) {
    clock.advance(kFrameMs, kFrameMs);
    QCoreApplication::processEvents();
  }
  EXPECT_GT(recorder.frames, 0);
  EXPECT_LE(recorder.frames, 2 * home_signs::kBobPixels + 2);
  EXPECT_TRUE(around.contains(recorder.painted.boundingRect()))
      << "painted " << recorder.painted.boundingRect().x() << ","
      << recorder.painted.boundingRect().y() << " " << recorder.painted.boundingRect().width()
      << "x" << recorder.painted.boundingRect().height();
}

}  // namespace
}  // namespace meridale
