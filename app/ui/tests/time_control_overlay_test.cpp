/*
 * Tests the pieces built around a TimeControlsStore: the provider that feeds it the user's zone,
 * the notifyMe coroutine that asks permission and then opens a sheet, and the overlay and reset
 * button that appear while a custom moment is set. The notifyMe cases swap permission and sheet
 * for fakes that record their calls. The control tests share one window, store and hand-driven
 * clock, so a slide or fade moves only when the test advances the clock, and clicks go to whatever
 * lies topmost at a point.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/l10n/app_locale.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/tests/zone_fixtures.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

TEST(EffectiveTimeControlsProviderTest, FollowsLaterUsersAndKeepsZoneOnSignOut) {
  Observable<ZonePtr> userZone{test::zone("Europe/Paris")};
  // The getter reads the Observable, so assigning userZone below is all it takes to move the
  // store.
  EffectiveTimeControlsProvider provider(new QWidget, [&] { return userZone.value(); });
  TimeControlsStore* store = &provider.store();
  auto* child = provider.findChild<QWidget*>();
  EXPECT_EQ(AncestorLookup::nearest<TimeControlsStore>(child), store);
  EXPECT_EQ(store->myLocation()->name(), "Europe/Paris");

  // Counting starts after construction, so the initial Paris is not included: Tokyo makes it 1 and
  // the null adds nothing.
  int moves = 0;
  QObject::connect(store, &TimeControls::myLocationChanged, [&] { ++moves; });
  userZone = test::zone("Asia/Tokyo");
  userZone = nullptr;  // sign-out
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(store->myLocation()->name(), "Asia/Tokyo");
  // Widgets below the provider hold this address from their lookup, so a change of user must
  // update the store in place, not replace it.
  EXPECT_EQ(&provider.store(), store);
}

// With a null zone at construction the store falls back to the device's zone, and the first real
// zone then replaces it.
TEST(EffectiveTimeControlsProviderTest, StartsFromDeviceZoneWithoutUser) {
  Observable<ZonePtr> userZone{nullptr};
  EffectiveTimeControlsProvider provider(nullptr, [&] { return userZone.value(); });
  EXPECT_EQ(provider.store().myLocation()->name(), deviceZone()->name());
  userZone = test::zone("Asia/Tokyo");  // the first user to sign in
  EXPECT_EQ(provider.store().myLocation()->name(), "Asia/Tokyo");
}

// Answers the permission request when the test says so.
struct FakePermission : ReminderPermission {
  // Awaiting a zero timer hands control back to the caller and answers from the event loop. That
  // gap is what lets a test delete the view while the question is open. The count goes up before
  // the wait, so a refused request is counted too.
  QCoro::Task<bool> ensurePermission(QWidget*) override {
    ++asked;
    QTimer timer;
    timer.start(0);
    co_await timer;
    co_return granted;
  }
  bool granted = true;
  int asked = 0;
};

struct FakeSheet : ReminderSheetLauncher {
  // Records and finishes without suspending. A missing entity is written as "none", so a sheet
  // opened without one differs from no sheet at all.
  QCoro::Task<void> show(QWidget*, ZonePtr myZone, std::optional<Entity> entity,
                         ZonedMoment) override {
    shown.push_back(entity ? entity->id() : "none");
    zones.push_back(myZone->name());
    co_return;
  }
  std::vector<std::string> shown;
  std::vector<std::string> zones;
};

// One row of the notifyMe table. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct NotifyCase {
  const char* name;
  bool granted;
  const char* overlayEntity;  // "" for none
  // Reaches the store only together with a moment, so it has no effect when withMoment is false.
  const char* focalEntity;
  bool withMoment;
  bool destroyWhileAsking;
  // Ids of the sheets expected to open, in order; empty when none may open.
  std::vector<std::string> sheets;
};

class NotifyMeTest : public testing::TestWithParam<NotifyCase> {};

TEST_P(NotifyMeTest, OpensSheetOnlyWhenItShould) {
  const NotifyCase& c = GetParam();
  TimeControlsStore store({test::zone("Europe/Paris")});
  const auto entity = [](const char* id) {
    return *id ? std::optional(test::entityIn(id, "Asia/Tokyo")) : std::nullopt;
  };
  // Without this step the store has no custom moment, and notifyMe must then return without even
  // asking for permission.
  if (c.withMoment)
    store.setCustomDateTime(ZonedMoment{0, test::zone("Asia/Tokyo")}, entity(c.focalEntity));
  FakePermission permission;
  permission.granted = c.granted;
  FakeSheet sheet;
  auto* view = new QWidget;
  // Runs up to the fake's timer before returning, so the view can be deleted on the next line with
  // the request still pending. The last member supplies the user's own id, "me", which the
  // UserGetsNone case matches.
  auto task = notifyMe(view, &store, entity(c.overlayEntity),
                       {&permission, &sheet, [] { return std::optional<std::string>("me"); }});
  if (c.destroyWhileAsking) delete view;
  // Runs the event loop so that the zero timer fires and the coroutine resumes.
  QTest::qWait(5);
  EXPECT_EQ(sheet.shown, c.sheets);
  EXPECT_EQ(permission.asked, c.withMoment ? 1 : 0);
  // The sheet gets the store's own zone, not the Tokyo zone that the moment and the entities
  // carry. Cases without a sheet have no entry to read.
  if (!sheet.zones.empty()) EXPECT_EQ(sheet.zones[0], "Europe/Paris");
  if (!c.destroyWhileAsking) delete view;
}

// The overlay's entity wins over the focal one: "e" with "f" opens "e", and an empty one falls
// back to "f". The user's own entity gives "none" and does not fall back to "f".
INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyMeTest,
    testing::Values(NotifyCase{"OtherEntity", true, "e", "f", true, false, {"e"}},
                    NotifyCase{"UserGetsNone", true, "me", "f", true, false, {"none"}},
                    NotifyCase{"FocalWhenAbsent", true, "", "f", true, false, {"f"}},
                    NotifyCase{"NeitherEntity", true, "", "", true, false, {"none"}},
                    NotifyCase{"Refused", false, "e", "f", true, false, {}},
                    NotifyCase{"NoMoment", true, "e", "", false, false, {}},
                    NotifyCase{"ViewGoneWhileAsking", true, "e", "f", true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A page whose bottom holds a button with a control laid over it.
struct ControlFixture : testing::Test {
  // Callers create the control on the window before calling this, so clock, theme and store are
  // provided here, ahead of the first show.
  void build(CustomMomentControl* control, bool dark = false) {
    theme = std::make_unique<ThemeProvider>(dark ? getDarkTheme(0) : getLightTheme(0));
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, theme.get());
    AncestorLookup::provide(&window, &store);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, theme->theme().colors.surface);
    window.setPalette(palette);
    window.resize(360, 120);
    behind = new QPushButton(&window);
    behind->setGeometry(0, 0, 360, 120);
    // Flat, so the screenshots show the theme's page colour behind the controls.
    behind->setFlat(true);
    QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
    control->setParent(&window);
    // Spans the bottom edge at the control's preferred height; a hint of 80 would put its top at y
    // = 40.
    control->setGeometry(QRect(QPoint(0, 120 - control->sizeHint().height()),
                               QSize(360, control->sizeHint().height())));
    // The button was added after the control and would otherwise lie on top and take every click.
    control->raise();
    window.show();
  }
  QPoint middleOf(QWidget* w) { return w->mapTo(&window, w->rect().center()); }
  // Clicks whatever the window would deliver a click at `at` to.
  void clickAt(QPoint at) {
    // childAt skips children that are hidden or transparent to the mouse, so a control that lets
    // clicks through yields the button behind it.
    QWidget* target = window.childAt(at);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
  }

  // Clock, theme and store are declared before the window so that they outlive it and the controls
  // it owns.
  ManualAnimationClock clock;
  std::unique_ptr<ThemeProvider> theme;
  TimeControlsStore store{{test::zone("Europe/Paris")}};
  QWidget window;
  QPushButton* behind = nullptr;
  int behindClicks = 0;
};

TEST_F(ControlFixture, OverlayPassesClicksWhileHiddenAndSlidesOutOnReset) {
  new LocalizationScope(&window, *AppLocale::parse(u"en"));
  auto* overlay = new TimeControlOverlay({}, {}, &window);
  build(overlay);
  auto* reset = overlay->findChild<QWidget*>("Reset");
  clickAt(middleOf(overlay));
  EXPECT_EQ(behindClicks, 1);

  store.setCustomDateTime(ZonedMoment{0, test::zone("UTC")}, test::entityIn("e", "Asia/Tokyo"));
  // Half of the 350 ms slide; the second 175 completes it.
  clock.advance(175);
  EXPECT_GT(overlay->shownFraction(), 0.5) << "ease-out is past half at half time";
  EXPECT_LT(overlay->shownFraction(), 1.0);
  clock.advance(175);
  EXPECT_EQ(overlay->shownFraction(), 1.0);
  test::saveScreenshot(window.grab().toImage(), "time_control_overlay_light");
  // Four pixels below the overlay's top edge, still inside its geometry but above the visible
  // panel.
  clickAt({middleOf(reset).x(), overlay->y() + 4});
  EXPECT_EQ(behindClicks, 2) << "the strip above the panel is not the overlay's";

  // Taken while the panel is up, because the same spot is clicked again once the panel has slid
  // away.
  const QPoint at = middleOf(reset);
  clickAt(at);
  EXPECT_EQ(behindClicks, 2);
  EXPECT_FALSE(store.customDateTime());
  EXPECT_FALSE(store.focalEntity());
  clock.advance(350);
  EXPECT_EQ(overlay->shownFraction(), 0.0);
  clickAt(at);
  EXPECT_EQ(behindClicks, 3);
}

TEST_F(ControlFixture, OverlayDark) {
  new LocalizationScope(&window, *AppLocale::parse(u"en"));
  // Set before the overlay exists, so it meets a custom moment at its first show and still has to
  // animate from there.
  store.setCustomDateTime(ZonedMoment{0, test::zone("UTC")}, test::entityIn("e", "Asia/Tokyo"));
  auto* overlay = new TimeControlOverlay({}, {}, &window);
  build(overlay, true);
  clock.advance(350);
  EXPECT_EQ(overlay->shownFraction(), 1.0) << "plays at first show";
  test::saveScreenshot(window.grab().toImage(), "time_control_overlay_dark");
}

class ResetButtonTest : public ControlFixture,
                        public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(ResetButtonTest, AppearsWhileCustomAndResets) {
  const auto [fade, dark] = GetParam();
  new LocalizationScope(&window, *AppLocale::parse(u"en"));
  auto* button = new TimeControlResetButton(fade, &window);
  build(button, dark);
  const QPoint at = middleOf(button);
  clickAt(at);
  EXPECT_EQ(behindClicks, 1);

  store.setCustomDateTime(ZonedMoment{0, test::zone("UTC")}, test::entityIn("e", "Asia/Tokyo"));
  clock.advance(350);
  EXPECT_EQ(button->shownFraction(), 1.0);
  test::saveScreenshot(window.grab().toImage(), QString("time_control_reset_%1_%2")
                                                    .arg(fade ? "fade" : "slide")
                                                    .arg(dark ? "dark" : "light"));
  // The count stays at 1 because the button now takes the click that passed through it before.
  clickAt(at);
  EXPECT_EQ(behindClicks, 1);
  EXPECT_FALSE(store.isCustom());
}

INSTANTIATE_TEST_SUITE_P(Forms, ResetButtonTest,
                         testing::Combine(testing::Bool(), testing::Bool()));

// A press long enough to shrink the button puts the press look on it while it fades: the fade
// out after the reset must still reach it, and the button must end invisible.
TEST_F(ControlFixture, ResetButtonFadesOutAfterAHeldPress) {
  new LocalizationScope(&window, *AppLocale::parse(u"en"));
  auto* button = new TimeControlResetButton(true, &window);
  build(button);
  store.setCustomDateTime(ZonedMoment{0, test::zone("UTC")}, test::entityIn("e", "Asia/Tokyo"));
  clock.advance(350);
  const QPoint at = middleOf(button);
  QWidget* reset = button->findChild<QWidget*>("Reset");
  ASSERT_TRUE(reset);
  // Kept in window coordinates from while the button is visible, so both checks scan the same
  // pixels.
  const QRect area(reset->mapTo(&window, QPoint()), reset->size());
  // Whether anything of the button is drawn over the page's colour.
  const auto shown = [&] {
    const QImage shot = window.grab().toImage();
    // Samples the bare page near the left edge on the button's row; this point must stay clear of
    // the button.
    const QColor page = shot.pixelColor(20, at.y());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (shot.pixelColor(x, y) != page) return true;
    return false;
  };
  // Proves that the scan can see the button, without which the final check would pass for nothing.
  ASSERT_TRUE(shown());

  QWidget* target = window.childAt(at);
  ASSERT_TRUE(target);
  // Press and release are sent apart, unlike in clickAt, so that the clock can run while the
  // button is held.
  QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
  clock.advance(150);
  QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
  EXPECT_FALSE(store.isCustom());
  clock.advance(400);
  EXPECT_EQ(button->shownFraction(), 0.0);
  EXPECT_FALSE(shown()) << "the faded-out button still shows";
}

}  // namespace
}  // namespace meridale
