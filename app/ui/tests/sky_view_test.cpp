/*
 * Checks the painted side of the sky: the gradient and star painters on plain images first, then
 * the Sky widget inside a real window. Parameters given to a Sky set its target, its state moves
 * the painted frame there at once or through a transition, and a layer widget draws that frame.
 * Rendered pixels are compared with colours worked out from the gradient stops or with the
 * painters' direct output. Time is driven by hand, with a manual animation clock for transitions
 * and a virtual wall clock for the live sky, so a step happens when a test advances it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <set>

#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_painters.h"
#include "app/ui/sky/star_field.h"
#include "app/ui/tests/screenshot.h"
#include "app/utils/tests/virtual_time.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

const qint64 kNoonMs = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();

// Screenshots go to the temporary root, or to MERIDALE_SCREENSHOT_DIR for a look by eye.
// The colour a linear gradient over the common stops has at a position, channel by channel.
QColor expectedAt(const SkyGradient& gradient, double position) {
  const auto& c = gradient.colors();
  // Finds the first stop at or past the position. Starting at 1 keeps k - 1 valid, and halting at
  // the last stop makes later positions use the final pair.
  std::size_t k = 1;
  while (k + 1 < kSkyGradientStops.size() && kSkyGradientStops[k] < position) ++k;
  // Clamping gives positions outside the stops the nearest end colour instead of extending the
  // blend.
  const double t = std::clamp(
      (position - kSkyGradientStops[k - 1]) / (kSkyGradientStops[k] - kSkyGradientStops[k - 1]),
      0.0, 1.0);
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(mix(c[k - 1].red, c[k].red), mix(c[k - 1].green, c[k].green),
                          mix(c[k - 1].blue, c[k].blue));
}

// Alpha is not compared, so a caller that cares about coverage has to check it separately.
void expectClose(const QColor& actual, const QColor& expected, int tolerance, const char* what) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
  EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

double easeInOutQuart(double t) { return Curves::easeInOutQuart().valueForProgress(t); }

TEST(SkyPaintersTest, MinimumGradientHeightCentresATallerBand) {
  const SkyFrame frame{gradient(SkyPhase::dusk), 0};
  struct Case {
    const char* name;
    bool useMin;
    QRectF band;
  } cases[] = {{"own height", false, QRectF(0, 0, 40, 50)},
               {"minimum 200", true, QRectF(0, -75, 40, 200)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a minimum of 200 on a view 50 high, the band starts at (50 - 200) / 2 = -75, so the
    // view shows the middle of the gradient, from about 0.38 at row 0 to 0.62 at row 49.
    const SkyPainter painter(frame, c.useMin, 200);
    EXPECT_EQ(painter.gradientRect(QSizeF(40, 50)), c.band);
    QImage image(40, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, image.size());
    p.end();
    for (int y : {0, 12, 25, 37, 49}) {
      // Half a pixel is added because a row's colour is sampled at its centre.
      const double position = (y + 0.5 - c.band.top()) / c.band.height();
      expectClose(image.pixelColor(20, y), expectedAt(frame.gradient, position), 2,
                  qPrintable(QString("row %1").arg(y)));
    }
  }
  // This painter draws the gradient alone, so a change of star opacity gives it nothing new to
  // paint.
  EXPECT_FALSE(SkyPainter(frame).shouldRepaint(SkyPainter(SkyFrame{frame.gradient, 0.5})));
  EXPECT_TRUE(SkyPainter(frame).shouldRepaint(SkyPainter(frame, true)));
}

TEST(SkyPaintersTest, StarFieldIsFixedScalesWithTheViewAndNeverFullyFades) {
  const auto faint = StarPainter::stars(QSizeF(400, 110), 0.0);
  const auto again = StarPainter::stars(QSizeF(400, 110), 0.0);
  const auto twice = StarPainter::stars(QSizeF(800, 220), 0.0);
  const double faintest = easeInOutQuart(0.1);
  ASSERT_GT(faintest, 0.0);
  // Doubling the view doubles each star's position but not its radius, so larger views get a
  // sparser field, not bigger stars. At opacity 0 each star sits at the curve's value for 0.1,
  // which is above zero.
  for (std::size_t i = 0; i < faint.size(); ++i) {
    const Star& s = faint[i];
    EXPECT_EQ(s.centre, again[i].centre);
    EXPECT_DOUBLE_EQ(twice[i].centre.x(), 2 * s.centre.x());
    EXPECT_DOUBLE_EQ(twice[i].centre.y(), 2 * s.centre.y());
    EXPECT_EQ(twice[i].radius, s.radius);
    EXPECT_EQ(s.alpha, faintest);
    EXPECT_TRUE(s.centre.x() >= 0 && s.centre.x() < 400 && s.centre.y() >= 0 && s.centre.y() < 55);
    EXPECT_TRUE(s.radius >= 0.1 && s.radius <= 1.0);
  }
  // Brighter skies spread the alphas over the curve, up to ease-in-out-quart(0.52).
  const auto bright = StarPainter::stars(QSizeF(400, 110), 0.6);
  double brightest = 0;
  for (const Star& s : bright) brightest = std::max(brightest, s.alpha);
  EXPECT_GT(brightest, 0.3);
  EXPECT_LE(brightest, easeInOutQuart(0.52));
  // The brightest star's alpha, read without making the field.
  for (const double opacity : {0.0, 0.0013, 0.37, 0.6, 1.0}) {
    // The shortcut must give exactly the same double as the maximum over the field, so this is an
    // exact comparison.
    double top = 0;
    for (const Star& s : StarPainter::stars(QSizeF(333, 97), opacity)) top = std::max(top, s.alpha);
    EXPECT_EQ(StarPainter::brightestAlpha(opacity), top) << opacity;
  }

  // Painted stars stay in the upper half.
  QImage image(400, 110, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  StarPainter(SkyFrame{gradient(SkyPhase::night), 0.6}).paint(p, image.size());
  p.end();
  int upper = 0, lower = 0;
  // Centres lie above y = 55 and radii are at most 1, so no star can reach row 56, and the split
  // there leaves the lower count at exactly 0.
  for (int y = 0; y < 110; ++y)
    for (int x = 0; x < 400; ++x) (y < 56 ? upper : lower) += qAlpha(image.pixel(x, y)) > 0;
  EXPECT_GT(upper, 50);
  EXPECT_EQ(lower, 0);
}

TEST(SkyPaintersTest, AStarFieldFromCoverageIsThePainterStarsPixelForPixel) {
  // Views of odd sizes put stars on every sub-pixel offset; the muted filter colours them.
  const ColorMatrix muted = softGreyscaleDarkenMatrix(0.8, 0.0);
  struct Case {
    QSize size;
    int scale;
    const ColorMatrix* filter;
  } cases[] = {{QSize(400, 110), 1, nullptr},
               {QSize(333, 97), 1, &muted},
               {QSize(368, 151), 2, nullptr},
               {QSize(31, 20), 3, &muted}};
  for (const Case& c : cases) {
    // Stars reach at most one pixel past the middle, so half the height plus two rows holds the
    // whole field: 57 rows for a height of 110. The minimum keeps very low views from asking for
    // more rows than they have.
    const int rows = std::min(c.size.height(), c.size.height() / 2 + 2);
    // One field serves all 41 opacities, which also checks that painting at one opacity leaves
    // nothing behind for the next.
    const StarField field(c.size, c.scale, rows);
    for (int step = 0; step <= 40; ++step) {
      // The small offset moves steps off the even fortieths, as in 1 / 40 + 0.0037 = 0.0287. The
      // last step lands just above 1, at 1.0037.
      const double opacity = step / 40.0 + (step % 3) * 0.0037;
      SCOPED_TRACE(qPrintable(QString("%1x%2@%3 opacity %4")
                                  .arg(c.size.width())
                                  .arg(c.size.height())
                                  .arg(c.scale)
                                  .arg(opacity)));
      // The image is sized in device pixels and the pixel ratio lets the painter work in logical
      // ones. The painter still gets the full view size, because star positions depend on it; the
      // image just cuts off the rows below.
      QImage painted(QSize(c.size.width(), rows) * c.scale, QImage::Format_ARGB32_Premultiplied);
      painted.setDevicePixelRatio(c.scale);
      painted.fill(Qt::transparent);
      QPainter p(&painted);
      StarPainter(SkyFrame{gradient(SkyPhase::night), opacity}).paint(p, c.size, c.filter);
      p.end();
      const QImage blended = field.paint(opacity, c.filter);
      ASSERT_EQ(blended.size(), painted.size());
      EXPECT_EQ(blended.devicePixelRatio(), painted.devicePixelRatio());
      EXPECT_TRUE(blended == painted);
    }
  }
}

// Holds a 400 by 110 window whose skies take their animation time from a manual clock. The clock
// must be provided before a sky is added, and a transition stands still until a test advances it.
class SkyViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AncestorLookup::provide(&window, &clock);
    window.resize(400, 110);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so the clock goes before the window and its
    // children. Deleting the skies here means none outlives the clock it was given.
    qDeleteAll(window.findChildren<Sky*>(Qt::FindDirectChildrenOnly));
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  // The window becomes the parent and owns the sky, so a test may delete it early or leave it to
  // TearDown.
  Sky* addSky(SkyParams params, QWidget* child = nullptr) {
    auto* sky = new Sky(child, std::move(params), &window);
    window.layout()->addWidget(sky);
    return sky;
  }

  // Showing the window and running the event loop gives the sky its first paint, after which
  // changes start to animate. Tests that need a transition therefore call this first.
  QImage shoot(const QString& name) {
    window.show();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    test::saveScreenshot(shot, name);
    return shot;
  }

  QWidget window;
  ManualAnimationClock clock;
};

TEST_F(SkyViewTest, ScreenshotsOfEveryPhase) {
  for (SkyPhase phase : kSkyPhases) {
    SCOPED_TRACE(qPrintable(name(phase)));
    Sky* sky = addSky({.phase = phase});
    const QImage shot = shoot("sky_" + name(phase));
    // Bottom and top rows show the phase's own end colours.
    expectClose(shot.pixelColor(200, 109), gradient(phase).bottom().toQColor(), 3, "bottom");
    // Stars can lie over the top row but never reach the bottom one, and the tolerance here is
    // much wider.
    expectClose(shot.pixelColor(200, 0), gradient(phase).top().toQColor(), 40, "top");
    // Without this the next sky would share the layout and no longer fill the 110 rows that the
    // pixel positions assume.
    delete sky;
  }
}

TEST_F(SkyViewTest, LiveSkyFollowsTheMinuteOnlyWhileShown) {
  test::VirtualTime time(kNoonMs);
  // The environment is replaced before the sky exists, so the sky reads virtual time from the
  // start.
  WallClock::setEnvironment(time.environment());
  Sky* sky = addSky({});
  EXPECT_FALSE(sky->state().listening());
  const QImage shot = shoot("sky_live_noon");
  ASSERT_TRUE(sky->state().listening());
  EXPECT_EQ(std::get<HourTarget>(sky->state().target()).hour, 12.0);
  expectClose(shot.pixelColor(200, 109),
              SkyTimeline::fallback()->gradientAt(12).bottom().toQColor(), 3, "noon");

  time.advanceBy(60'000);
  EXPECT_EQ(std::get<HourTarget>(sky->state().target()).hour, 12 + 1 / 60.0);

  window.hide();
  EXPECT_FALSE(sky->state().listening());
  EXPECT_EQ(time.pendingTimers(), 0);
  // No timer is pending while hidden, so the eight-hour jump goes unnoticed until the window is
  // shown and the hour is read afresh: 12 + 8 = 20.
  time.jumpTo(kNoonMs + 8 * 3'600'000);
  window.show();
  EXPECT_TRUE(sky->state().listening());
  EXPECT_EQ(std::get<HourTarget>(sky->state().target()).hour, 20.0);
}

TEST_F(SkyViewTest, MutedSkyPaintsSoftGrey) {
  Sky* sky = addSky({.time = QDateTime(QDate(2026, 3, 1), QTime(18, 0), Qt::UTC)});
  // Row 100 is in the lower half, where no star can disturb the colour.
  const QColor vivid = shoot("sky_sunset").pixelColor(200, 100);
  SkyParams muted = sky->params();
  muted.muted = true;
  sky->setParams(muted);
  // Muting changes how the frame is drawn, not the frame: the star opacity at 18:00 stays 0.3.
  EXPECT_EQ(sky->state().painted().starOpacity, 0.3);
  const QColor grey = shoot("sky_muted").pixelColor(200, 100);
  expectClose(grey, applyColorMatrix(softGreyscaleDarkenMatrix(0.8, 0), vivid), 1, "muted");
  EXPECT_LT(std::abs(grey.red() - grey.blue()), std::abs(vivid.red() - vivid.blue()) / 3);
}

TEST_F(SkyViewTest, SameFrameGivesTheSameSkyInEveryView) {
  const SkyParams params{.time = QDateTime(QDate(2026, 3, 1), QTime(22, 0), Qt::UTC)};
  addSky(params);
  addSky(params);
  window.resize(400, 220);
  shoot("sky_pair");
  const auto skies = window.findChildren<Sky*>();
  ASSERT_EQ(skies.size(), 2);
  // The window is twice as high, so each sky gets an equal share, and the images can match only
  // because the star field depends on size and opacity and not on the widget.
  EXPECT_EQ(skies[0]->grab().toImage(), skies[1]->grab().toImage());
}

// The gradient and the stars painted straight onto an image, as the layer did before it kept
// either.
QImage paintedDirectly(const SkyFrame& frame, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  SkyPainter(frame).paint(p, size);
  StarPainter(frame).paint(p, size);
  return image;
}

// Loops over the first image's size, so both images must have the same dimensions.
int largestChannelDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

TEST_F(SkyViewTest, AScrubbedNightSkyLooksAsPaintedStraight) {
  Sky* sky = addSky({.time = QDateTime(QDate(2026, 3, 1), QTime(22, 0), Qt::UTC),
                     .transition = NoneSkyTransition{}});
  // Through dusk into the night and back: the stars stay kept while only the gradient moves.
  for (const QTime at : {QTime(22, 0), QTime(22, 20), QTime(19, 0), QTime(12, 0), QTime(22, 0)}) {
    SCOPED_TRACE(qPrintable(at.toString()));
    SkyParams params = sky->params();
    params.time = QDateTime(QDate(2026, 3, 1), at, Qt::UTC);
    sky->setParams(params);
    // Converting to the format of the directly painted image lets both be compared channel by
    // channel, alpha included.
    const QImage shot = shoot("sky_scrub").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_LE(largestChannelDifference(shot, paintedDirectly(sky->state().painted(), shot.size())),
              1);
  }
}

TEST_F(SkyViewTest, AScrubThroughDuskLeavesOnlyTheShownStarFieldCached) {
  Sky* sky = addSky({.time = QDateTime(QDate(2026, 3, 1), QTime(17, 0), Qt::UTC),
                     .transition = NoneSkyTransition{}});
  // A field of this sky is about 90 KiB: the cache holds four, and drops its oldest entry, the
  // probe, only when stale fields pile up.
  const int limit = QPixmapCache::cacheLimit();
  QPixmapCache::clear();
  // The limit is in KiB and applies to the whole process, so the old value is kept to be put back.
  // Five fields of about 90 KiB need 450 and overflow it, which would push out the probe.
  QPixmapCache::setCacheLimit(400);
  QPixmap probe(8, 8);
  probe.fill(Qt::red);
  QPixmapCache::insert(QStringLiteral("probe"), probe);
  std::set<double> opacities;
  for (int minutes = 0; minutes <= 150; minutes += 10) {
    SkyParams params = sky->params();
    params.time = QDateTime(QDate(2026, 3, 1), QTime(17, 0).addSecs(minutes * 60), Qt::UTC);
    sky->setParams(params);
    shoot("sky_dusk_scrub");
    // Starless frames are not counted, so the check below shows that enough different fields were
    // needed to overflow the cache if stale ones were kept.
    if (sky->state().painted().starOpacity > 0)
      opacities.insert(sky->state().painted().starOpacity);
  }
  ASSERT_GE(opacities.size(), 8u) << "the scrub must pass through changing star opacities";
  QPixmap kept;
  EXPECT_TRUE(QPixmapCache::find(QStringLiteral("probe"), &kept));
  QPixmapCache::setCacheLimit(limit);
  QPixmapCache::clear();
}

TEST_F(SkyViewTest, LayerRepaintsOnlyForANewFrameAndLeavesInputToTheChild) {
  auto* button = new QPushButton;
  button->setFlat(true);
  Sky* sky = addSky({.time = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)}, button);
  shoot("sky_with_child");
  auto* layer = sky->findChild<QWidget*>("skyLayer");
  ASSERT_NE(layer, nullptr);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      // Returning false passes the event on, so the layer still paints while it is being counted.
      return false;
    }
  } counter;
  // Paints left over from showing the window are delivered before the filter goes in, otherwise
  // they would count against the unchanged parameters below.
  QCoreApplication::processEvents();
  layer->installEventFilter(&counter);

  sky->setParams(sky->params());
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);

  SkyParams later = sky->params();
  later.time = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
  sky->setParams(later);
  // The new sky is reached by a transition on the manual clock, so time has to pass before the
  // layer shows it in motion.
  clock.advance(400);
  QCoreApplication::processEvents();
  EXPECT_GT(counter.paints, 0);

  QSignalSpy clicked(button, &QPushButton::clicked);
  // Sent to the window, so Qt routes it to whatever is under the point.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 55));
  EXPECT_EQ(clicked.count(), 1);
}

// An opaque sky spares Qt painting the views under it on each new frame, as on every step of a
// scrub; a sky that lets them show through must not.
TEST_F(SkyViewTest, OnlyAnOpaqueSkyHidesTheViewsUnderIt) {
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, 400, 110), 24, 24);
  struct Case {
    const char* name;
    bool muted;
    double opacity;
    QPainterPath clip;
    bool opaque;
  };
  const Case cases[] = {
      {"plain", false, 1.0, {}, true},
      {"muted", true, 1.0, {}, true},
      {"faded", false, 0.5, {}, false},
      {"clipped", false, 1.0, rounded, false},
  };
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sky* sky = addSky({.time = QDateTime(QDate(2026, 3, 1), QTime(19, 0), Qt::UTC),
                       .transition = NoneSkyTransition{},
                       .opacity = c.opacity,
                       .muted = c.muted});
    sky->setClipPath(c.clip);
    shoot(QStringLiteral("sky_over_window_%1").arg(c.name));
    // An empty clip path means no clipping. Muting recolours the pixels but leaves them opaque,
    // while fading and rounded corners need the window painted underneath.
    EXPECT_EQ(sky->findChild<QWidget*>("skyLayer")->testAttribute(Qt::WA_OpaquePaintEvent),
              c.opaque);
    PaintCounter under;
    window.installEventFilter(&under);
    SkyParams later = sky->params();
    // On the default day 19:00 falls between dusk at 18.6 and night at 19.25, and 19:15 is the
    // night anchor itself, so the frame really changes and the layer has to repaint.
    later.time = QDateTime(QDate(2026, 3, 1), QTime(19, 15), Qt::UTC);
    sky->setParams(later);
    QCoreApplication::processEvents();
    window.removeEventFilter(&under);
    EXPECT_EQ(under.paints == 0, c.opaque);
    delete sky;
  }
}

TEST_F(SkyViewTest, OpacityChangesAnimateOnTheClock) {
  Sky* sky = addSky({.phase = SkyPhase::morning});
  // The sky must have been painted once, or the new opacity would apply at once instead of
  // animating.
  shoot("sky_opacity_before");
  SkyParams faded = sky->params();
  faded.opacity = 0.2;
  faded.opacityCurve = Curves::linear();
  sky->setParams(faded);
  EXPECT_DOUBLE_EQ(sky->paintedOpacity(), 1.0);
  clock.advance(150);
  // Half of the way from 1.0 to 0.2 after 150 ms means the change takes 300 ms. The next 200 ms
  // run past its end, and the value stays at 0.2.
  EXPECT_NEAR(sky->paintedOpacity(), 0.6, 1e-9);
  clock.advance(200);
  EXPECT_DOUBLE_EQ(sky->paintedOpacity(), 0.2);
}

// A view is made before its owner knows what it shows: what it has not painted yet is no
// frame to move from, so the first paint shows the last sky given, and later changes move.
TEST_F(SkyViewTest, TheFirstPaintShowsTheLatestSkyAndLaterChangesMove) {
  const auto at = [](int hour) { return QDateTime(QDate(2026, 3, 1), QTime(hour, 0), Qt::UTC); };
  Sky* sky = addSky({.time = at(12)});
  SkyParams night = sky->params();
  night.time = at(23);
  night.opacity = 0.5;
  sky->setParams(night);
  // Nothing has been painted yet, so no transition starts: the frame and the opacity jump straight
  // to their targets, even across several changes.
  EXPECT_TRUE(std::holds_alternative<SkyState::Idle>(sky->state().run()));
  EXPECT_EQ(sky->state().painted(), sky->state().targetFrame());
  EXPECT_DOUBLE_EQ(sky->paintedOpacity(), 0.5);
  night.opacity = 1.0;
  sky->setParams(night);
  EXPECT_DOUBLE_EQ(sky->paintedOpacity(), 1.0);
  const QImage shot = shoot("sky_first_paint_night");
  expectClose(shot.pixelColor(200, 109),
              SkyTimeline::fallback()->gradientAt(23).bottom().toQColor(), 3, "night");

  SkyParams noon = sky->params();
  noon.time = at(12);
  noon.opacity = 0.5;
  sky->setParams(noon);
  // After the first paint the same kind of change starts a run. The clock has not advanced, so the
  // painted opacity is still the old 1.0.
  EXPECT_FALSE(std::holds_alternative<SkyState::Idle>(sky->state().run()));
  EXPECT_DOUBLE_EQ(sky->paintedOpacity(), 1.0);
}

}  // namespace
}  // namespace meridale
