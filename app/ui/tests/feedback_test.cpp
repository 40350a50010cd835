/*
 * Drives the press, pulse, spacing and selection widgets on a clock that moves only when a test
 * advances it, so animation values can be checked frame by frame without real waiting. The fixture
 * hands that clock and a theme to a root window, and widgets created beneath it find both through
 * ancestor lookup. Real mouse events and direct setters start the motion, then the tests read the
 * scale or opacity as time passes. A rendered grab checks what cannot be read from the objects,
 * such as border and badge colours.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/kit/nudge.h"
#include "app/ui/kit/platform_spacing.h"
#include "app/ui/kit/pressable.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {
namespace {

// Slack for rounding in the bounds on sampled values. It is far smaller than any visible
// overshoot, so a spring that really overshoots still fails.
constexpr double kEps = 1e-9;

// Member order matters: members are destroyed in reverse, so root and its child widgets go before
// the theme and the clock they were given.
struct FeedbackFixture : ::testing::Test {
  FeedbackFixture() {
    // Both providers are in place before any test creates a widget under root, so a lookup made in
    // a constructor already succeeds.
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    root.resize(240, 120);
    button = new QPushButton("Go", &root);
    button->setGeometry(20, 20, 100, 40);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  }
  // Advances the clock frame by frame and returns the lowest and highest values seen.
  template <class Read>
  std::pair<double, double> run(qint64 ms, Read read) {
    // The value before the first step counts too, so a range taken just after a press or release
    // includes its starting point.
    double low = read(), high = read();
    // Rounds up to whole frames: 1000 ms takes 63 steps of 16 ms, or 1008 ms in total.
    for (qint64 t = 0; t < ms; t += 16) {
      clock.advance(16);
      low = std::min(low, read());
      high = std::max(high, read());
    }
    return {low, high};
  }
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget root;
  QPushButton* button;
};

TEST_F(FeedbackFixture, PressableShrinksWhileHeldAndSpringsBackWithoutOvershoot) {
  auto* pressable = new Pressable(button);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QTest::mousePress(button, Qt::LeftButton);
  auto [low, high] = run(1000, [&] { return pressable->scale(); });
  EXPECT_GE(low, 0.96 - kEps);
  EXPECT_DOUBLE_EQ(pressable->scale(), 0.96);
  // Only the drawing is scaled: the button keeps its place, size and click.
  EXPECT_EQ(button->geometry(), QRect(20, 20, 100, 40));
  auto* effect = qobject_cast<TransformEffect*>(button->graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_DOUBLE_EQ(effect->values().scale, 0.96);
  // The origin is in the button's own coordinates: half of 100 by 40, so it shrinks towards its
  // centre.
  EXPECT_EQ(effect->values().scaleOrigin, QPointF(50, 20));
  QTest::mouseRelease(button, Qt::LeftButton);
  std::tie(low, high) = run(1000, [&] { return pressable->scale(); });
  EXPECT_LE(high, 1.0 + kEps);
  EXPECT_DOUBLE_EQ(pressable->scale(), 1.0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(FeedbackFixture, QuickTapShrinksPartOfTheWay) {
  auto* pressable = new Pressable(button);
  QTest::mousePress(button, Qt::LeftButton);
  // Far too short for the spring to settle at 0.96, so the release has to turn it round partway.
  clock.advance(48);
  QTest::mouseRelease(button, Qt::LeftButton);
  auto [low, high] = run(1000, [&] { return pressable->scale(); });
  EXPECT_LT(low, 0.995);
  EXPECT_GT(low, 0.97);
  EXPECT_LE(high, 1.0 + kEps);
  EXPECT_DOUBLE_EQ(pressable->scale(), 1.0);
}

TEST_F(FeedbackFixture, DisabledPressableIgnoresPressesAndDisablingReleases) {
  auto* pressable = new Pressable(button, false);
  QTest::mousePress(button, Qt::LeftButton);
  clock.advance(200);
  EXPECT_EQ(pressable->scale(), 1.0);
  // A disabled press leaves no graphics effect behind, not merely one with a scale of 1.
  EXPECT_FALSE(button->graphicsEffect());
  QTest::mouseRelease(button, Qt::LeftButton);

  pressable->setEnabled(true);
  QTest::mousePress(button, Qt::LeftButton);
  clock.advance(200);
  EXPECT_LT(pressable->scale(), 0.97);
  pressable->setEnabled(false);  // the pointer is still down
  // The target flips at once, while the scale itself still needs time to travel back.
  EXPECT_EQ(pressable->targetScale(), 1.0);
  auto [low, high] = run(1000, [&] { return pressable->scale(); });
  EXPECT_LE(high, 1.0 + kEps);
  EXPECT_DOUBLE_EQ(pressable->scale(), 1.0);
  QTest::mouseRelease(button, Qt::LeftButton);
}

TEST_F(FeedbackFixture, NudgeCreatedDisabledNeverMovesAndEnabledPulsesAtOnce) {
  auto* nudge = new Nudge(button, false);
  clock.advance(3000);
  EXPECT_EQ(nudge->scale(), 1.0);
  EXPECT_FALSE(nudge->isPausing());

  nudge->setEnabled(true);
  clock.advance(16);
  EXPECT_GT(nudge->scale(), 1.0);
  // One cycle: grow to 1.035, shrink to 1, rest 700 ms, grow again.
  auto [low, high] = run(1400, [&] { return nudge->scale(); });
  // The peak can fall between two 16 ms samples, hence the looser tolerance below it; the limit
  // above stays tight.
  EXPECT_NEAR(high, Nudge::kScale, 1e-3);
  EXPECT_LE(high, Nudge::kScale + kEps);
  // Capped at 200 frames, or 3200 ms, so a nudge that never rests fails the assertion instead of
  // hanging.
  for (int i = 0; i < 200 && !nudge->isPausing(); ++i) clock.advance(16);
  ASSERT_TRUE(nudge->isPausing());
  EXPECT_DOUBLE_EQ(nudge->scale(), 1.0);
  EXPECT_EQ(button->geometry(), QRect(20, 20, 100, 40));
  // One step has to both end the rest and carry the next growth a frame forward.
  clock.advance(Nudge::kPauseMs + 16);
  EXPECT_FALSE(nudge->isPausing());
  EXPECT_GT(nudge->scale(), 1.0);
}

TEST_F(FeedbackFixture, NudgeDisabledMidGrowthSpringsBackAndStops) {
  auto* nudge = new Nudge(button, true);
  clock.advance(300);
  const double grown = nudge->scale();
  // Makes sure the nudge is really under way; otherwise the return to 1 would prove nothing.
  EXPECT_GT(grown, 1.01);
  nudge->setEnabled(false);
  EXPECT_FALSE(nudge->isPausing());
  auto [low, high] = run(4000, [&] { return nudge->scale(); });
  EXPECT_LE(high, Nudge::kScale);  // it may coast on a little before turning back
  EXPECT_DOUBLE_EQ(nudge->scale(), 1.0);
  EXPECT_FALSE(nudge->isPausing());
}

TEST_F(FeedbackFixture, NudgeReenabledWithinAPauseStartsAFreshCycleAtOnce) {
  auto* nudge = new Nudge(button, true);
  for (int i = 0; i < 400 && !nudge->isPausing(); ++i) clock.advance(16);
  ASSERT_TRUE(nudge->isPausing());
  // Of a 700 ms rest, at most 400 ms remain. The single frame and the 30 frames below add up to
  // 496 ms, which passes the moment the old rest would have ended.
  clock.advance(300);
  nudge->setEnabled(false);
  nudge->setEnabled(true);
  EXPECT_FALSE(nudge->isPausing());  // the old pause timer is gone
  clock.advance(16);
  EXPECT_GT(nudge->scale(), 1.0);
  // The old cycle's pause would have ended here; the fresh cycle keeps growing.
  double previous = nudge->scale();
  for (int i = 0; i < 30; ++i) {
    clock.advance(16);
    EXPECT_GE(nudge->scale(), previous - kEps);
    previous = nudge->scale();
  }
}

TEST(PlatformSpacingTest, MacosElseDesktopElseZeroAlongTheLayout) {
  using L = PlatformSpacing::Lengths;
  // The third length wins when set, then the second; the first alone gives 0, as in the last case.
  const struct {
    L lengths;
    double gap;
  } cases[] = {{{16, {}, 24}, 24}, {{32, {}, 24}, 24}, {{{}, {}, 20}, 20},
               {{24, 16, {}}, 16}, {{16, 16, {}}, 16}, {{16, {}, {}}, 0}};
  for (const auto& c : cases) EXPECT_EQ(PlatformSpacing::resolve(c.lengths), c.gap);

  QVBoxLayout column;
  QHBoxLayout row;
  // The gap has extent only along its layout's direction, so the cross axis stays 0.
  EXPECT_EQ(PlatformSpacing::add(&column, {{}, 16, {}})->sizeHint(), QSize(0, 16));
  EXPECT_EQ(PlatformSpacing::add(&row, {{}, 16, {}})->sizeHint(), QSize(16, 0));
  EXPECT_EQ(column.count(), 1);
}

TEST_F(FeedbackFixture, SelectionCardShowsBorderAndBadgeWhenSelected) {
  // The second card ends at x = 250, beyond the fixture's width of 240.
  root.resize(260, 120);
  // The button would otherwise overlap the first card in the grab.
  button->hide();
  const auto label = [](const char* text) {
    auto* l = new QLabel(text);
    QFont font("Inter");
    font.setPixelSize(14);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    return l;
  };
  int taps = 0;
  auto* on = new SelectionCard(
      label("Photo"), true, [&] { ++taps; }, &root);
  auto* off = new SelectionCard(
      label("Icon"), false, [&] { ++taps; }, &root);
  on->setGeometry(10, 10, 110, 100);
  off->setGeometry(140, 10, 110, 100);
  // Children added to a window that is already visible stay hidden until shown.
  on->show();
  off->show();
  root.setAutoFillBackground(true);
  QPalette p = root.palette();
  p.setColor(QPalette::Window, QColor(0x111111));
  root.setPalette(p);
  // The reads below use widget coordinates as pixel coordinates, which match at a device pixel
  // ratio of 1.
  const QImage shot = root.grab().toImage();
  test::saveScreenshot(shot, "selection_card");

  const ColorScheme& colors = theme.theme().colors;
  // Sums the differences of the three channels: 7 in each gives 21 and passes, 8 in each gives 24
  // and fails.
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           24;
  };
  // The selected card's border is primary at its edge; the other card shows only its fill.
  EXPECT_TRUE(near(shot.pixelColor(10, 60), colors.primary));
  EXPECT_FALSE(near(shot.pixelColor(140, 60), colors.primary));
  const QColor fill = shot.pixelColor(195, 30);
  EXPECT_GT(fill.lightness(), QColor(0x111111).lightness());
  // The badge sits in the top-end corner of the selected card only (its top-start corner
  // is square).
  const QRectF badge = on->badgeRect();
  EXPECT_EQ(badge.topRight(), QPointF(110, 0));
  EXPECT_TRUE(
      near(shot.pixelColor(10 + int(badge.left()) + 3, 10 + int(badge.top()) + 2), colors.primary));
  EXPECT_FALSE(near(shot.pixelColor(140 + int(badge.left()) + 3, 10 + int(badge.top()) + 2),
                    colors.primary));
  EXPECT_EQ(off->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(off, Qt::LeftButton);
  // Both cards share the counter, so 1 means that one click ran one callback once.
  EXPECT_EQ(taps, 1);
}

TEST_F(FeedbackFixture, SelectionCardBadgeFadesOverTwoHundredMilliseconds) {
  auto* card = new SelectionCard(new QLabel("x"), false, {}, &root);
  card->setGeometry(10, 10, 100, 80);
  card->show();
  const QRectF corner = card->badgeRect();
  card->setSelected(true);
  clock.advance(100);
  // Fast at first, slow into the end.
  EXPECT_GT(card->badgeOpacity(), 0.5);
  EXPECT_LT(card->badgeOpacity(), 1.0);
  clock.advance(100);
  EXPECT_DOUBLE_EQ(card->badgeOpacity(), 1.0);
  // Selection changes the badge's opacity but not its place.
  EXPECT_EQ(card->badgeRect(), corner);
  card->setSelected(false);
  clock.advance(200);
  EXPECT_DOUBLE_EQ(card->badgeOpacity(), 0.0);
}

}  // namespace
}  // namespace meridale
