/*
 * Drives an entity card inside a real window and checks what it shows and what it writes to the
 * shared time store. Each test calls openWindow, then addCard, then showWindow. Mouse, key or
 * clock input follows, and settle delivers the queued refreshes before anything is read. The cards
 * share one TimeControlsStore, found through the window, so a drag or a picked time on one card
 * reaches the others as an instant that each reads in its own zone. Wall clock and animation clock
 * are both manual, so nothing moves until a test advances them.
 */
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/entity_card/header_labels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/l10n/app_date_format.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/date_time_picker/date_time_wheel.h"
#include "app/ui/date_time_picker/vell_date_time_picker.h"
#include "app/ui/elements/button_base.h"
#include "app/ui/elements/focus_ring.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_entity_intent.h"
#include "app/ui/kit/painted_scale.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/sky/sky_phase.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/time_difference.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

// Every entity made here has the same colour and icon, so cards in a test differ only in id, place
// and name. With no name given, the card has to take its title from the place.
Entity cardEntity(const char* id, LocationModelPtr location, std::optional<std::string> name = {}) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::move(location),
                {.name = std::move(name), .colorKey = "peacock", .iconKey = "work"});
}

// Shorthand for a bare time zone. It wraps the zone name in a TimezoneModel and forwards to the
// overload above, which also accepts a place with coordinates.
Entity cardEntity(const char* id, const char* zoneName, std::optional<std::string> name = {}) {
  return cardEntity(id, std::make_shared<TimezoneModel>(zoneName), std::move(name));
}

// A place rather than a bare zone: it has a city name of its own and coordinates, which the title
// tests and the solar noon tests rely on. Its zone is level with UTC in January.
LocationModelPtr lisbon() {
  return std::make_shared<GeoNameModel>(2267057, "Lisbon", "Portugal", "PT", "Europe/Lisbon",
                                        38.7167, -9.1333);
}

// A window with theme, language and animation clock, and a store whose user lives in UTC, on a
// virtual wall clock at 10:20:30 UTC on 15 January 2027.
class EntityCardTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because the constructor and the tests look zones
  // up by name.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  // The initialisers follow the order of the members: the directory must exist before the store
  // opens in it, and the settings wrap the box that store returns. runTask waits for the
  // asynchronous open, so the box is ready when the body runs.
  EntityCardTest()
      : boxes(dir.path()),
        box(*test::runTask(boxes.openBox(SettingsBox::kBoxName))),
        settings(box) {
    // Drags in these tests would otherwise run with the slider's sound setting at whatever its
    // default is.
    test::runTask(settings.set(SettingsBox::kSliderSoundEffects, false));
    // The virtual clock goes in before any widget exists, so a card reads 10:20:30 UTC from its
    // first look at the time. The 30 seconds matter to the once-a-minute test, which steps across
    // a minute boundary from there.
    time = std::make_unique<test::VirtualTime>(test::utcMs(2027, 1, 15, 10, 20, 30));
    WallClock::setEnvironment(time->environment());
  }
  // The order counts: the widgets go first, while the store, theme and clocks they use are still
  // alive. Then the global wall clock drops the virtual environment before the `time` member
  // behind it is destroyed.
  ~EntityCardTest() override {
    window.reset();
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  // Builds a fresh store and window, so a test that loops over cases can call it again and start
  // each case with no custom time and no cards. `myZone` is the user's own zone, the one that
  // badges measure from.
  void openWindow(const char* myZone = "UTC", int width = 400) {
    store = std::make_unique<TimeControlsStore>(TimeControlsInitialState{test::zone(myZone)});
    window = std::make_unique<QWidget>();
    window->resize(width, 600);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window->setPalette(palette);
    // A card is handed only its entity, its params and the settings box. Theme, animation clock
    // and store are looked up from the window, so they have to be provided before the first card
    // is added.
    AncestorLookup::provide(window.get(), &theme);
    AncestorLookup::provide(window.get(), &animation);
    AncestorLookup::provide(window.get(), store.get());
    new LocalizationScope(window.get(), AppLocale(u"en"));
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Cards stay at their own height at the top instead of stretching over the 600 px window;
    // several tests compare exact heights.
    column->setAlignment(Qt::AlignTop);
  }

  // Needs openWindow first. The counter is put in only when the test gives no onTimeChanged of its
  // own. It belongs to these params: a later setParams with a fresh set leaves the counter out
  // unless the test starts from card->params().
  EntityCard* addCard(Entity entity, EntityCardParams params = {}) {
    if (!params.onTimeChanged) params.onTimeChanged = [this] { ++timeChanged; };
    auto* card = new EntityCard(std::move(entity), std::move(params), box, window.get());
    window->layout()->addWidget(card);
    return card;
  }

  // Waits until the window is really on screen, since grabs, focus and clicks through the window
  // handle need that. A failed ASSERT leaves only this helper, not the test that called it.
  void showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
  }

  // Runs the refreshes the store and the settings queued.
  void settle() {
    // Two rounds of events with the flush between them: the first delivers what is already queued,
    // the flush runs the observers' refreshes, and the second delivers what those refreshes
    // posted, such as layout requests.
    QCoreApplication::processEvents();
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
  }

  // Sends the event straight to `w`, skipping Qt's search for the widget under the pointer. Tests
  // that care which widget receives the press use QTest on the window handle instead. `held` is
  // the button state after the event, so a release passes none.
  void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held,
             Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  // Drags to the right at half the widget's height, in 4 px steps, as a hand would, not in one
  // jump. With toX below fromX the loop would not run and only the last move would be sent.
  void drag(QWidget* w, double fromX, double toX) {
    const double y = w->height() / 2.0;
    mouse(w, QEvent::MouseButtonPress, {fromX, y}, Qt::LeftButton);
    for (double x = fromX; x <= toX; x += 4) mouse(w, QEvent::MouseMove, {x, y}, Qt::LeftButton);
    // Lands exactly on toX when the distance is no multiple of 4: from 100 to 150 the loop stops
    // at 148.
    mouse(w, QEvent::MouseMove, {toX, y}, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, {toX, y}, {});
    settle();
  }
  // Press and release at one point with no move between, and no settle: a caller that expects
  // queued work has to settle itself.
  void click(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, at, {});
  }

  // The picker of the sheet opened in the window, after its entrance.
  VellDateTimePicker* openPicker() {
    // The sheet's entrance runs on the manual clock, so it stays at its start until this advance.
    // The result is null when no sheet was opened, which callers assert on or use as the check
    // itself.
    animation.advance(StupidBottomSheet::kEnterMs);
    QCoreApplication::processEvents();
    return window->findChild<VellDateTimePicker*>();
  }
  // Taps a button of the sheet and lets the sheet leave.
  void tap(QAbstractButton* button) {
    // Guards the cast below: a button that was not found ends the helper here with a failure
    // instead of a crash.
    ASSERT_TRUE(button);
    dynamic_cast<ButtonBase*>(button)->simulateTap();
    QCoreApplication::processEvents();
    // Enough manual time for the sheet's way out. Its widgets are then removed through
    // deleteLater, and processEvents alone does not deliver those deletions outside a running
    // event loop. Without the explicit DeferredDelete pass a second openPicker could find the old
    // picker.
    animation.advance(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Declared first, so it is destroyed last and outlives the store that keeps its files in it. Qt
  // replaces the XXXXXX with a unique ending, which keeps parallel runs apart.
  QTemporaryDir dir{test::tempRoot() + "/entity-card-XXXXXX"};
  BoxStore boxes;
  // A reference to the box opened in `boxes`, not a copy; cards and `settings` work on this same
  // box, so a setting written by a test reaches an open card.
  Box& box;
  SettingsBox settings;
  ThemeProvider theme{getDarkTheme(0)};
  ManualAnimationClock animation;
  std::unique_ptr<test::VirtualTime> time;
  // Declared before `window`, so that members torn down in reverse order lose the widgets before
  // the store they read.
  std::unique_ptr<TimeControlsStore> store;
  std::unique_ptr<QWidget> window;
  // Counts onTimeChanged over all cards added without a handler of their own. Tests set it back to
  // 0 between steps.
  int timeChanged = 0;
};

// ---------------------------------------------------------------------------------------------
// Slider, store and the other cards.

TEST_F(EntityCardTest, DragOnOneCardMovesEveryCardToTheSameInstant) {
  // Two zones 14 hours apart in January, so a card that showed the other's time of day in place of
  // the shared instant would be plainly wrong.
  openWindow();
  EntityCard* a = addCard(cardEntity("a", "Asia/Tokyo", "Aki"));
  EntityCard* b = addCard(cardEntity("b", "America/New_York", "Bea"));
  showWindow();
  // While the time is live no card has a thumb; `value` is empty and only the sun marks the time.
  ASSERT_FALSE(a->slider()->params().value);

  // 96 px is a quarter of the slider, which makes the slider 384 px wide in the 400 px window. Six
  // hours of 24 is the same quarter.
  drag(a->slider(), 100, 196);  // a quarter of the width: six hours later
  ASSERT_TRUE(store->isCustom());
  EXPECT_EQ(store->focalEntity()->id(), "a");
  // Once for the whole drag, although it sends more than twenty moves.
  EXPECT_EQ(timeChanged, 1);
  // The store keeps an instant together with the zone of the card that was dragged, so the moment
  // comes back in Tokyo time.
  const ZonedMoment moment = *store->customDateTime();
  EXPECT_EQ(moment.zone->name(), "Asia/Tokyo");
  // A's thumb sits at the stored moment's time of day; B has no thumb.
  ASSERT_TRUE(a->slider()->params().value);
  // toRange gives the time of day as a fraction of 24 hours, so 06:00 is 0.25.
  EXPECT_DOUBLE_EQ(*a->slider()->params().value,
                   toRange(test::zone("Asia/Tokyo")->at(moment.instantMs)));
  EXPECT_FALSE(b->slider()->params().value);
  // A's thumb line starts below its header, clear of the clock's date.
  EXPECT_GT(a->slider()->params().selectorLineTop, 0);
  // The line's top is measured from the slider's own top, hence the subtraction of the slider's y.
  // QRect::bottom() is the last row inside the rectangle, so the first row below the header is one
  // further.
  EXPECT_EQ(a->slider()->params().selectorLineTop,
            a->header()->geometry().bottom() + 1 - a->slider()->y());
  // B's sun, sky and clock show that instant in New York.
  const ZonedTime inNewYork = test::zone("America/New_York")->at(moment.instantMs);
  EXPECT_DOUBLE_EQ(b->slider()->params().fixedTime, toRange(inNewYork));
  ASSERT_TRUE(b->sky()->params().time);
  EXPECT_EQ(b->sky()->params().time->toMSecsSinceEpoch(), moment.instantMs);
  // New York keeps standard time in January, five hours behind UTC, or -18000 seconds.
  EXPECT_EQ(b->sky()->params().time->offsetFromUtc(), -5 * 3600);
  const AppDateFormat format("en", false, NumberingSystem::latin);
  EXPECT_EQ(b->header()->clock()->timeText().main, format.timeWithoutDayPeriod(inNewYork));

  // The entity's record changes under the same id: A keeps its thumb.
  a->setParams(cardEntity("a", "Asia/Tokyo", "Aki renamed"), a->params());
  settle();
  EXPECT_TRUE(a->slider()->params().value);

  // A double click resets the slider: the moment goes, onTimeChanged runs once.
  timeChanged = 0;
  // The order in which Qt reports a double click: the second press arrives as MouseButtonDblClick.
  // The first press and release stay on one spot and must not count as a change, or timeChanged
  // would pass 1.
  mouse(a->slider(), QEvent::MouseButtonPress, {100, 30}, Qt::LeftButton);
  mouse(a->slider(), QEvent::MouseButtonRelease, {100, 30}, {});
  mouse(a->slider(), QEvent::MouseButtonDblClick, {100, 30}, Qt::LeftButton);
  mouse(a->slider(), QEvent::MouseButtonRelease, {100, 30}, {});
  settle();
  EXPECT_FALSE(store->isCustom());
  EXPECT_FALSE(store->customDateTime());
  EXPECT_EQ(timeChanged, 1);
  EXPECT_FALSE(a->slider()->params().value);
  // An empty time puts the other card's sky back on the live clock.
  EXPECT_FALSE(b->sky()->params().time);
}

// A drag counts in wall-clock hours from the picked day as the dragged card sees it. For New York,
// 01:30 plus six hours is 07:30 although only five hours pass, because 02:00 to 03:00 is skipped
// that night. In Tokyo the same instant is 15:30, so the drag ends at 21:30.
TEST_F(EntityCardTest, ADragAfterAPickScrubsThePickedDay) {
  // 14 March 2027 01:30 in New York, half an hour before its clocks spring forward.
  const std::int64_t picked = test::utcMs(2027, 3, 14, 6, 30, 0);
  struct Case {
    const char* dragged;
    const char* zone;
    CivilTime expected;  // a quarter of the width, six wall-clock hours, later
  };
  const Case cases[] = {
      {"b", "America/New_York", {2027, 3, 14, 7, 30, 0, 0}},  // the card the time was picked on
      {"a", "Asia/Tokyo", {2027, 3, 14, 21, 30, 0, 0}},       // another card, on its own day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dragged);
    openWindow();
    EntityCard* a = addCard(cardEntity("a", "Asia/Tokyo", "Aki"));
    EntityCard* b = addCard(cardEntity("b", "America/New_York", "Bea"));
    showWindow();
    // The New York card owns the picked time in both cases. The Tokyo case therefore also covers a
    // drag that takes over from another card's pick.
    store->setCustomDateTime(ZonedMoment{picked, test::zone("America/New_York")}, b->entity());
    settle();

    // string_view makes this compare the text; two const char pointers would be compared by
    // address.
    SunlightSlider* slider = std::string_view(c.dragged) == "a" ? a->slider() : b->slider();
    drag(slider, 100, 100 + slider->width() / 4.0);
    ASSERT_TRUE(store->customDateTime());
    // Read in the dragged card's zone and compared field by field, date included, so a drag that
    // lands on the right hour of the wrong day still fails.
    EXPECT_EQ(test::zone(c.zone)->at(store->customDateTime()->instantMs).fields, c.expected);
  }
}

// Read-only has to stop every way of changing something: the drag on the slider, the tap on the
// title and the tap on the clock that would open the picker. The cursor must not promise a click
// either.
TEST_F(EntityCardTest, ReadOnlyCardIgnoresDragsAndTaps) {
  openWindow();
  int taps = 0;
  EntityCard* card =
      addCard(cardEntity("a", "Asia/Tokyo", "Aki"), {.onTap = [&] { ++taps; }, .readOnly = true});
  showWindow();
  drag(card->slider(), 100, 196);
  EXPECT_TRUE(card->slider()->isReadOnly());
  EXPECT_FALSE(store->isCustom());
  QWidget* title = card->header()->titleBlock();
  click(title, title->rect().center());
  QWidget* clock = card->header()->clock();
  click(clock, clock->rect().center());
  settle();
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(window->findChild<VellDateTimePicker*>());
  EXPECT_EQ(card->header()->cursor().shape(), Qt::ArrowCursor);
  // The cursor is set on the widget around the clock, not on the clock itself.
  EXPECT_EQ(clock->parentWidget()->cursor().shape(), Qt::ArrowCursor);

  // The same card without readOnly answers a tap on its title.
  card->setParams(card->entity(), {.onTap = [&] { ++taps; }});
  // setParams replaces the whole set, so leaving out readOnly turns it off again.
  settle();
  title = card->header()->titleBlock();
  click(title, title->rect().center());
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(card->header()->cursor().shape(), Qt::PointingHandCursor);

  // A card with no tap (the reminder sheet's) does not offer one.
  card->setParams(card->entity(), {});
  settle();
  EXPECT_EQ(card->header()->cursor().shape(), Qt::ArrowCursor);
}

// A real click goes to the part under the pointer first; each part of the title block must
// let it through to the block, which opens the card.
TEST_F(EntityCardTest, AClickOnAnyPartOfTheTitleBlockOpensTheCard) {
  openWindow();
  int taps = 0;
  EntityCard* card = addCard(cardEntity("a", lisbon(), "Ann"), {.onTap = [&] { ++taps; }});
  showWindow();
  EntityCardHeader* header = card->header();
  // The title block, the avatar and the badge, to which the loop below adds the name and the
  // location line: five parts. A third label or a missing one changes the count and fails.
  QList<QWidget*> parts{header->titleBlock(), header->findChild<EntityAvatar*>(),
                        header->findChild<entity_card::DifferenceBadge*>()};
  for (auto* label : header->findChildren<entity_card::ElidedLabel*>()) parts << label;
  ASSERT_EQ(parts.size(), 5);
  for (QWidget* part : parts) {
    // A findChild that found nothing still counts as an entry in the list, so each part is checked
    // for null as well.
    ASSERT_TRUE(part);
    const int before = taps;
    // Goes through the window handle, so Qt itself picks the topmost widget at that point and
    // passes on what it ignores. Sending the event to the part directly would not show whether the
    // click gets through.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      part->mapTo(window.get(), part->rect().center()));
    settle();
    EXPECT_EQ(taps, before + 1) << part->metaObject()->className();
  }
}

// The header covers the slider's upper part: a drag that starts on it, on the title or on
// the empty space beside the clock, scrubs; only a press that does not move is a tap.
TEST_F(EntityCardTest, ADragStartedOnTheHeaderScrubsAndIsNoTap) {
  openWindow();
  int taps = 0;
  EntityCard* card = addCard(cardEntity("a", lisbon(), "Ann"), {.onTap = [&] { ++taps; }});
  showWindow();
  EntityCardHeader* header = card->header();
  // boxGeometry is in the card's coordinates, as is the header's geometry, so the two can be
  // intersected without mapping.
  const QRect slider = card->slider()->boxGeometry();
  const QRect overlap = slider.intersected(header->geometry());
  ASSERT_FALSE(overlap.isEmpty());
  const QRect title =
      QRect(header->titleBlock()->mapTo(card, QPoint()), header->titleBlock()->size())
          .intersected(overlap);
  // The clock sits two widgets deep in the block at the header's trailing end. Half way between
  // that block's left edge and the title's right edge lies header with nothing on it.
  const QWidget* end = header->clock()->parentWidget()->parentWidget();
  const int gapX = (title.right() + end->mapTo(card, QPoint()).x()) / 2;
  QWindow* handle = window->windowHandle();
  const auto at = [&](QPoint p) { return card->mapTo(window.get(), p); };
  struct Case {
    const char* where;
    QPoint from;
  };
  // Both start 4 px below the top of the overlap, where the header lies over the slider's box.
  const Case cases[] = {{"title", {title.center().x(), overlap.top() + 4}},
                        {"gap", {gapX, overlap.top() + 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Back to the live time before each case; otherwise the second would find the time already
    // custom and pass without a drag.
    store->setCustomDateTime(std::nullopt, std::nullopt);
    settle();
    QTest::mousePress(handle, Qt::LeftButton, {}, at(c.from));
    // Steps of 8 px up to 80, all through the window handle, so the press is first delivered to
    // the header and has to reach the slider from there.
    for (int dx = 8; dx <= 80; dx += 8) QTest::mouseMove(handle, at(c.from + QPoint(dx, 0)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(c.from + QPoint(80, 0)));
    settle();
    EXPECT_TRUE(store->isCustom());
    EXPECT_EQ(taps, 0);
  }
  // A press that stays put on the title is a tap and moves no time.
  store->setCustomDateTime(std::nullopt, std::nullopt);
  settle();
  QTest::mouseClick(handle, Qt::LeftButton, {}, at(cases[0].from));
  settle();
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(store->isCustom());
}

// The sun follows whole minutes, so the seconds must not show: at 11:20:30 in Paris the fraction
// is exactly 680/1440.
TEST_F(EntityCardTest, LiveCardMovesItsSunOncePerMinute) {
  openWindow();
  EntityCard* card = addCard(cardEntity("a", "Europe/Paris", "Ann"));
  showWindow();
  const double at = card->slider()->params().fixedTime;
  EXPECT_DOUBLE_EQ(at, (11 * 60 + 20) / 1440.0);  // 11:20 in Paris
  time->advanceBy(20'000);                        // 10:20:50: still the same minute
  settle();
  EXPECT_DOUBLE_EQ(card->slider()->params().fixedTime, at);
  time->advanceBy(20'000);  // 10:21:10
  settle();
  EXPECT_DOUBLE_EQ(card->slider()->params().fixedTime, at + 1 / 1440.0);
  // From 10:21:10 to 10:22:10, one more boundary. This shows that the minute refresh arms itself
  // again after it has run once.
  time->advanceBy(60'000);
  settle();
  EXPECT_DOUBLE_EQ(card->slider()->params().fixedTime, at + 2 / 1440.0);
}

// ---------------------------------------------------------------------------------------------
// Header texts, badge and sizes.

TEST_F(EntityCardTest, TitleAndLocationLineFollowNameAndPlace) {
  // The title is the given title, else the entity's name, else the place. The line below holds
  // what the title leaves unsaid: nothing for an unnamed zone, and the zone once a name or a given
  // title takes its place. The space after a bare zone name is part of the expected text.
  const struct {
    const char* name;
    Entity entity;
    std::optional<QString> title;
    const char* expectedTitle;
    const char* expectedLine;
  } cases[] = {
      {"zone without a name", cardEntity("a", "Europe/Paris"), {}, "Europe/Paris", ""},
      {"zone with a name", cardEntity("a", "Europe/Paris", "Ann"), {}, "Ann", "Europe/Paris "},
      {"place with a name", cardEntity("a", lisbon(), "Bo"), {}, "Bo", "Lisbon (Europe/Lisbon)"},
      {"place without a name", cardEntity("a", lisbon()), {}, "Lisbon", "Europe/Lisbon"},
      {"given title", cardEntity("a", "Europe/Paris"), "You", "You", "Europe/Paris "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openWindow();
    EntityCard* card = addCard(c.entity, {.title = c.title});
    showWindow();
    EXPECT_EQ(card->header()->titleText(), c.expectedTitle);
    EXPECT_EQ(card->header()->locationLineText(), c.expectedLine);
    // The lines are painted: screen readers find them by their names.
    QStringList spoken;
    // Collected from all the labels, because the test only needs the title to be spoken by one of
    // them, whichever it is.
    for (auto* line : card->header()->findChildren<entity_card::ElidedLabel*>())
      spoken << line->accessibleName();
    EXPECT_TRUE(spoken.contains(c.expectedTitle)) << spoken.join('|').toStdString();
  }
}

// The badge is their offset minus mine at the shown moment, not at the present one. On 20 March
// 2027 New York is already at -4 while London is still at 0, so it reads "-4:00" where January
// gives "-5:00".
TEST_F(EntityCardTest, BadgeShowsTheDifferenceAtTheShownMoment) {
  const struct {
    const char* name;
    const char* mine;
    const char* theirs;
    std::optional<std::int64_t> custom;
    const char* text;
    QColor color;
  } cases[] = {
      {"ahead", "UTC", "Asia/Kolkata", {}, "+5:30", QColor(0x00, 0xC8, 0x53)},
      {"behind", "UTC", "America/Sao_Paulo", {}, "-3:00", QColor(0xD5, 0x00, 0x00)},
      {"same zone", "UTC", "UTC", {}, "No Difference", QColor(0x61, 0x61, 0x61)},
      {"January", "Europe/London", "America/New_York", {}, "-5:00", QColor(0xD5, 0x00, 0x00)},
      // After America's change (14 March), before Europe's (28 March).
      {"between the changes", "Europe/London", "America/New_York", test::utcMs(2027, 3, 20, 12, 0),
       "-4:00", QColor(0xD5, 0x00, 0x00)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openWindow(c.mine);
    EntityCard* card = addCard(cardEntity("a", c.theirs, "Ann"));
    // Set before the window is shown, and by another entity than the card's: the badge follows the
    // store's moment whoever owns it.
    if (c.custom)
      store->setCustomDateTime(ZonedMoment{*c.custom, test::zone(c.mine)},
                               cardEntity("me", c.mine));
    showWindow();
    EXPECT_EQ(card->header()->badgeText(), c.text);
    EXPECT_EQ(card->header()->badgeColor(), c.color);
    EXPECT_EQ(card->header()->findChild<entity_card::DifferenceBadge*>()->accessibleName(), c.text);
  }

  // The same zone reads "0:00" once the setting flips, on the open card.
  openWindow();
  EntityCard* card = addCard(cardEntity("a", "UTC", "Ann"));
  showWindow();
  // Written while the card is open, so the settle after it has to carry the change from the
  // settings box to the badge; the card is not built again.
  test::runTask(settings.set(SettingsBox::kShowZeroForNoDiff, true));
  settle();
  EXPECT_EQ(card->header()->badgeText(), "0:00");

  // The user's own card has no badge.
  EntityCard* own = addCard(cardEntity("me", "UTC"), {.hideTimeDifference = true});
  EXPECT_FALSE(own->header()->showsBadge());
}

// The table shows where the clamps bite: from density 0 the title gains 2 at +4 but loses 4 at -4,
// and the avatar gains 8 but loses only 2. The badge stays at 11 going up and shrinks to 11 - 4 /
// 1.5, about 8.33, going down.
TEST_F(EntityCardTest, SizesFollowTheDensityWithinTheirClamps) {
  const struct {
    double v;
    double title, line, badge, clock, avatar;
  } cases[] = {
      {4, 20, 12, 11, 32, 24},
      {0, 18, 10, 11, 32, 16},
      {-4, 14, 8, 11 - 4 / 1.5, 20, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    openWindow();
    EntityCard* card =
        addCard(cardEntity("a", "Europe/Paris", "Ann"), {.visualDensity = VisualDensity{0, c.v}});
    showWindow();
    const EntityCardHeader::Sizes sizes = card->header()->sizes();
    EXPECT_DOUBLE_EQ(sizes.title, c.title);
    EXPECT_DOUBLE_EQ(sizes.locationLine, c.line);
    // A tolerance here, since the expected value comes from a division by 1.5 and has no exact
    // binary form.
    EXPECT_NEAR(sizes.badge, c.badge, 1e-9);
    EXPECT_DOUBLE_EQ(card->header()->clock()->params().timeStyle.size, c.clock);
    EXPECT_DOUBLE_EQ(card->header()->avatar()->radius(), c.avatar);
    // The slider grows with the density and the card with it.
    EXPECT_EQ(card->slider()->boxGeometry().height(), qRound(60 + 4 * c.v));
    // For the three densities the card is 174, 150 and 126 px high, and the slider's box 76, 60
    // and 44.
    EXPECT_EQ(card->sizeHint().height(), qRound(16 + 110 + 6 * c.v + 8 + 16));
  }
}

// The wave peaks at the top of the slider's box: the sun on it, and the line, show whole above
// it, under the header, not cut flat at the box's edge. Only the box takes presses.
TEST_F(EntityCardTest, ASunAtNoonShowsWholeAtTheTopOfTheSlider) {
  openWindow();
  const Entity ann = cardEntity("a", lisbon(), "Ann");
  EntityCard* card = addCard(ann);
  showWindow();
  // Seconds from the place's midnight to solar noon, taken from its coordinates. It is optional,
  // so it is asserted before use.
  const std::optional<std::chrono::seconds> noon = ann.userLocation()->noon();
  ASSERT_TRUE(noon);
  // Lisbon keeps UTC in January: its midnight is UTC's.
  const std::int64_t atNoon =
      test::utcMs(2027, 1, 15, 0, 0) + std::chrono::milliseconds(*noon).count();
  // The step is a difference from the present virtual time. The day starts at 10:20:30, before
  // noon in Lisbon, so the clock moves forward.
  time->advanceBy(atNoon - time->nowMs());
  settle();
  SunlightSlider* slider = card->slider();
  const QRect box = slider->boxGeometry();
  // Exactly one disc is on the wave at this moment, so front() is the sun and not the moon.
  ASSERT_EQ(slider->renderer()->geometry().points().size(), 1u);
  const QPointF sun = slider->renderer()->geometry().points().front().value;
  // The sun's point is in the slider's coordinates and the box is in the card's, hence the
  // mapping. One pixel of slack covers the rounding in toPoint.
  EXPECT_NEAR(slider->mapTo(card, sun.toPoint()).y(), box.top(), 1.0) << "the sun sits at the peak";
  const QImage shot = card->grab().toImage();
  // Both rows lie outside the box, so a disc clipped at the box's edge would show the sky there.
  for (const int above : {2, 4}) {
    SCOPED_TRACE(above);
    const QColor pixel = shot.pixelColor(slider->mapTo(card, sun.toPoint()).x(), box.top() - above);
    EXPECT_GT(pixel.red(), 200) << "the sun's pale yellow, not the sky: "
                                << pixel.name().toStdString();
    EXPECT_GT(pixel.green(), 200);
  }
  test::saveScreenshot(shot, "entity_card_sun_at_noon");

  // A drag over the overhang moves nothing.
  const double y = box.top() - slider->y() - 2.0;
  ASSERT_GT(y, 0);
  mouse(slider, QEvent::MouseButtonPress, {100, y}, Qt::LeftButton);
  // Spelled out because drag() moves at half the widget's height, which is inside the box.
  for (double x = 100; x <= 200; x += 4) mouse(slider, QEvent::MouseMove, {x, y}, Qt::LeftButton);
  mouse(slider, QEvent::MouseButtonRelease, {200, y}, {});
  settle();
  EXPECT_EQ(timeChanged, 0);
  EXPECT_FALSE(store->isCustom());
}

// The sun at the peak reaches up under the header: a long name ends short of it, in either
// direction, and shows whole again once the sun has gone down.
TEST_F(EntityCardTest, ALongNameEndsShortOfTheSunAtNoon) {
  // Counts passes, not cases: the first uses noon on 15 January and the second noon on the 16th,
  // as the virtual clock lives on across openWindow.
  int day = 0;
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    openWindow();
    window->setLayoutDirection(direction);
    const Entity ann = cardEntity("a", lisbon(), "Bartholomew Featherstonehaugh Jones");
    EntityCard* card = addCard(ann);
    showWindow();
    // The wall clock only runs forward: each pass takes the next day's noon.
    const std::int64_t atNoon = test::utcMs(2027, 1, 15 + day++, 0, 0) +
                                std::chrono::milliseconds(*ann.userLocation()->noon()).count();
    time->advanceBy(atNoon - time->nowMs());
    settle();
    // The header has two elided labels, and the one whose full text equals the title is the name.
    // text() is the full string, while shownText() is what fits.
    entity_card::ElidedLabel* title = nullptr;
    for (auto* label : card->header()->findChildren<entity_card::ElidedLabel*>())
      if (label->text() == card->header()->titleText()) title = label;
    ASSERT_TRUE(title);
    ASSERT_EQ(card->slider()->sunReaches().size(), 1u);
    // sunReaches is in the slider's coordinates; adding the slider's position in the card makes it
    // comparable with the title's rectangle.
    const QRectF sun = card->slider()->sunReaches().front().translated(card->slider()->pos());
    const QRectF line(title->mapTo(card, QPoint()), title->size());
    // Without this overlap there would be nothing to avoid, and the checks below would pass for a
    // name that ignores the sun.
    ASSERT_TRUE(sun.intersects(line)) << "the sun reaches the name's line";

    // The width of the shortened text in the label's own font. Left to right the text grows from
    // the line's left edge towards the sun, right to left from its right edge, so each direction
    // checks the end that faces the sun.
    const double painted = QFontMetricsF(title->textFont()).horizontalAdvance(title->shownText());
    if (direction == Qt::LeftToRight)
      EXPECT_LE(line.left() + painted, sun.left());
    else
      EXPECT_GE(line.right() - painted, sun.right());
    const QString atNoonShown = title->shownText();
    test::saveScreenshot(card->grab().toImage(), direction == Qt::LeftToRight
                                                     ? "entity_card_long_name_at_noon"
                                                     : "entity_card_long_name_at_noon_rtl");

    // Half a day later the sun is off the title, so the label must work out its text again without
    // any change of name or size.
    time->advanceBy(12 * 3600 * 1000);
    settle();
    EXPECT_GT(title->shownText().size(), atNoonShown.size()) << "midnight gives the room back";
  }
}

// The sun or the moon passing under the time-difference badge would cover it: the badge steps
// out of sight while a disc crosses it, in either direction, and is back once it has passed.
TEST_F(EntityCardTest, TheBadgeIsNotDrawnUnderTheSunOrMoon) {
  // The two texts differ much in width, so the badge covers a short and a long stretch of the
  // disc's path. Sydney is at +11 in January because of its summer time.
  const struct {
    const char* zone;
    const char* badge;
  } cases[] = {{"Australia/Sydney", "+11:00"}, {"Europe/Lisbon", "No Difference"}};
  int day = 0;
  for (const auto& c : cases)
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      SCOPED_TRACE(std::string(c.zone) + (direction == Qt::LeftToRight ? " ltr" : " rtl"));
      openWindow();
      window->setLayoutDirection(direction);
      EntityCard* card = addCard(cardEntity("a", c.zone, "Tomas"));
      showWindow();
      time->advanceBy(test::utcMs(2027, 1, 15 + day++, 0, 0) - time->nowMs());
      settle();
      auto* badge = card->header()->findChild<entity_card::DifferenceBadge*>();
      ASSERT_TRUE(badge);
      ASSERT_EQ(badge->text(), c.badge);
      int covered = 0, clear = 0;
      // Through the day in ten-minute steps, the disc's whole way along the wave.
      for (int step = 0; step < 6 * 24; ++step) {
        time->advanceBy(10 * 60 * 1000);
        settle();
        // Badge and discs are both brought into the card's coordinates before they are compared.
        const QRectF box(badge->mapTo(card, QPoint()), badge->size());
        bool under = false;
        for (const QRectF& reach : card->slider()->sunReaches()) {
          const QRectF disc = reach.translated(card->slider()->pos());
          // Distance from the disc's centre to the nearest point of the badge, and 0 along an axis
          // where the centre lies within its span. A centre 3 px to the left and 4 px above gives
          // a distance of 5, so a disc with a radius over 5 covers the badge.
          const double dx = std::max({0.0, box.left() - disc.center().x(),
                                      disc.center().x() - box.right()});
          const double dy = std::max({0.0, box.top() - disc.center().y(),
                                      disc.center().y() - box.bottom()});
          under = under || std::hypot(dx, dy) < disc.width() / 2;
        }
        // The grab's background shows in the badge's rounded corner.
        const QImage drawn = badge->grab().toImage();
        // Counts pixels that differ from the top left one. Only the badge is grabbed, not the
        // card, so the sun's own pixels cannot pass for ink, and a badge that draws nothing gives
        // exactly 0.
        int ink = 0;
        for (int y = 0; y < drawn.height(); ++y)
          for (int x = 0; x < drawn.width(); ++x) ink += drawn.pixel(x, y) != drawn.pixel(0, 0);
        // Only the first covered step of each zone and direction is saved, not one picture per
        // step.
        if (under && covered == 0)
          test::saveScreenshot(card->grab().toImage(),
                               QStringLiteral("entity_card_badge_under_sun_%1")
                                   .arg(direction == Qt::LeftToRight ? "ltr" : "rtl"));
        (under ? covered : clear)++;
        if (under)
          EXPECT_EQ(ink, 0) << "drawn under the disc at step " << step;
        else
          EXPECT_GT(ink, 0) << "missing at step " << step;
      }
      // These two keep the loop honest: the disc must cross the badge at some step, and the badge
      // must be visible for most of the day. Without them a layout where the two never meet would
      // pass.
      EXPECT_GT(covered, 0) << "the disc passes the badge once a day";
      EXPECT_GT(clear, covered);
    }
}

// The header lies over the slider's upper part: the ring round a focused slider keeps below
// it, off the badge and the clock's date.
TEST_F(EntityCardTest, TheFocusRingOfASliderKeepsBelowTheHeader) {
  openWindow();
  (void)FocusVisibility::instance();
  EntityCard* card = addCard(cardEntity("a", "Asia/Tokyo", "Aki"));
  showWindow();
  // Keyboard focus exists only in an active window; until then focusWidget() is null and the Tab
  // loop would get nowhere.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The window may hand the slider the focus as it opens, before any key.
  if (QWidget* first = QApplication::focusWidget()) first->clearFocus();
  settle();
  // The picture without a ring, taken after any focus given at opening has been cleared. Every
  // later difference in the compared columns counts as ring.
  const QImage before = card->grab().toImage();
  // Tabs until the slider has the focus, at most ten times so that a broken tab order fails
  // instead of hanging. With no focus anywhere, the key goes to the window.
  for (int i = 0; i < 10 && QApplication::focusWidget() != card->slider(); ++i)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                    Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), card->slider());
  ASSERT_EQ(FocusRing::instance().target(), card->slider());
  settle();
  const QImage after = card->grab().toImage();
  const QRect slider = card->slider()->geometry();
  const int headerBottom = card->header()->geometry().bottom();
  // Header and slider must overlap, or there would be no rows under the header to check.
  ASSERT_GT(headerBottom, slider.top());
  // Counts rows, both ends included, in which one of the slider's four leftmost columns changed.
  // The left side of the ring runs down there, and the break makes a row count once however many
  // of its pixels differ.
  const auto changedRows = [&](int from, int to) {
    int changed = 0;
    for (int y = from; y <= to; ++y)
      for (int x = slider.left(); x < slider.left() + 4; ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) {
          ++changed;
          break;
        }
    return changed;
  };
  EXPECT_EQ(changedRows(slider.top(), headerBottom), 0) << "no ring under the header";
  EXPECT_GT(changedRows(headerBottom + 1, slider.bottom()), 4) << "a ring below it";
}

TEST_F(EntityCardTest, EdgePaddingFollowsTheTextDirection) {
  openWindow();
  EntityCard* card = addCard(cardEntity("a", "Asia/Tokyo", "Cleo"));
  showWindow();
  EntityCardHeader* header = card->header();
  // The distance of each to its nearer edge, so the same numbers come out whichever side it stands
  // on. right() is the last column inside, hence the extra 1: at x 10 and 30 px wide in a 400 px
  // header, the gaps are 10 and 360, and the smaller is kept.
  const auto gaps = [&] {
    const QRect avatar(header->avatar()->mapTo(header, QPoint()), header->avatar()->size());
    const QRect clock(header->clock()->mapTo(header, QPoint()), header->clock()->size());
    return std::pair{std::min(avatar.left(), header->width() - 1 - avatar.right()),
                     std::min(clock.left(), header->width() - 1 - clock.right())};
  };
  const auto ltr = gaps();
  EXPECT_GT(ltr.first, 0);
  EXPECT_GT(ltr.second, 0);
  // Mirrored, the avatar and the clock keep their distance from the card's edges.
  window->setLayoutDirection(Qt::RightToLeft);
  settle();
  EXPECT_LT(header->clock()->x(), header->width() / 2);
  // Equal pairs mean that the paddings swapped sides together with the widgets. A padding tied to
  // left or right would change one of the gaps.
  EXPECT_EQ(gaps(), ltr);
}

// A pulsing card is drawn through an effect's picture, whose painter starts left to right.
TEST(ElidedLabelTest, StartsAtTheLeadingEdgeAlsoWhenDrawnThroughAnEffect) {
  // At 1.0 the text keeps its size, while 1.035 scales the holder and its label as a pulse does.
  // Both must place the text alike.
  for (const double scale : {1.0, 1.035}) {
    SCOPED_TRACE(scale);
    QWidget frame;
    frame.resize(200, 24);
    auto* holder = new QWidget(&frame);
    // Only the holder is set right to left and the label inherits it; the frame around them keeps
    // the default direction.
    holder->setLayoutDirection(Qt::RightToLeft);
    holder->resize(200, 24);
    auto* label = new entity_card::ElidedLabel(holder);
    QFont font;
    font.setPixelSize(16);
    label->setStyle(font, Qt::red);
    label->setText("Ann");
    label->setGeometry(0, 0, 200, 24);
    setPaintedScale(holder, scale);
    const QImage shot = frame.grab().toImage();
    int leftmostInk = shot.width();
    // Looks for the leftmost clearly red pixel. The text is red and the background has about as
    // much green as red, so the difference singles out the glyphs.
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (const QRgb c = shot.pixel(x, y); qRed(c) - qGreen(c) > 80)
          leftmostInk = std::min(leftmostInk, x);
    // "Ann" at 16 px is far narrower than 80 px. Set against the right edge of a 200 px label it
    // starts beyond 120; set against the left edge it would start near 0.
    EXPECT_GT(leftmostInk, 120);
  }
}

// The margin counts only for a framed card. In the 400 px window its outline is 400 - 10 - 10 =
// 380 wide, and 118 high, the 110 + 8 of the density test without the outer margins.
TEST_F(EntityCardTest, FramedOffDropsMarginAndCorners) {
  openWindow();
  EntityCard* framed = addCard(cardEntity("a", "Europe/Paris"), {.margin = QMargins(10, 4, 10, 4)});
  EntityCard* flat =
      addCard(cardEntity("b", "Europe/Paris"), {.framed = false, .margin = QMargins(10, 4, 10, 4)});
  showWindow();
  EXPECT_EQ(framed->outlineRect(), QRectF(10, 4, 380, 118));
  EXPECT_EQ(flat->outlineRect(), QRectF(flat->rect()));
  EXPECT_EQ(flat->sky()->geometry(), flat->rect());
  // The framed card's corner shows the page, the flat card's corner the sky.
  const QImage shot = window->grab().toImage();
  const QColor page = theme.theme().pageBackground;
  // The outline's own corner pixel lies outside the rounded corner, so the page shows through; 20
  // px further in on both axes is the card's sky.
  EXPECT_EQ(shot.pixelColor(10, 4), page);
  EXPECT_NE(shot.pixelColor(10 + 20, 4 + 20), page);
  EXPECT_NE(shot.pixelColor(flat->geometry().topLeft()), page);

  // Turning the frame off moves margin and corners to none over 300 ms.
  framed->setParams(framed->entity(), {.framed = false, .margin = QMargins(10, 4, 10, 4)});
  // Stops half way, where the left margin must lie strictly between 10 and 0 and the corners must
  // still be round. That tells an animation from a jump.
  animation.advance(EntityCard::kOutlineMs / 2);
  const QRectF halfway = framed->outlineRect();
  EXPECT_GT(halfway.left(), 0);
  EXPECT_LT(halfway.left(), 10);
  EXPECT_GT(framed->outlineRadii().topLeft, 0);
  // Half the duration has already passed, so this goes beyond the end and the outline must rest at
  // the full rectangle without overshooting.
  animation.advance(EntityCard::kOutlineMs);
  EXPECT_EQ(framed->outlineRect(), QRectF(framed->rect()));
  EXPECT_TRUE(framed->outlineRadii().isZero());
}

TEST_F(EntityCardTest, TrailingViewAndClockCrossFade) {
  openWindow();
  EntityCard* card = addCard(cardEntity("a", "Europe/Paris", "Ann"));
  showWindow();
  ASSERT_TRUE(card->header()->clock());
  auto* handle = new QWidget;
  handle->setFixedSize(24, 24);
  // A copy of the current set, so that only `trailing` changes. setParams takes the whole set and
  // would put anything left out back to its default.
  EntityCardParams params = card->params();
  params.trailing = handle;
  card->setParams(card->entity(), params);
  EXPECT_EQ(card->header()->trailing(), handle);
  EXPECT_TRUE(card->header()->clock());  // still fading out
  // The view on its way out lives until the fade ends and then goes through deleteLater, so the
  // clock disappears only after both the advance and the DeferredDelete pass.
  animation.advance(EntityCardHeader::kSwitchMs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card->header()->clock());
  // The way back: clearing `trailing` has to build a new clock, since the first one has been
  // deleted.
  params.trailing = nullptr;
  card->setParams(card->entity(), params);
  animation.advance(EntityCardHeader::kSwitchMs);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(card->header()->clock());
  EXPECT_FALSE(card->header()->trailing());
}

// ---------------------------------------------------------------------------------------------
// The context menu.

TEST_F(EntityCardTest, ContextMenuOffersViewDetailsAndShare) {
  openWindow();
  int taps = 0;
  std::vector<std::string> shared;
  auto* actions = new IntentActions(window.get());
  // Share is not a callback on the card. It is raised as an intent and handled by the
  // IntentActions set up on the window above it.
  actions->setAction<ShareEntityIntent>(
      [&](const ShareEntityIntent& intent) { shared.push_back(intent.entity.id()); });
  EntityCard* plain = addCard(cardEntity("a", "Europe/Paris"));
  EntityCard* withMenu = addCard(cardEntity("b", "Europe/Paris"), {.showContextMenu = true});
  EntityCard* withTap =
      addCard(cardEntity("c", "Europe/Paris"), {.onTap = [&] { ++taps; }, .showContextMenu = true});
  showWindow();

  // Sends a right click's event straight to the card and looks for the menu by its object name
  // among the card's children. Null means that the card opened none.
  auto request = [](EntityCard* card) -> QMenu* {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            card->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(card, &event);
    QMenu* menu = card->findChild<QMenu*>("EntityCardMenu");
    if (menu) menu->setObjectName("seen");  // the next request finds its own menu
    return menu;
  };
  // Without showContextMenu the request must leave no menu behind.
  EXPECT_FALSE(request(plain));

  QMenu* menu = request(withMenu);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "View details");
  EXPECT_EQ(menu->actions()[1]->text(), "Share");
  menu->actions()[0]->trigger();  // no onTap: nothing happens
  menu->actions()[1]->trigger();
  // Only the sharing card's id arrives. This also shows that the first entry, triggered with no
  // onTap, did not stop the second.
  EXPECT_EQ(shared, std::vector<std::string>{"b"});

  menu = request(withTap);
  menu->actions()[0]->trigger();
  EXPECT_EQ(taps, 0);  // after the frame
  // The tap is held back until a frame has been painted, so the repaint comes first and the event
  // round after it lets the callback run.
  window->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(taps, 1);

  // Without a handler above, Share does nothing.
  actions->setAction<ShareEntityIntent>({});
  delete actions;
  // The card with the tap must not add a second entry now that nobody handles the intent, so the
  // list still holds just the one from before.
  request(withTap)->actions()[1]->trigger();
  EXPECT_EQ(shared.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Picking a time on the card.

TEST_F(EntityCardTest, PickedTimeBecomesTheStartOfItsMinuteInTheEntitysZone) {
  // The whole way from a click on the clock to the store. The typed 09:30 PM is read in the
  // entity's zone, not the user's: the instant is 02:30 UTC on 16 January, yet in New York it is
  // still the 15th.
  openWindow();
  int picked = 0, closed = 0;
  EntityCard* card =
      addCard(cardEntity("a", "America/New_York", "Bea"),
              {.onTimePicked = [&] { ++picked; }, .onTimePickerClosed = [&] { ++closed; }});
  showWindow();
  QWidget* clock = card->header()->clock();
  click(clock, clock->rect().center());
  VellDateTimePicker* picker = openPicker();
  ASSERT_TRUE(picker);
  // It starts on now in New York: 05:20 on 15 January.
  EXPECT_EQ(picker->dateField()->text(), "15/01/2027");
  EXPECT_EQ(picker->timeField()->text(), "05:20 AM");
  // The field already holds the current time, so it is emptied first. Only digits and the letters
  // of the day period are typed, without the colon or the space of the text shown above.
  picker->timeField()->clear();
  QTest::keyClicks(picker->timeField(), "0930pm");
  tap(picker->okButton());
  settle();
  ASSERT_TRUE(store->customDateTime());
  EXPECT_EQ(store->focalEntity()->id(), "a");
  const ZonedTime at = test::zone("America/New_York")->at(store->customDateTime()->instantMs);
  EXPECT_EQ(at.fields, (CivilTime{2027, 1, 15, 21, 30, 0}));  // now is 10:20:30 UTC
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(timeChanged, 0);  // onTimePicked takes its place
  // The close is reported after a pick as well as after a cancel, once for each sheet.
  EXPECT_EQ(closed, 1);
}

// A cancelled sheet drops what was typed and calls neither change callback, but the owner still
// hears that it closed.
TEST_F(EntityCardTest, CancelWritesNothingAndStillReportsTheClose) {
  openWindow();
  int closed = 0;
  EntityCard* card =
      addCard(cardEntity("a", "Europe/Paris"), {.onTimePickerClosed = [&] { ++closed; }});
  showWindow();
  // Opens the sheet through the header directly, the same picker that a click on the clock leads
  // to.
  auto task = card->header()->pickTime();
  VellDateTimePicker* picker = openPicker();
  ASSERT_TRUE(picker);
  QTest::keyClicks(picker->timeField(), "1111am");
  tap(picker->cancelButton());
  settle();
  EXPECT_FALSE(store->customDateTime());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(timeChanged, 0);

  // Without onTimePicked, a pick calls onTimeChanged.
  task = card->header()->pickTime();
  // Accepted untouched, so the time offered becomes the custom time. Pressing OK counts as a pick
  // even when nothing was edited.
  tap(openPicker()->okButton());
  settle();
  EXPECT_TRUE(store->customDateTime());
  EXPECT_EQ(timeChanged, 1);
  EXPECT_EQ(closed, 2);
}

// The sheet belongs to the window and outlives the card that opened it. Its result then has no
// card to go to: nothing is stored, and the card's own callbacks stay silent.
TEST_F(EntityCardTest, CardGoneWhileTheSheetIsOpenWritesNothing) {
  openWindow();
  int closed = 0;
  EntityCard* card =
      addCard(cardEntity("a", "Europe/Paris"), {.onTimePickerClosed = [&] { ++closed; }});
  showWindow();
  auto task = card->header()->pickTime();
  VellDateTimePicker* picker = openPicker();
  ASSERT_TRUE(picker);
  // Deleted between opening the sheet and pressing OK, the moment at which the waiting pick could
  // still touch the card or its header.
  delete card;
  tap(picker->okButton());
  settle();
  EXPECT_FALSE(store->customDateTime());
  EXPECT_EQ(closed, 0);
}

// Berlin's clocks go from 02:00 to 03:00 on 28 March 2027, so 02:30 does not exist that day. It is
// moved on by the missing hour to 03:30 at offset +2, which is 01:30 UTC.
TEST_F(EntityCardTest, WallTimeInASpringForwardGapMovesForward) {
  openWindow();
  EntityCard* card = addCard(cardEntity("a", "Europe/Berlin"));
  showWindow();
  auto task = card->header()->pickTime();
  VellDateTimePicker* picker = openPicker();
  ASSERT_TRUE(picker);
  picker->dateField()->clear();
  // Day, month, year, the order in which the field showed 15/01/2027 above.
  QTest::keyClicks(picker->dateField(), "28032027");
  picker->timeField()->clear();
  QTest::keyClicks(picker->timeField(), "0230am");
  tap(picker->okButton());
  settle();
  ASSERT_TRUE(store->customDateTime());
  const ZonedTime at = test::zone("Europe/Berlin")->at(store->customDateTime()->instantMs);
  EXPECT_EQ(at.fields.hour, 3);
  EXPECT_EQ(at.fields.minute, 30);
  EXPECT_EQ(at.period.offset, std::chrono::hours(2));
}

// The first frame of a new card shows its own place's sky, not the one its sky view was made
// with: the animation clock never runs here, so a transition would still show that one.
TEST_F(EntityCardTest, TheFirstFrameShowsEachCardsOwnSky) {
  openWindow();
  EntityCard* tokyo = addCard(cardEntity("a", "Asia/Tokyo", "Aki"));
  EntityCard* lima = addCard(cardEntity("b", "America/Lima", "Bea"));
  showWindow();
  for (EntityCard* card : {tokyo, lima}) {
    SCOPED_TRACE(card->entity().id());
    const SkyState& sky = card->sky()->state();
    // No run in progress, the painted frame equal to the target and full opacity: together they
    // rule out a sky that is still fading in from another place.
    EXPECT_TRUE(std::holds_alternative<SkyState::Idle>(sky.run()));
    EXPECT_EQ(sky.painted(), sky.targetFrame());
    EXPECT_DOUBLE_EQ(card->sky()->paintedOpacity(), 1.0);
  }
  // 19:20 in Tokyo and 05:20 in Lima are different skies.
  EXPECT_FALSE(tokyo->sky()->state().painted() == lima->sky()->state().painted());
}

TEST_F(EntityCardTest, HeaderTextReadsOnTheNightSkyInTheLightTheme) {
  // Before openWindow, which copies the page background out of the theme into the window's
  // palette.
  theme.setTheme(getLightTheme(0));
  openWindow("UTC", 420);
  // 00:20 on the default day: night.
  EntityCard* night = addCard(cardEntity("n", "Pacific/Honolulu", "Kai"));
  EntityCard* plain = addCard(cardEntity("p", "Pacific/Honolulu", "Pia"), {.showSky = false});
  showWindow();
  // Lets running transitions end, so that the ink read below is the final one.
  animation.advance(1000);
  settle();
  const ColorScheme& colors = theme.theme().colors;
  const QColor ink = night->header()->ink();
  // All three colours of the night gradient are tried, because the text may lie over any part of
  // it. The ink is first blended over the sky at the opacity it is drawn with, and 4.5 is the WCAG
  // AA minimum for normal text.
  for (int i = 0; i < 3; ++i) {
    const QColor sky = gradient(SkyPhase::night).colors()[i].toQColor();
    EXPECT_GE(
        contrastRatio(composedOver(withOpacity(ink, EntityCardHeader::kInkOpacity), sky), sky), 4.5)
        << i;
  }
  EXPECT_EQ(night->header()->clock()->params().timeStyle.color,
            withOpacity(ink, EntityCardHeader::kInkOpacity));
  // Without a sky behind it the header stands on a plain surface, so the same night hour leaves
  // the theme's ink alone.
  EXPECT_EQ(plain->header()->ink(), colors.onSurface);
  test::saveScreenshot(window->grab(QRect(0, 0, 420, 400)).toImage(), "entity_cards_light_theme");

  // Sunrise there, a bright sky: the theme's ink again.
  store->setCustomDateTime(ZonedMoment{test::utcMs(2027, 1, 15, 17, 0, 0), test::zone("UTC")},
                           night->entity());
  settle();
  // 17:00 UTC is 07:00 in Honolulu. The ink follows the sky shown for the chosen moment, not the
  // wall clock, which still says night there.
  EXPECT_EQ(night->header()->ink(), colors.onSurface);
}

// ---------------------------------------------------------------------------------------------
// Screenshots.

TEST_F(EntityCardTest, ScreenshotsOfTheHomeRowOwnAndClockOnlyCardsAndThePicker) {
  // Four set-ups in one picture: two home rows, of which the first also has the menu, a clock-only
  // card without sky or frame, and the user's own card without a badge. The wall clock stands
  // still, so the picture shows the same moment on every run.
  openWindow("Europe/London", 420);
  addCard(cardEntity("a", "Asia/Kolkata", "Priya"), {.height = 110,
                                                     .sliderHeight = 65,
                                                     .margin = QMargins(10, 4, 10, 4),
                                                     .horizontalPadding = 10,
                                                     .showContextMenu = true});
  addCard(cardEntity("b", lisbon(), "Bo"), {.height = 110,
                                            .sliderHeight = 65,
                                            .margin = QMargins(10, 4, 10, 4),
                                            .horizontalPadding = 10});
  addCard(
      cardEntity("c", "America/New_York"),
      {.height = 130, .sliderHeight = 100, .clockOnly = true, .showSky = false, .framed = false});
  addCard(cardEntity("me", "Europe/London", "Sam"), {.height = 110,
                                                     .sliderHeight = 60,
                                                     .hideTimeDifference = true,
                                                     .borderRadius = {24, 24, 0, 0},
                                                     .margin = QMargins(),
                                                     .horizontalPadding = 14});
  showWindow();
  animation.advance(1000);
  settle();
  const QImage cards = window->grab(QRect(0, 0, 420, 530)).toImage();
  test::saveScreenshot(cards, "entity_cards");
  // The top 130 rows, which hold the first card, at twice their size to make small text and edges
  // easier to judge.
  test::saveScreenshot(cards.copy(0, 0, 420, 130).scaled(840, 260), "entity_card_home_row_zoom");

  // Children are listed in the order they were added, so this is the first home row.
  auto* card = window->findChildren<EntityCard*>()[0];
  auto task = card->header()->pickTime();
  ASSERT_TRUE(openPicker());
  // openPicker advances only the sheet's entrance; one more second lets the picker's other
  // animations come to rest before the picture.
  animation.advance(1000);
  QCoreApplication::processEvents();
  test::saveScreenshot(window->grab().toImage(), "entity_card_picker_sheet");
}

}  // namespace
}  // namespace meridale
