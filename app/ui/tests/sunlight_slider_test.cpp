#include "app/ui/slider/sunlight_slider.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>

#include "app/l10n/localization_scope.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/slider/day_line_glow.h"
#include "app/ui/slider/glowing_dot.h"
#include "app/ui/slider/slider_steps.h"
#include "app/ui/tests/fake_image_network.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "app/utils/sfx_service.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using std::chrono::milliseconds;

milliseconds dayAt(double f) { return milliseconds(std::llround(f * 86'400'000)); }

// ---------------------------------------------------------------------------------------------
// Steps, snapping and step feedback.

TEST(SliderStepsTest, RoundsToStepsWithExactHalvesAwayFromZero) {
  const struct {
    double x;
    int steps;
    double expected;
  } cases[] = {
      {0.5 + 1.0 / 200, 96, 0.5},            // under half a step
      {0.5 + 1.0 / 192, 96, 49.0 / 96},      // exactly half a step, a float hair off
      {0.5 + 2.0 / 384, 96, 49.0 / 96},      // the same reached by a 2 px drag on 384 px
      {-(0.5 + 1.0 / 192), 96, -49.0 / 96},  // away from zero below it too
      {0.3, 24, 7.0 / 24},
      {1.26, 96, 121.0 / 96},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundToStep(c.x, c.steps), c.expected) << c.x;
}

TEST(SliderStepsTest, SnapsToTheNearestEventWithinOneHundredthOfTheDay) {
  const SolarFractions day{0.2571, 0.5, 0.75};
  // Sunrise and noon 0.008 apart, as near a polar day: the nearer one wins, the earlier on a tie.
  const SolarFractions polar{0.496, 0.504, 0.9};
  const struct {
    const char* name;
    SolarFractions events;
    double v, expected;
  } cases[] = {
      {"a step below sunrise", day, 0.25, 0.2571},
      {"a step above sunrise", day, 0.2604, 0.2571},
      {"just outside", day, 0.2671, 0.2671},
      {"noon", day, 0.4948, 0.5},
      {"the day before never snaps", day, 0.2571 - 1, 0.2571 - 1},
      {"the next day never snaps", day, 1.2571, 1.2571},
      {"nearer to noon", polar, 0.503, 0.504},
      {"nearer to sunrise", polar, 0.497, 0.496},
      {"tie goes to sunrise, never sunset", polar, 0.5, 0.496},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(snapToSolarEvent(c.v, c.events), c.expected) << c.name;
}

TEST(SliderStepsTest, FeedbackFiresOncePerWholeStepFromTheLastMark) {
  StepFeedbackMark mark;
  EXPECT_FALSE(mark.reached(23.0 / 96, 96));  // the first value only sets the mark
  EXPECT_TRUE(mark.reached(0.2571, 96));      // 0.25 snapped to sunrise
  EXPECT_FALSE(mark.reached(0.2571, 96));     // 0.2604 snapped to it as well: one tick in all
  EXPECT_FALSE(mark.reached(0.2571 + 0.5 / 96, 96));
  EXPECT_TRUE(mark.reached(0.2571 + 1.0 / 96 - 0.00005, 96));  // within the slack of a step
  mark.clear();
  EXPECT_FALSE(mark.reached(0.9, 96));
}

// The day line's glow around a sun: the line's pixels in a band under a ramp, as QPainter paints
// the ramp in DestinationIn over a copy of them, at bands on every sub-pixel offset.
TEST(DayLineGlowTest, IsTheLineUnderThePaintedRampPixelForPixel) {
  DayLineGlow glow;  // one for both lines: it reads the new one's columns
  for (const int scale : {1, 2}) {
    // A thick anti-aliased wave over the whole height, and a faint one, as a layer keeps them.
    QImage line(QSize(400, 60) * scale, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    {
      QPainter p(&line);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      QPainterPath wave(QPointF(0, 58));
      wave.cubicTo(130, 58, 130, 2, 200, 2);
      wave.cubicTo(270, 2, 270, 58, 400, 58);
      p.setPen(QPen(QColor(255, 254, 176), 4));
      p.drawPath(wave);
      p.setPen(QPen(QColor(90, 120, 200, 80), 1.5));
      p.drawPath(wave.translated(0, -1.3));
    }
    line.setDevicePixelRatio(scale);
    const struct {
      double left, width, peak;
      int top, bottom;
    } bands[] = {{-40.25, 200, 0.95, 0, 0},  {13.4, 200, 0.5, 7, 20}, {100.5, 33.3, 1.0, 0, 30},
                 {251.77, 66.6, 0.2, 12, 0}, {330.1, 100, 0.8, 0, 0}, {0.0, 400, 0.05, 0, 0}};
    for (const auto& band : bands) {
      const QRect source =
          QRect(QRectF(band.left * scale, 0, band.width * scale, 60 * scale).toAlignedRect() &
                line.rect())
              .adjusted(0, band.top * scale, 0, -band.bottom * scale);
      SCOPED_TRACE(qPrintable(QString("scale %1, band at %2").arg(scale).arg(band.left)));
      QImage painted = line.copy(source);
      painted.setDevicePixelRatio(1);
      {
        QPainter p(&painted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const double left = band.left * scale - source.left();
        QLinearGradient ramp(left, 0, left + band.width * scale, 0);
        ramp.setColorAt(0, Qt::transparent);
        ramp.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, float(band.peak)));
        ramp.setColorAt(1, Qt::transparent);
        p.fillRect(painted.rect(), ramp);
      }
      const QImage& made =
          glow.make(line, source, band.left * scale, band.width * scale, band.peak);
      EXPECT_EQ(made.devicePixelRatio(), scale);
      QImage kept = made.copy(QRect(QPoint(), source.size()));
      kept.setDevicePixelRatio(1);
      EXPECT_TRUE(kept == painted);
    }
  }
}

// A dot painted from its kept picture is the glow and disc painted in turn but for the rounding of
// the two blends, within two levels, on the card skies' colours and on a card's transparent or
// half-covered layer, at centres on every sub-pixel offset and at two pixel ratios; a painter at
// a fractional scale gets the direct paint.
TEST(GlowingDotTest, AKeptPictureIsTheDirectPaintButForRounding) {
  GlowingDot dot(1.5, QColor::fromRgba(0x80FFFEB0), 13);
  GlowingDot sun(6, QColor::fromRgba(0xFFFFFEB0), 13);
  const QColor backgrounds[] = {QColor(0x14, 0x1E, 0x3C), QColor(0x8E, 0xC5, 0xF0),
                                QColor(0xF2, 0x8C, 0x28), Qt::transparent,
                                QColor(0x8E, 0xC5, 0xF0, 0x70)};
  for (const double scale : {1.0, 2.0, 1.5}) {
    for (const QColor& background : backgrounds) {
      for (int step = 0; step < 8; ++step) {
        const QPointF centre(40 + step * 0.37, 30 + step * 0.61);
        SCOPED_TRACE(qPrintable(QString("scale %1, background %2, centre %3, %4")
                                    .arg(scale)
                                    .arg(background.name(QColor::HexArgb))
                                    .arg(centre.x())
                                    .arg(centre.y())));
        for (GlowingDot* which : {&dot, &sun}) {
          QImage direct((QSizeF(100, 70) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
          direct.setDevicePixelRatio(scale);
          direct.fill(background);
          QImage kept = direct;
          {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            which->paint(p, centre);
          }
          for (int twice = 0; twice < 2; ++twice) {  // made, then taken again
            kept.fill(background);
            QPainter p(&kept);
            p.setRenderHint(QPainter::Antialiasing);
            which->paintKept(p, centre);
          }
          int worst = 0;
          for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
              const QRgb a = direct.pixel(x, y), b = kept.pixel(x, y);
              worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
          EXPECT_LE(worst, scale == 1.5 ? 0 : 2);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The renderer, painted over a card-like background.

struct Backdrop : QWidget {
  explicit Backdrop(QColor color) {
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
  }
};

const QColor kNightSky(0x14, 0x1E, 0x3C);
const QColor kDaySky(0x8E, 0xC5, 0xF0);

struct RendererFixture : ::testing::Test {
  RendererFixture() : root(kNightSky) { root.resize(400, 100); }

  SunlightSliderRenderer* make(SunlightSliderRendererProperties props) {
    const SunlightSliderDecoration d = SunlightSliderDecoration::forBrightness(true);
    props.horizonLineColor = d.horizonLine;
    props.nightLineColor = d.nightLine;
    props.dayLineColor = d.dayLine;
    props.sunriseLabel = "Sunrise";
    props.highNoonLabel = "High Noon";
    props.sunsetLabel = "Sunset";
    auto* renderer = new SunlightSliderRenderer(std::move(props), &root);
    renderer->setGeometry(0, 0, 400, 100);
    return renderer;
  }
  QImage shoot() {
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    return root.grab().toImage();
  }
  static SunlightSliderRendererProperties solarDay() {
    SunlightSliderRendererProperties p;
    p.fixedTimes = {{0.3}};
    p.sunrise = dayAt(0.25);
    p.noon = dayAt(0.5);
    p.sunset = dayAt(0.75);
    return p;
  }

  Backdrop root;
};

int lightness(QRgb px) { return QColor(px).lightness(); }

// Columns of [x0, x1) holding a pixel of at least `minLight` between rows y0 and y1.
int litColumns(const QImage& image, int x0, int x1, int y0, int y1, int minLight = 120) {
  int count = 0;
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (lightness(image.pixel(x, y)) >= minLight) {
        ++count;
        break;
      }
  return count;
}

TEST_F(RendererFixture, DrawsHorizonSelectorToTheWaveBottomEventsAndNoonLabel) {
  SunlightSliderRendererProperties p = solarDay();
  p.mobileTime = 203.5 / 400;  // a pixel centre, within 0.01 of noon
  SunlightSliderRenderer* renderer = make(p);
  const QImage shot = shoot();
  test::saveScreenshot(shot, "sunlight_renderer_solar_day");
  const int background = lightness(kNightSky.rgb());

  // The horizon lies at y 50: its row is lighter than the rows beside it.
  EXPECT_GT(lightness(shot.pixel(380, 50)), background);
  EXPECT_EQ(shot.pixel(380, 46), kNightSky.rgb());
  EXPECT_EQ(shot.pixel(380, 54), kNightSky.rgb());
  // The selector line runs from the top down to the wave's bottom (76), not just the box (52).
  for (const int y : {2, 40, 60, 75}) EXPECT_GT(lightness(shot.pixel(203, y)), 120) << y;
  EXPECT_EQ(shot.pixel(203, 80), kNightSky.rgb());
  EXPECT_EQ(renderer->eventLabel(), "High Noon");
  EXPECT_GT(litColumns(shot, 8, 80, 52, 70), 20);  // the label's ink at (8, middle + 2)

  // Without a picked time the sun's own time decides: 0.3 is near no event.
  renderer->setMobileTime(std::nullopt);
  EXPECT_EQ(renderer->eventLabel(), "");
  const QImage unlabelled = root.grab().toImage();
  EXPECT_EQ(litColumns(unlabelled, 8, 80, 52, 70), 0);
  // Event dots at sunrise, noon and sunset glow yellow.
  for (const QPoint at : {QPoint(100, 50), QPoint(200, 24), QPoint(300, 50)}) {
    const QColor px = unlabelled.pixelColor(at);
    EXPECT_GT(px.red(), px.blue() + 20) << at.x();
  }
  renderer->setFixedTimes({{0.255}});
  EXPECT_EQ(renderer->eventLabel(), "Sunrise");
}

// Text laid over the slider's top (a card's header) keeps clear of the line, even where the
// ball sits higher than the text's bottom: the line starts below it, the ball stays on the wave.
TEST_F(RendererFixture, TheSelectorLineNeverRunsAboveItsTop) {
  SunlightSliderRendererProperties p = solarDay();
  p.mobileTime = 200.5 / 400;  // the ball at the peak, y 24
  p.selectorLineTop = 40;
  make(p);
  const QImage shot = shoot();
  for (const int y : {32, 36}) EXPECT_LT(lightness(shot.pixel(200, y)), 120) << y;
  for (const int y : {42, 60, 75}) EXPECT_GT(lightness(shot.pixel(200, y)), 120) << y;
  EXPECT_GT(lightness(shot.pixel(200, 24)), 120) << "the ball";
}

TEST_F(RendererFixture, AverageAndMedianMarkers) {
  SunlightSliderRendererProperties p;
  p.fixedTimes = {{0.45}, {0.55}};
  p.average = 0.5;
  p.median = 0.5;
  SunlightSliderRenderer* renderer = make(p);
  const QImage same = shoot();
  const int together = litColumns(same, 180, 220, 54, 66);
  renderer->setMedian(0.6);
  const QImage apart = root.grab().toImage();
  test::saveScreenshot(apart, "sunlight_renderer_markers");
  // "A/M" is wider than "A" alone; "M" appears under the median.
  const int averageOnly = litColumns(apart, 180, 220, 54, 66);
  EXPECT_GT(together, averageOnly + 3);
  EXPECT_GT(averageOnly, 2);
  EXPECT_GT(litColumns(apart, 230, 250, 54, 66), 2);
  EXPECT_EQ(litColumns(same, 230, 250, 54, 66), 0);
}

TEST_F(RendererFixture, EqualPropertiesRepaintNothing) {
  SunlightSliderRenderer* renderer = make(solarDay());
  shoot();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  renderer->installEventFilter(&counter);
  const auto settle = [&] {
    counter.paints = 0;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return counter.paints;
  };
  renderer->setProperties(renderer->properties());
  EXPECT_EQ(settle(), 0);
  SunlightSliderRendererProperties changed = renderer->properties();
  changed.selectorColor = Qt::red;
  renderer->setProperties(changed);
  EXPECT_EQ(settle(), 1);
  const std::vector<BezierSegment> before = renderer->geometry().segments();
  renderer->setSunrise(dayAt(0.2));
  EXPECT_NE(renderer->geometry().segments(), before);
}

TEST_F(RendererFixture, KeptWaveFollowsColourWidthAndSize) {
  SunlightSliderRendererProperties p = solarDay();
  SunlightSliderRenderer* renderer = make(p);
  shoot();
  // Below the horizon at 0.1 of the day the wave is night line only.
  const QPoint night = renderer->geometry().getCurveFor(400, 0.1).toPoint();
  renderer->setNightLineColor(Qt::red);
  QColor px = root.grab().toImage().pixelColor(night);
  EXPECT_GT(px.red(), 200);
  renderer->setCurveStrokeWidth(12);
  EXPECT_GT(root.grab().toImage().pixelColor(night + QPoint(0, 5)).red(), 200);
  root.resize(200, 100);
  renderer->setGeometry(0, 0, 200, 100);
  const QPoint narrower = renderer->geometry().getCurveFor(200, 0.1).toPoint();
  ASSERT_NE(narrower, night);
  px = root.grab().toImage().pixelColor(narrower);
  EXPECT_GT(px.red(), 200);
}

TEST_F(RendererFixture, WithoutHorizonSunsGlowEverywhereAndNoNightLine) {
  SunlightSliderRendererProperties p = solarDay();
  p.fixedTimes = {{0.1}};  // below the horizon
  SunlightSliderRenderer* renderer = make(p);
  const QImage withHorizon = shoot();
  const QPointF sun = renderer->geometry().points()[0].value;
  ASSERT_GT(sun.y(), 50);
  const QColor dark = withHorizon.pixelColor(sun.toPoint());
  EXPECT_LT(dark.lightness(), 60);  // the dark sun below the horizon
  renderer->setShowHorizonLine(false);
  const QImage bright = root.grab().toImage();
  EXPECT_GT(bright.pixelColor(sun.toPoint()).lightness(), 200);
  EXPECT_EQ(bright.pixel(380, 50), kNightSky.rgb());
}

TEST_F(RendererFixture, ChildSunsMoveWithTheirPointsAndLoweredOnesGetAStem) {
  SunlightSliderRendererProperties p;
  p.fixedTimes = {{0.5}, {0.501}};
  SunlightSliderRenderer* renderer = make(p);
  auto* a = new QWidget;
  auto* b = new QWidget;
  renderer->setSunWidgets({a, b});
  EXPECT_EQ(renderer->getChildrenAsList(), (std::vector<QWidget*>{a, b}));
  EXPECT_EQ(a->size(), QSize(12, 12));
  EXPECT_EQ(a->pos(), QPoint(194, 18));  // centred on (200, 24)
  EXPECT_EQ(b->pos(), QPoint(194, 30));  // lowered by 2 × radius
  const QImage shot = shoot();
  EXPECT_GT(lightness(shot.pixel(200, 27)), 120);  // the stem between true and shown place
  renderer->setFixedTimes({{0.25}, {0.75}});
  EXPECT_EQ(a->pos(), (renderer->geometry().points()[0].value - QPointF(6, 6)).toPoint());
  EXPECT_EQ(b->pos(), (renderer->geometry().points()[1].value - QPointF(6, 6)).toPoint());
}

// ---------------------------------------------------------------------------------------------
// The control.

struct FakeEngine : SoundEngine {
  struct Source : SoundSource {
    explicit Source(std::vector<double>* plays) : plays(plays) {}
    void play(double volume) override { plays->push_back(volume); }
    std::vector<double>* plays;
  };
  QCoro::Task<void> start() override {
    if (noOutput) throw NoAudioOutputError();
    co_return;
  }
  QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray) override {
    co_return std::make_unique<Source>(&plays);
  }
  bool noOutput = false;
  std::vector<double> plays;
};

struct Call {
  std::string kind;
  std::optional<double> value;
  friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& c, std::ostream* os) {
  *os << c.kind << "(" << (c.value ? std::to_string(*c.value) : "none") << ")";
}

constexpr int kWidth = 384;

struct SliderFixture : ::testing::Test {
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  SliderFixture()
      : root(kNightSky),
        store(dir.path()),
        box(*test::runTask(store.openBox(SettingsBox::kBoxName))),
        settings(box) {
    previousHaptics = setHapticBackend([this](const char* p) { calls.push_back({p, {}}); });
    test::runTask(sfx.init());
    new LocalizationScope(&root, AppLocale(u"en"));
    root.resize(kWidth, 100);
  }
  ~SliderFixture() override { setHapticBackend(previousHaptics); }

  SunlightSliderParams recording(SunlightSliderParams p = {}) {
    p.onChanged = [this](double v) { calls.push_back({"changed", v}); };
    p.onChangeStart = [this](double v) { calls.push_back({"start", v}); };
    p.onChangeEnd = [this](std::optional<double> v) { calls.push_back({"end", v}); };
    return p;
  }
  SunlightSlider* make(SunlightSliderParams p) {
    auto* slider = new SunlightSlider(std::move(p), box, &root, &sfx);
    slider->setGeometry(0, 0, kWidth, 100);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    return slider;
  }
  void mouse(SunlightSlider* s, QEvent::Type type, double x, Qt::MouseButtons held) {
    const QPointF at(x, 40);
    QMouseEvent event(type, at, s->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(s, &event);
  }
  void press(SunlightSlider* s, double x) { mouse(s, QEvent::MouseButtonPress, x, Qt::LeftButton); }
  void moveTo(SunlightSlider* s, double x) { mouse(s, QEvent::MouseMove, x, Qt::LeftButton); }
  void release(SunlightSlider* s, double x) { mouse(s, QEvent::MouseButtonRelease, x, {}); }
  void drag(SunlightSlider* s, double from, std::initializer_list<double> to) {
    press(s, from);
    for (double x : to) moveTo(s, x);
    release(s, to.size() ? *(to.end() - 1) : from);
  }
  void key(SunlightSlider* s, int k) {
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(s, &event);
  }
  int ticks() const { return int(engine->plays.size()); }

  Backdrop root;
  QTemporaryDir dir{test::tempRoot() + "/slider-XXXXXX"};
  BoxStore store;
  Box& box;
  SettingsBox settings;
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::int64_t now = 0;
  // Each tick far enough after the last that the player's 26 ms gap never drops one.
  SfxService sfx{engine, [this] { return now += 100'000; }};
  HapticBackend previousHaptics;
  std::vector<Call> calls;
};

const Call haptic{"alignment", {}};

TEST_F(SliderFixture, DragReportsStartThenStepsWithOneTickAndHapticPerStep) {
  const struct {
    double dx;
    std::vector<Call> expected;
    int ticks;
  } cases[] = {
      {1, {{"changed", 0.5}, {"start", 0.5}, {"changed", 0.5}, {"end", 0.5}}, 0},
      {2,
       {{"changed", 0.5}, {"start", 0.5}, haptic, {"changed", 49.0 / 96}, {"end", 49.0 / 96}},
       1},
      // A half step rounds up, so 2 px to the left stays on 0.5.
      {-2, {{"changed", 0.5}, {"start", 0.5}, {"changed", 0.5}, {"end", 0.5}}, 0},
      {-3,
       {{"changed", 0.5}, {"start", 0.5}, haptic, {"changed", 47.0 / 96}, {"end", 47.0 / 96}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    calls.clear();
    engine->plays.clear();
    SunlightSlider* slider = make(recording({.fixedTime = 0.5}));
    drag(slider, 100, {100 + c.dx});
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(ticks(), c.ticks);
    EXPECT_EQ(engine->plays, std::vector<double>(c.ticks, 0.5));
    delete slider;
  }
}

TEST_F(SliderFixture, DragIsRelativeUnclampedAndEachChangeAsksForFocus) {
  auto* other = new QLineEdit(&root);
  other->move(0, 100);
  SunlightSlider* slider = make(recording({.fixedTime = 0.9}));
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  other->setFocus();
  ASSERT_TRUE(other->hasFocus());
  press(slider, 300);
  moveTo(slider, 301);
  EXPECT_TRUE(slider->hasFocus());
  moveTo(slider, 300 + kWidth / 4.0);  // a quarter of the width is a quarter of the day
  const double later = roundToStep(roundToStep(0.9, 96) + 0.25, 96);
  EXPECT_GT(later, 1);
  EXPECT_DOUBLE_EQ(*slider->internalValue(), later);
  release(slider, 300 + kWidth / 4.0);
  // The next drag starts from the held value, wherever the pointer goes down.
  calls.clear();
  drag(slider, 10, {10 - kWidth * 1.5});
  EXPECT_EQ(calls.front(), (Call{"changed", later}));
  EXPECT_DOUBLE_EQ(*slider->internalValue(), roundToStep(later - 1.5, 96));
  EXPECT_LT(*slider->internalValue(), 0);
}

TEST_F(SliderFixture, KeysClickAndDoubleClickInTheirCallbackOrder) {
  SunlightSlider* slider = make(recording({.fixedTime = 0.5}));
  press(slider, 50);
  release(slider, 50);  // a click alone
  EXPECT_EQ(calls, std::vector<Call>{});

  drag(slider, 50, {52});
  calls.clear();
  key(slider, Qt::Key_Right);
  key(slider, Qt::Key_Down);
  const double picked = 49.0 / 96;
  EXPECT_EQ(calls, (std::vector<Call>{{"start", picked},
                                      {"changed", picked + 1.0 / 96},
                                      {"end", picked + 1.0 / 96},
                                      {"start", picked + 1.0 / 96},
                                      {"changed", picked},
                                      {"end", picked}}));
  calls.clear();
  engine->plays.clear();
  // A double click: press, release, double-click press, a move, release.
  press(slider, 80);
  release(slider, 80);
  mouse(slider, QEvent::MouseButtonDblClick, 80, Qt::LeftButton);
  moveTo(slider, 120);
  release(slider, 120);
  EXPECT_EQ(calls, (std::vector<Call>{{"generic", {}}, {"end", std::nullopt}}));
  EXPECT_EQ(ticks(), 0);
  EXPECT_FALSE(slider->internalValue());
}

// Keys work from the moment the slider shows: nothing picked, they step from the shown time
// rounded to a step, so the picked time lies on the grid a drag picks from.
TEST_F(SliderFixture, KeysStepFromTheShownTimeWhenNothingIsPicked) {
  SunlightSlider* slider = make(recording({.fixedTime = 0.3}));
  const double shown = 29.0 / 96;  // 0.3 is 28.8 steps
  key(slider, Qt::Key_Right);
  EXPECT_EQ(calls,
            (std::vector<Call>{
                {"start", shown}, {"changed", shown + 1.0 / 96}, {"end", shown + 1.0 / 96}}));
  EXPECT_DOUBLE_EQ(*slider->internalValue(), shown + 1.0 / 96);
  // After a reset, again from the shown time.
  mouse(slider, QEvent::MouseButtonDblClick, 80, Qt::LeftButton);
  release(slider, 80);
  calls.clear();
  key(slider, Qt::Key_Down);
  EXPECT_EQ(calls,
            (std::vector<Call>{
                {"start", shown}, {"changed", shown - 1.0 / 96}, {"end", shown - 1.0 / 96}}));
}

TEST_F(SliderFixture, RightToLeftSwapsTheHorizontalArrows) {
  const struct {
    Qt::LayoutDirection direction;
    int key;
    double step;
  } cases[] = {{Qt::LeftToRight, Qt::Key_Right, 1},  {Qt::LeftToRight, Qt::Key_Left, -1},
               {Qt::RightToLeft, Qt::Key_Right, -1}, {Qt::RightToLeft, Qt::Key_Left, 1},
               {Qt::RightToLeft, Qt::Key_Up, 1},     {Qt::RightToLeft, Qt::Key_Down, -1}};
  for (const auto& c : cases) {
    SunlightSlider* slider = make(recording({.fixedTime = 0.5, .value = 0.5}));
    slider->setLayoutDirection(c.direction);
    key(slider, c.key);
    EXPECT_DOUBLE_EQ(*slider->internalValue(), 0.5 + c.step / 96) << c.direction << " " << c.key;
    delete slider;
  }
}

TEST_F(SliderFixture, ReadOnlyIgnoresInputAndShowsTheArrowCursor) {
  SunlightSlider* slider = make({.fixedTime = 0.5, .value = 0.5, .onChangeEnd = [this](auto v) {
                                   calls.push_back({"end", v});
                                 }});
  EXPECT_TRUE(slider->isReadOnly());
  drag(slider, 100, {150});
  mouse(slider, QEvent::MouseButtonDblClick, 100, Qt::LeftButton);
  release(slider, 100);
  key(slider, Qt::Key_Right);
  EXPECT_EQ(calls, std::vector<Call>{});
  EXPECT_EQ(slider->internalValue(), 0.5);
  EXPECT_EQ(slider->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
  SunlightSlider* enabled = make(recording());
  EXPECT_EQ(enabled->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(enabled->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(enabled)->role(), QAccessible::Slider);
}

// Readers get a value: the time as the card shows it, and as a number the minutes into the
// day, also a day ahead and for a read-only slider.
TEST_F(SliderFixture, ReadersGetTheTimeAsTheValue) {
  struct Case {
    const char* name;
    SunlightSliderParams params;
    double minutes;
  };
  const Case cases[] = {
      {"picked", recording({.value = 570.0 / 1440, .spokenTime = "9:30 AM"}), 570},
      {"a day ahead", recording({.value = 1 + 600.0 / 1440, .spokenTime = "10:00 AM"}), 600},
      {"read-only", {.fixedTime = 0.75, .spokenTime = "6:00 PM"}, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString spoken = c.params.spokenTime;
    SunlightSlider* slider = make(c.params);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(node, nullptr);
    QAccessibleValueInterface* value = node->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(node->text(QAccessible::Value), spoken);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.minutes);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1440);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 15);  // 96 steps a day
    delete slider;
  }
}

TEST_F(SliderFixture, OwnerValueIsTakenUnlessItIsTheSameTimeOnAnotherDay) {
  SunlightSlider* slider = make(recording({.fixedTime = 0.5}));
  const auto pass = [&](std::optional<double> value) {
    SunlightSliderParams p = recording(slider->params());
    p.value = value;
    slider->setParams(std::move(p));
  };
  pass(1.2);
  EXPECT_EQ(slider->internalValue(), 1.2);
  pass(0.2);  // the owner folded 1.2 into one day
  EXPECT_EQ(slider->internalValue(), 1.2);
  EXPECT_EQ(slider->renderer()->properties().mobileTime, 0.2);  // the selector shows the owner's
  pass(0.7);
  EXPECT_EQ(slider->internalValue(), 0.7);
  press(slider, 10);
  moveTo(slider, 20);
  pass(0.1);  // while dragging nothing changes
  EXPECT_EQ(slider->internalValue(), roundToStep(roundToStep(0.7, 96) + 10.0 / kWidth, 96));
  release(slider, 20);
  pass(std::nullopt);
  EXPECT_FALSE(slider->internalValue());
}

TEST_F(SliderFixture, SettingsApplyAtTheNextStepAndSilenceIsQuiet) {
  SunlightSlider* slider = make(recording({.fixedTime = 0.5}));
  press(slider, 100);
  moveTo(slider, 104);
  EXPECT_DOUBLE_EQ(*slider->internalValue(), 49.0 / 96);
  EXPECT_EQ(ticks(), 1);
  test::runTask(settings.set(SettingsBox::kSliderSteps, 24));
  moveTo(slider, 120);  // 0.5 + 20/384 on the grid of 24
  EXPECT_DOUBLE_EQ(*slider->internalValue(), 13.0 / 24);
  EXPECT_EQ(ticks(), 1);  // less than a 24th from the last tick

  test::runTask(settings.set(SettingsBox::kSliderSoundVolume, 0.0));
  calls.clear();
  moveTo(slider, 136);
  EXPECT_EQ(calls, (std::vector<Call>{haptic, {"changed", 14.0 / 24}}));
  EXPECT_EQ(ticks(), 1);  // a tick at volume 0 is silent
  test::runTask(settings.set(SettingsBox::kSliderSoundVolume, 0.5));
  test::runTask(settings.set(SettingsBox::kSliderSoundEffects, false));
  test::runTask(settings.set(SettingsBox::kSliderHapticFeedback, false));
  calls.clear();
  moveTo(slider, 152);
  EXPECT_EQ(calls, (std::vector<Call>{{"changed", 15.0 / 24}}));
  EXPECT_EQ(ticks(), 1);
  release(slider, 152);

  // A tick player whose sound cannot load (no audio output) stays silent without an error.
  auto mute = std::make_shared<FakeEngine>();
  mute->noOutput = true;
  SfxService unloaded{mute, [] { return 0; }};
  test::runTask(settings.set(SettingsBox::kSliderSoundEffects, true));
  auto* quiet = new SunlightSlider(recording({.fixedTime = 0.5}), box, &root, &unloaded);
  quiet->setGeometry(0, 0, kWidth, 100);
  drag(quiet, 100, {120});
  EXPECT_EQ(ticks(), 1);
  EXPECT_TRUE(mute->plays.empty());
}

TEST_F(SliderFixture, SnapsToTheRealSunriseOfAPlace) {
  auto paris = std::make_shared<GeoNameModel>(2988507, "Paris", "France", "FR", "Europe/Paris",
                                              48.8534, 2.3488);
  ASSERT_TRUE(paris->hasSolarEvents());
  const double sunrise = SunlightSliderGeometry::fractionOfDay(
      std::chrono::duration_cast<milliseconds>(*paris->sunrise()));
  SunlightSlider* slider = make(recording({.fixedTime = sunrise - 3.0 / 96, .location = paris}));
  EXPECT_EQ(slider->renderer()->properties().sunrise,
            std::chrono::duration_cast<milliseconds>(*paris->sunrise()));
  press(slider, 100);
  for (int step = 1; step <= 6; ++step) moveTo(slider, 100 + 4 * step);
  release(slider, 124);
  std::vector<double> reported;
  for (const Call& c : calls)
    if (c.kind == "changed") reported.push_back(*c.value);
  int snapped = 0;
  for (double v : reported) {
    if (v == sunrise)
      ++snapped;
    else
      EXPECT_GE(std::abs(v - sunrise), 0.01) << v;
  }
  EXPECT_GE(snapped, 2);
  // Repeated snapped values tick once: one tick per change of the reported value.
  int changes = 0;
  for (std::size_t i = 1; i < reported.size(); ++i) changes += reported[i] != reported[i - 1];
  EXPECT_EQ(ticks(), changes);

  calls.clear();
  slider->setParams(
      recording({.fixedTime = sunrise - 3.0 / 96, .location = paris, .showSolarEvents = false}));
  drag(slider, 100, {112});
  EXPECT_NE(calls.back().value, sunrise);
}

// ---------------------------------------------------------------------------------------------
// Screenshots.

TEST_F(SliderFixture, ScreenshotsOfOneSunInBothThemesAndAGroupWithAvatars) {
  auto paris = std::make_shared<GeoNameModel>(2988507, "Paris", "France", "FR", "Europe/Paris",
                                              48.8534, 2.3488);
  for (const bool dark : {true, false}) {
    ThemeProvider theme(dark ? getDarkTheme(0) : getLightTheme(0));
    Backdrop card(dark ? kNightSky : kDaySky);
    AncestorLookup::provide(&card, &theme);
    new LocalizationScope(&card, AppLocale(u"en"));
    card.resize(kWidth, 100);
    auto* slider = new SunlightSlider(
        recording({.fixedTime = 0.42, .value = 0.54, .location = paris}), box, &card, &sfx);
    slider->setGeometry(0, 0, kWidth, 100);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const QImage shot = card.grab().toImage();
    test::saveScreenshot(shot, dark ? "sunlight_slider_dark" : "sunlight_slider_light");
    if (dark)
      test::saveScreenshot(shot.copy(120, 5, 120, 75).scaled(480, 300), "sunlight_slider_zoom");
    const SunlightSliderDecoration expected = SunlightSliderDecoration::forBrightness(dark);
    EXPECT_EQ(slider->renderer()->properties().nightLineColor, expected.nightLine);
    EXPECT_EQ(slider->renderer()->properties().highNoonLabel, "High Noon");
    // The sun of 0.42 glows on the day side.
    const QPointF sun = slider->renderer()->geometry().points()[0].value;
    EXPECT_GT(shot.pixelColor(sun.toPoint()).lightness(), 200);
  }

  test::FakeImageNetwork network;
  ImageCache cache(network.loader());
  Backdrop card(kNightSky);
  AncestorLookup::provide(&card, &cache);
  new LocalizationScope(&card, AppLocale(u"en"));
  card.resize(kWidth, 110);
  const char* colours[] = {"peacock", "basil", "tangerine", "grape", "flamingo"};
  // Two members close together after noon; the median member sits high on the wave, so its
  // marker on the horizon stays clear of the suns.
  const double times[] = {0.2, 0.3, 0.45, 0.55, 0.56};
  std::vector<SunTime> points;
  std::vector<QWidget*> avatars;
  for (int i = 0; i < 5; ++i) {
    points.push_back({times[i], QString("member %1").arg(i)});
    avatars.push_back(
        new EntityAvatar(Entity(QString("e%1").arg(i).toStdString(), "u1", {{"u1", Role::admin}},
                                std::make_shared<TimezoneModel>("Europe/Paris"),
                                {.name = "Ann", .colorKey = colours[i], .iconKey = "work"}),
                         12));
  }
  auto* group = new SunlightSlider({.fixedTimes = points,
                                    .sunWidgets = avatars,
                                    .average = 0.412,
                                    .median = 0.45,
                                    .sunSize = 12},
                                   box, &card, &sfx);
  group->setGeometry(0, 0, kWidth, 110);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  network.answerAll();
  const QImage shot = card.grab().toImage();
  test::saveScreenshot(shot, "sunlight_slider_group");
  test::saveScreenshot(shot.copy(130, 5, 110, 80).scaled(440, 320), "sunlight_slider_group_zoom");
  EXPECT_EQ(group->renderer()->getChildrenAsList().size(), 5u);
  // 0.56 overlaps 0.55 and is shown lowered by 2 × 12, centred on its shown place.
  const SunPosition& lowered = group->renderer()->geometry().points()[4];
  EXPECT_EQ(lowered.displayOffset, QPointF(0, 24));
  EXPECT_EQ(avatars[4]->pos(), (lowered.value + lowered.displayOffset - QPointF(12, 12)).toPoint());
}

}  // namespace
}  // namespace meridale
