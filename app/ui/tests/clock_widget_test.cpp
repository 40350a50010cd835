/*
 * Runs the clock widget on a virtual wall clock and a hand-driven animation clock, so that ticks,
 * midnight and the highlight's fade happen exactly when a test moves time. Settings are written to
 * a real box in a temporary folder and reach live clocks on the next event-loop turn. The tests
 * read back the text parts, the laid-out spans, the scheduled wall clock modes and the count of
 * timer wakes, and some grab the window and check its pixels. The final test leaves the widget
 * aside and checks how shadowed lines treat the shared pixmap cache.
 */
#include "app/ui/clock/clock_widget.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/shadowed_line.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/tests/virtual_time.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/fixed_offset_zone.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

using test::VirtualTime;

constexpr qint64 kSecondMs = 1'000;
constexpr qint64 kMinuteMs = 60'000;

// Reads one instant in a zone with a constant offset: the instant stays the same and the local
// time moves, so 09:30 UTC at offset 5 reads 14:30.
ZonedTime atOffset(qint64 instantMs, int offsetHours) {
  return FixedOffsetZone("Fixed", ZonePeriod{std::chrono::hours(offsetHours), false, "FX"})
      .at(instantMs);
}

// The parse result is dereferenced unchecked, so the tag must be one that AppLocale can parse.
AppLocale locale(const char* tag) { return *AppLocale::parse(QString::fromLatin1(tag)); }

// True as soon as one digit from U+0660 to U+0669 appears. Callers pair it with hasLatinDigits to
// rule out a mix of both kinds.
bool hasArabicIndicDigits(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c >= u'\u0660' && c <= u'\u0669'; });
}
bool hasLatinDigits(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A window with a language, the manual animation clock and the device zone at UTC, on a virtual
// wall clock that starts at 14:05:09 on 15 December 2026.
class ClockWidgetTest : public ::testing::Test {
 protected:
  ClockWidgetTest()
      : store(dir.path()),
        box(*test::runTask(store.openBox(SettingsBox::kBoxName))),
        settings(box) {}

  void SetUp() override { startAt(test::utcMs(2026, 12, 15, 14, 5, 9)); }

  // Tests that need another moment call this before they make their window, so that the clock's
  // first look already reads the new time.
  void startAt(qint64 ms) {
    time = std::make_unique<VirtualTime>(ms);
    WallClock::setEnvironment(time->environment());
  }

  // Sets up what a clock looks for in its ancestors, so it must run before addClock. The caller
  // owns the root, and its layout and clocks die with it. The root holds a plain pointer to the
  // fixture's animation clock and must therefore go before the fixture does, as a local in the
  // test body will.
  std::unique_ptr<QWidget> window(const char* tag = "en") {
    auto root = std::make_unique<QWidget>();
    new LocalizationScope(root.get(), locale(tag));
    AncestorLookup::provide(root.get(), &animation);
    new QVBoxLayout(root.get());
    return root;
  }

  // The root owns the clock; the returned pointer is good until the root or the clock is deleted.
  // The root must already have a layout.
  ClockWidget* addClock(QWidget& root, ClockParams params = {}) {
    auto* clock = new ClockWidget(box, std::move(params), &root);
    root.layout()->addWidget(clock);
    return clock;
  }

  // For changes that a live clock must have taken up before the next check. Settings written
  // before the clock is made can go straight through settings.set.
  void set(const BoxSetting<bool>& setting, bool value) {
    test::runTask(settings.set(setting, value));
    QCoreApplication::processEvents();  // the listener refreshes once per event-loop turn
  }

  // The order of these members matters: the store opens in dir, box refers to what the store
  // opened, and settings works on box. They are built from the top down and destroyed in reverse.
  QTemporaryDir dir{test::tempRoot() + "/clock-XXXXXX"};
  BoxStore store;
  Box& box;
  SettingsBox settings;
  ManualAnimationClock animation;
  std::unique_ptr<VirtualTime> time;
};

// The fixture's 14:05:09 gives the expected texts. Seconds bring their own colon and the day
// period its own leading space, so the three parts join to "2:05:09 PM".
TEST_F(ClockWidgetTest, TimeTextBySettingsAndLocale) {
  struct Case {
    const char* name;
    const char* locale;
    bool use24Hour, showSeconds, nativeDigits;
    ClockTimeText expected;  // empty main: checked by digits below
  } cases[] = {
      {"12-hour", "en", false, false, true, {"2:05", "", " PM"}},
      {"12-hour with seconds", "en", false, true, true, {"2:05", ":09", " PM"}},
      {"24-hour", "en", true, false, true, {"14:05", "", ""}},
      {"24-hour with seconds", "en", true, true, true, {"14:05", ":09", ""}},
      {"Arabic, native digits", "ar", false, true, true, {}},
      {"Arabic, Latin digits", "ar", false, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::runTask(settings.set(SettingsBox::kUse24HourFormat, c.use24Hour));
    test::runTask(settings.set(SettingsBox::kShowSeconds, c.showSeconds));
    test::runTask(settings.set(SettingsBox::kUseNativeDigits, c.nativeDigits));
    auto root = window(c.locale);
    ClockParams params;
    params.timeStyle.size = 32;
    params.suffixFontSize = 14;
    const ClockWidget* clock = addClock(*root, std::move(params));
    const ClockTimeText& text = clock->timeText();
    if (!c.expected.main.isEmpty()) {
      EXPECT_EQ(text, c.expected);
    } else {
      const QString all = text.main + text.seconds + text.dayPeriod;
      // Both checks are needed: one kind of digit has to appear and the other has to be absent, so
      // a text with native hours but Latin seconds fails.
      EXPECT_EQ(hasArabicIndicDigits(all), c.nativeDigits) << all.toStdString();
      EXPECT_EQ(hasLatinDigits(all), !c.nativeDigits) << all.toStdString();
      EXPECT_FALSE(text.dayPeriod.trimmed().isEmpty());
    }
    // The main span in the time font, every other span in the suffix size.
    const ShadowedLine& line = clock->timeLine();
    // Each non-empty part adds one span to the main one: "14:05" alone has 1, "2:05" with ":09"
    // and " PM" has 3.
    ASSERT_EQ(line.spanCount(), 1 + !text.seconds.isEmpty() + !text.dayPeriod.isEmpty());
    EXPECT_EQ(line.spanFont(0).pixelSize(), 32);
    for (int i = 1; i < line.spanCount(); ++i) EXPECT_EQ(line.spanFont(i).pixelSize(), 14);
  }
}

TEST_F(ClockWidgetTest, RightToLeftLocaleStillLaysTheSpansOutLeftToRight) {
  test::runTask(settings.set(SettingsBox::kShowSeconds, true));
  for (const char* tag : {"ar", "he"}) {
    SCOPED_TRACE(tag);
    auto root = window(tag);
    // Without a right-to-left window the span checks below would pass without proving anything.
    ASSERT_EQ(root->layoutDirection(), Qt::RightToLeft);
    const ClockWidget* clock = addClock(*root);
    const ShadowedLine& line = clock->timeLine();
    ASSERT_EQ(line.spanCount(), 3);
    EXPECT_EQ(line.spanLeft(0), 0);
    // Each span starts where the one before it ends: widths of 40 and 20 put the lefts at 0, 40
    // and 60. A mirrored layout would break this chain.
    for (int i = 1; i < 3; ++i)
      EXPECT_DOUBLE_EQ(line.spanLeft(i), line.spanLeft(i - 1) + line.spanWidth(i - 1));
    // Painted too: the main span's ink lies left of the day period's.
    QImage image(clock->sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      line.paint(p, QPointF(0, 0), Qt::black);
    }
    // Counts dark pixels in the columns from "from" up to but not including "to", cut off at the
    // image's edge. Black ink on the white fill makes a grey value below 100 mean text.
    const auto inkIn = [&](double from, double to) {
      int ink = 0;
      for (int x = int(from); x < int(to) && x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) ink += qGray(image.pixel(x, y)) < 100;
      return ink;
    };
    EXPECT_GT(inkIn(0, line.spanWidth(0)), 0);
    EXPECT_GT(inkIn(line.spanLeft(2), line.spanLeft(2) + line.spanWidth(2)), 0);
  }
}

TEST_F(ClockWidgetTest, ShowSecondsMovesALiveClockToSecondTicksAtOnce) {
  auto root = window();
  ClockWidget* clock = addClock(*root);
  root->show();
  EXPECT_TRUE(WallClock::of(WallClockMode::minute).isScheduled());

  time->advanceBy(50 * kSecondMs);  // to 14:05:59: no boundary yet
  EXPECT_EQ(time->counts().timerWakes, 0);
  EXPECT_EQ(clock->timeText().main, "2:05");

  set(SettingsBox::kShowSeconds, true);
  // The clock has to leave the minute clock as it joins the second clock; if it stayed on both,
  // the minute clock would still be scheduled here.
  EXPECT_FALSE(WallClock::of(WallClockMode::minute).isScheduled());
  EXPECT_EQ(clock->timeText().seconds, ":59");
  time->resetCounts();
  time->advanceBy(3 * kSecondMs);
  // Starting at 14:05:59, three seconds cross 14:06:00, 14:06:01 and 14:06:02, one wake for each.
  // The last one also turns the minute.
  EXPECT_EQ(time->counts().timerWakes, 3);
  EXPECT_EQ(clock->timeText(), (ClockTimeText{"2:06", ":02", " PM"}));

  set(SettingsBox::kShowSeconds, false);
  EXPECT_FALSE(WallClock::of(WallClockMode::second).isScheduled());
  EXPECT_TRUE(WallClock::of(WallClockMode::minute).isScheduled());
  EXPECT_EQ(clock->timeText(), (ClockTimeText{"2:06", "", " PM"}));
}

TEST_F(ClockWidgetTest, FixedClockNeverTicksAndTransformsShowTheirMoment) {
  // Well away from the virtual 14:05, so a clock that wrongly showed the current time would fail
  // on its text.
  const qint64 fixedMs = test::utcMs(2026, 12, 15, 9, 30);
  struct Case {
    const char* name;
    std::function<std::optional<ZonedTime>(const ZonedTime&)> transform;
    QString expected;
  } cases[] = {
      {"no transform", {}, "9:30"},
      {"transform returns none", [](const ZonedTime&) { return std::nullopt; }, "9:30"},
      {"into UTC+5:00", [](const ZonedTime& t) { return atOffset(t.instantMs, 5); }, "2:30"},
  };
  set(SettingsBox::kShowSeconds, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = window();
    ClockParams params;
    params.time = atOffset(fixedMs, 0);
    params.timeTransform = c.transform;
    ClockWidget* clock = addClock(*root, std::move(params));
    root->show();
    time->resetCounts();
    // Two minutes cross 120 second boundaries and two minute boundaries. With seconds switched on,
    // a clock that followed either one would wake.
    time->advanceBy(2 * kMinuteMs);
    EXPECT_EQ(time->counts().timerWakes, 0);
    EXPECT_EQ(clock->timeText().main, c.expected);
    EXPECT_EQ(clock->timeText().seconds, ":00");
  }
}

TEST_F(ClockWidgetTest, ARebuildWithTheSameTextsAsksForNoNewLayout) {
  // A card rebuilds its clock at every step of a scrub: only a new text may relay it out.
  struct LayoutRequests : QObject {
    int count = 0;
    // Counts by adding the comparison's true or false, and returns false so that the root still
    // handles the event.
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::LayoutRequest;
      return false;
    }
  };
  auto root = window();
  ClockParams params;
  params.time = atOffset(test::utcMs(2026, 12, 15, 9, 30), 0);
  params.showDate = true;
  ClockWidget* clock = addClock(*root, params);
  root->show();
  // Lets the layout requests caused by showing the window run out before the filter goes in;
  // otherwise they would be counted against the rebuild. The filter sits on the root because a
  // child that changes its size hint posts the request to its parent.
  QCoreApplication::processEvents();
  LayoutRequests requests;
  root->installEventFilter(&requests);
  clock->setParams(params);
  QCoreApplication::processEvents();
  EXPECT_EQ(requests.count, 0);
  // The counter-check: a changed text must reach the filter, which shows that the zero above is
  // not due to a filter that sees nothing.
  params.time = atOffset(test::utcMs(2026, 12, 15, 9, 45), 0);
  clock->setParams(params);
  QCoreApplication::processEvents();
  EXPECT_EQ(clock->timeText().main, "9:45");
  EXPECT_GE(requests.count, 1);
}

// Each case sets the device's date against the shown one. At 00:30 on the 15th, offset -1 shows
// 23:30 on the 14th and differs, while offset 5 shows 05:30 on the 15th and does not. 14 November
// against 14 December catches a comparison of the day number alone.
TEST_F(ClockWidgetTest, DayChangeHighlightComparesWholeLocalDates) {
  struct Case {
    const char* name;
    qint64 localNowMs;  // the device zone is UTC
    qint64 shownMs;
    int shownOffsetHours;
    bool live;  // else the shown moment is fixed
    bool highlighted;
  } cases[] = {
      {"23:30 on the 14th elsewhere, the 15th here", test::utcMs(2026, 12, 15, 0, 30),
       test::utcMs(2026, 12, 15, 0, 30), -1, true, true},
      {"the 14th of another month", test::utcMs(2026, 12, 14, 12, 0),
       test::utcMs(2026, 11, 14, 12, 0), 0, false, true},
      {"the same date", test::utcMs(2026, 12, 14, 12, 0), test::utcMs(2026, 12, 14, 20, 0), 0,
       false, false},
      {"the same date elsewhere", test::utcMs(2026, 12, 15, 0, 30),
       test::utcMs(2026, 12, 15, 0, 30), 5, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAt(c.localNowMs);
    auto root = window();
    ClockParams params;
    params.showDate = true;
    params.highlightDayChange = true;
    const int offset = c.shownOffsetHours;
    if (c.live)
      params.timeTransform = [offset](const ZonedTime& t) { return atOffset(t.instantMs, offset); };
    else
      params.time = atOffset(c.shownMs, offset);
    const ClockWidget* clock = addClock(*root, std::move(params));
    EXPECT_EQ(clock->dayDiffers(), c.highlighted);
    // A clock made with the dates already apart starts at the end state; the fade is for a change
    // that happens while it is shown.
    EXPECT_EQ(clock->highlightProgress(), c.highlighted ? 1.0 : 0.0) << "first look: no animation";
  }
}

TEST_F(ClockWidgetTest, FixedClockMadeBeforeMidnightFlipsAtLocalMidnight) {
  startAt(test::utcMs(2026, 12, 14, 23, 59));
  auto root = window();
  ClockParams params;
  params.time = atOffset(test::utcMs(2026, 12, 14, 23, 59), 0);
  params.showDate = true;
  params.highlightDayChange = true;
  const ClockWidget* clock = addClock(*root, std::move(params));
  root->show();
  const QSize plainSize = clock->sizeHint();
  EXPECT_FALSE(clock->dayDiffers());
  // The shown moment is fixed, but the local date it is compared with still moves, so the clock
  // follows the hour clock to notice midnight.
  EXPECT_TRUE(WallClock::of(WallClockMode::hour).isScheduled());

  // The device goes from 23:59 on the 14th to 00:00 on the 15th while the clock still shows the
  // 14th, so the dates part here.
  time->advanceBy(kMinuteMs);
  EXPECT_TRUE(clock->dayDiffers());
  EXPECT_EQ(clock->highlightProgress(), 0.0);
  // The fade takes 350 ms on the manual clock, so 175 is its midpoint. The expected value is the
  // curve's output at 0.5, not 0.5 itself, because progress is eased.
  animation.advance(175);
  const double half = Curves::easeOutQuart().valueForProgress(0.5);
  EXPECT_NEAR(clock->highlightProgress(), half, 1e-6);
  animation.advance(175);
  EXPECT_EQ(clock->highlightProgress(), 1.0);
  // The pill's room: 4 pixels at either side and 2 above.
  EXPECT_EQ(clock->sizeHint().height(), plainSize.height() + 2);

  root->hide();
  EXPECT_FALSE(WallClock::of(WallClockMode::hour).isScheduled());
}

TEST_F(ClockWidgetTest, SettingsChangesRebuildEveryVisibleClockAndHiddenOnesFollowNoClock) {
  auto root = window();
  std::vector<ClockWidget*> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(addClock(*root));
  auto* page = new QWidget(root.get());  // a covered route
  page->setLayout(new QVBoxLayout);
  // This clock lives in the page's own layout, so hiding the page hides it while the three others
  // stay visible.
  ClockWidget* hidden = addClock(*page);
  root->layout()->addWidget(page);
  root->show();
  page->hide();

  set(SettingsBox::kUse24HourFormat, true);
  for (const ClockWidget* clock : shown) EXPECT_EQ(clock->timeText().main, "14:05");

  for (ClockWidget* clock : shown) delete clock;
  // With the visible clocks gone the hidden one is all that is left, and it must not keep the
  // minute clock running.
  EXPECT_FALSE(WallClock::of(WallClockMode::minute).isScheduled());
  time->advanceBy(5 * kMinuteMs);
  EXPECT_EQ(hidden->timeText().main, "14:05") << "hidden: kept its time";
  page->show();
  // Being shown again makes the clock read the time at once: 14:05:09 plus five minutes gives
  // 14:10, with no tick in between.
  EXPECT_EQ(hidden->timeText().main, "14:10");
}

TEST_F(ClockWidgetTest, Screenshots) {
  startAt(test::utcMs(2026, 12, 15, 14, 5, 9));
  for (const bool dark : {true, false}) {
    const AppTheme theme = dark ? getDarkTheme(0) : getLightTheme(0);
    auto root = window();
    AncestorLookup::provide(root.get(), new ThemeProvider(theme, root.get()));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, theme.pageBackground);
    root->setPalette(palette);
    root->layout()->setContentsMargins(16, 16, 16, 16);
    root->layout()->setSpacing(16);
    const auto clockOn = [&](qint64 shownMs, ClockAlignment alignment) {
      ClockParams params;
      params.alignment = alignment;
      params.time = atOffset(shownMs, 0);
      params.timeStyle = {40, 500, 0, 1.0, QColor()};
      params.suffixFontSize = 20;
      params.showDate = true;
      params.highlightDayChange = true;
      return addClock(*root, std::move(params));
    };
    clockOn(test::utcMs(2026, 12, 15, 14, 5), ClockAlignment::start);
    // The wall clock stands on the 15th, so this second row shows the next day and is highlighted,
    // while the first row is plain. The pixel checks below rely on this order.
    clockOn(test::utcMs(2026, 12, 16, 3, 5), ClockAlignment::start);
    root->resize(240, root->sizeHint().height());
    root->show();
    test::saveScreenshot(root->grab().toImage(), dark ? "clock_dark" : "clock_light");

    // Just above the date text: the pill's fill on the highlighted clock, the page on the other.
    const QImage shot = root->grab().toImage();
    // Rows count layout items in the order they were added. The sample lies one pixel below the
    // time line's height and 20 in from the clock's left edge, where the pill has its fill but the
    // date has no ink yet.
    const auto pixelAboveDate = [&](int row) {
      const auto* clock = static_cast<ClockWidget*>(root->layout()->itemAt(row)->widget());
      const int y = int(clock->timeLine().size().height()) + 1;
      return shot.pixelColor(clock->geometry().topLeft() + QPoint(20, y));
    };
    QColor pill = theme.colors.tertiaryContainer;
    pill.setAlphaF(0.5);
    const auto near = [](const QColor& a, const QColor& b) {
      return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
             std::abs(a.blue() - b.blue()) <= 6;
    };
    // The pill at half opacity over the page comes out as the average of both colours: a channel
    // of 240 under one of 200 gives 220. The near check allows 6 steps of difference per channel.
    const QColor blended = QColor::fromRgbF((theme.pageBackground.redF() + pill.redF()) / 2,
                                            (theme.pageBackground.greenF() + pill.greenF()) / 2,
                                            (theme.pageBackground.blueF() + pill.blueF()) / 2);
    EXPECT_TRUE(near(pixelAboveDate(0), theme.pageBackground))
        << pixelAboveDate(0).name().toStdString();
    EXPECT_TRUE(near(pixelAboveDate(1), blended)) << pixelAboveDate(1).name().toStdString();
  }
}

// A card over a night sky in the light theme hands the clock white ink: the highlighted date
// must still read on its pill, not grey on grey.
TEST_F(ClockWidgetTest, AHighlightedDateReadsWhiteInkOnADarkSkyInTheLightTheme) {
  startAt(test::utcMs(2026, 12, 15, 14, 5, 9));
  const QColor night(0x0b, 0x1a, 0x3a);
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto root = window();
    AncestorLookup::provide(
        root.get(), new ThemeProvider(dark ? getDarkTheme(0) : getLightTheme(0), root.get()));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, night);
    root->setPalette(palette);
    root->layout()->setContentsMargins(16, 16, 16, 16);
    ClockParams params;
    // One day ahead of the wall clock's 15 December, which turns the highlight on.
    params.time = atOffset(test::utcMs(2026, 12, 16, 3, 5), 0);
    params.timeStyle = {40, 500, 0, 1.0, Qt::white};
    params.dateStyle = AppTheme::TextStyle{14, 400, 0, 1.0, Qt::white};
    params.showDate = true;
    params.highlightDayChange = true;
    const ClockWidget* clock = addClock(*root, std::move(params));
    root->resize(240, root->sizeHint().height());
    root->show();
    ASSERT_TRUE(clock->dayDiffers());
    const QImage shot = root->grab().toImage();
    test::saveScreenshot(shot, dark ? "clock_night_dark" : "clock_night_light");
    const int top = clock->y() + int(clock->timeLine().size().height());
    // Covers the clock from the bottom of its time line down to its own bottom edge, so the large
    // time digits stay out of the contrast scan.
    const QRect date(clock->x(), top, clock->width(), clock->y() + clock->height() - top);
    // The pill's fill, just inside its rounded start.
    const QColor pill = shot.pixelColor(clock->x() + 8, top + 1);
    // Starts at 1, the ratio of a colour with itself, and keeps the highest value found. Smoothed
    // glyph edges blend into the pill, so the best pixel stands for the ink.
    double best = 1;
    for (int y = date.top(); y <= date.bottom(); ++y)
      for (int x = date.left(); x <= date.right(); ++x)
        best = std::max(best, contrastRatio(shot.pixelColor(x, y), pill));
    EXPECT_GE(best, 4.5);
  }
}

TEST(ShadowedLineTest, AGoneLineLeavesNoShadowInThePixmapCache) {
  // Each minute's shadow is a few KiB: a day of them overflows this cache, which then drops
  // its oldest entry, the probe, unless each line takes its shadow out as it goes.
  const int limit = QPixmapCache::cacheLimit();
  QPixmapCache::clear();
  // The limit is in kilobytes. It has to be small enough for leftover shadows to push the probe
  // out, or the test could not fail.
  QPixmapCache::setCacheLimit(64);
  QPixmap probe(8, 8);
  probe.fill(Qt::red);
  QPixmapCache::insert(QStringLiteral("probe"), probe);
  QFont font;
  font.setPixelSize(32);
  const std::vector<TextShadowLayer> layers{{.alpha = 80, .offset = {0, 2}, .blurRadius = 6}};
  QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  // Steps of 7 from 0 to 1435 make 206 lines, "00:00", "00:07" and so on to "23:55". The texts all
  // differ, so no line can reuse another's shadow.
  for (int minute = 0; minute < 24 * 60; minute += 7) {
    // The line lives for one pass: it is painted below and destroyed before the next one is made,
    // which is when its shadow has to leave the cache.
    const ShadowedLine line({{QTime(0, 0).addSecs(minute * 60).toString("HH:mm"), font}}, layers);
    line.paint(painter, QPointF(0, 0), Qt::white);
  }
  QPixmap kept;
  EXPECT_TRUE(QPixmapCache::find(QStringLiteral("probe"), &kept));
  QPixmapCache::setCacheLimit(limit);
  QPixmapCache::clear();
}

}  // namespace
}  // namespace meridale
