#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <set>
#include <utility>

#include "app/l10n/localization_scope.h"
#include "app/pages/home/entities_list_view.h"
#include "app/pages/home/entity_item_view.h"
#include "app/pages/home/home_search.h"
#include "app/pages/home/home_store.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "app/pages/home/tests/named_events_analytics.h"
#include "app/routing/app_routes.h"
#include "app/routing/route_arguments.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/entity_card/entity_card_header.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/kit/quiet_paint_cache.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/date_time_helper_ext.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/box_store/box_store.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using namespace home_test;
using ListIds = std::vector<std::string>;

// Signed in as u1 with entities a ("Cleo", "work"), b ("Ana", "gym"), c ("Bea", "gym"), with
// `withD` also d ("Dara", "gym"), and `more` untagged ones after them (m10, m11 …, so the
// custom order and the ids sort alike), with `aTwice` the account's order lists a twice at its
// head. Unless `show` is false the list is shown and settled.
struct ListSetup {
  bool withD = false;
  bool aTwice = false;
  int more = 0;
  bool show = true;
};

class EntitiesListViewTest : public AppManagerTest {
 protected:
  explicit EntitiesListViewTest(ListSetup setup = {}) {
    auth.signInAs("u1");
    std::vector<std::string> ids{"a", "b", "c"};
    TagSlots tags{{"a", {"work"}}, {"b", {"gym"}}, {"c", {"gym"}}};
    std::vector<Entity> followed{placed("a", zoneNamed("Asia/Tokyo"), "Cleo"),
                                 placed("b", zoneNamed("America/New_York"), "Ana"),
                                 placed("c", zoneNamed("Europe/Paris"), "Bea")};
    if (setup.withD) {
      ids.push_back("d");
      tags.emplace("d", std::vector<std::string>{"gym"});
      followed.push_back(placed("d", zoneNamed("Australia/Sydney"), "Dara"));
    }
    if (setup.aTwice) ids.insert(ids.begin(), "a");
    const char* const zones[] = {"Asia/Tokyo", "America/New_York", "Europe/Paris"};
    for (int i = 0; i < setup.more; ++i) {
      const std::string id = "m" + std::to_string(10 + i);
      ids.push_back(id);
      followed.push_back(placed(id, zoneNamed(zones[i % 3]), id));
    }
    cache("u1", account("u1", ids).copyWith({.tags = tags}),
          placed("u1", zoneNamed("Europe/Lisbon"), "Me"), followed);
    runTask(store->_initFromCache());
    runTask(StatService::init(auth, {.analytics = analytics}));
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
    prefs = std::make_shared<PreferencesStore>(dir.path() + "/preferences.json");
    runTask(EventsRecorder::init(prefs));
    HomeStoreOptions options{.appManager = store.get(), .nowMs = [] { return kJanuary; }};
    options.saveEntityIdsOrder = [this](std::vector<std::string> ids) -> QCoro::Task<bool> {
      saved.push_back(ids);
      co_return true;
    };
    home = std::make_unique<HomeStore>(timeControls, SettingsBox(*settings), std::move(options));
    AncestorLookup::provide(&view, &clock);
    AncestorLookup::provide(&view, &theme);
    new LocalizationScope(&view, AppLocale(u"en"));
    view.resize(400, 760);
    list = new EntitiesListView(view, *home, *settings);
    if (!setup.show) return;
    view.show();
    settle();
  }
  ~EntitiesListViewTest() override {
    delete list;
    home.reset();
    runTask(EventsRecorder::reset());
    StatService::dispose();
  }

  void settle() {
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
    clock.advance(EntityItemView::kFilterMs);
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
  }
  ListIds rowIds() const {
    ListIds ids;
    for (QWidget* row : view.rows())
      ids.push_back(static_cast<EntityItemView*>(row)->entity().id());
    return ids;
  }
  qint64 reorderEvents() {
    const auto record =
        runTask(EventsRecorder::instance().getRecordFor(usage_events::kEntityReordered));
    return record ? record->count : 0;
  }
  void restoreOrder() {
    std::vector<Entity> byId;
    for (const char* id : {"a", "b", "c"})
      for (const Entity& e : home->entities())
        if (e.id() == id) byId.push_back(e);
    runTask(home->updateSortedEntities(toEntityList(byId)));
    settle();
  }
  // Adds `entity` at the end while the view is hidden, as the add page covers home, then shows
  // the view again.
  void addWhileHidden(Entity entity) {
    view.hide();
    std::vector<Entity> more;
    for (const Entity& e : home->entities()) more.push_back(e);
    more.push_back(std::move(entity));
    runTask(home->updateSortedEntities(toEntityList(more)));
    settle();
    view.show();
    settle();
  }
  // The view's y just above the bottom of the last row.
  int belowLast() const { return view.rows().back()->geometry().bottom() - 5; }
  // Presses on the row showing `id`, moves to the view's `toY` in steps, and lets go.
  void dragRow(const std::string& id, int toY) {
    QWidget* area = list->rowFor(id)->dragArea();
    ASSERT_TRUE(area->isVisible());
    const QPoint start(200, area->height() / 2);
    QTest::mousePress(area, Qt::LeftButton, {}, start);
    const QPoint from = area->mapTo(view.viewport(), start);
    for (int step = 1; step <= 10; ++step) {
      const QPoint to(200, from.y() + (toY - from.y()) * step / 10);
      QTest::mouseMove(area, area->mapFrom(view.viewport(), to));
      clock.advance(20);
    }
    QTest::mouseRelease(area, Qt::LeftButton, {}, area->mapFrom(view.viewport(), QPoint(200, toY)));
    settle();
  }

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<NamedEventsAnalytics> analytics = std::make_shared<NamedEventsAnalytics>();
  TimeControlsStore timeControls{{.myLocation = ZoneDatabase::utc()}};
  std::unique_ptr<HomeStore> home;
  std::vector<ListIds> saved;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  PinnedScrollContent view;
  EntitiesListView* list = nullptr;
};

TEST_F(EntitiesListViewTest, DropStoresTheNewOrderOnce) {
  struct Case {
    const char* name;
    std::string moved;
    int toY;  // -1: below the last row, -2: just below its own middle
    ListIds after;
  };
  const Case cases[] = {
      {"first below last", "a", -1, {"b", "c", "a"}},
      {"last above first", "c", 5, {"c", "a", "b"}},
      {"first back in place", "a", -2, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home->setIsReorderable(true);
    settle();
    saved.clear();
    const qint64 before = reorderEvents();
    const long statsBefore = analytics->count("entity_reordered");
    const bool moves = c.after != rowIds();
    const int middle = list->rowFor(c.moved)->geometry().center().y();
    dragRow(c.moved, c.toY == -1 ? belowLast() : c.toY == -2 ? middle + 10 : c.toY);
    EXPECT_EQ(rowIds(), c.after);
    EXPECT_EQ(saved.size(), moves ? 1u : 0u);
    if (moves && !saved.empty()) {
      EXPECT_EQ(saved[0], c.after);
    }
    EXPECT_EQ(reorderEvents() - before, moves ? 1 : 0);
    EXPECT_EQ(analytics->count("entity_reordered") - statsBefore, moves ? 1 : 0);
    // Back to a, b, c for the next case.
    home->setIsReorderable(false);
    restoreOrder();
  }
}

TEST_F(EntitiesListViewTest, DragFromAnotherSortMovesTheRowUnderThePointer) {
  home->setSortBy(SortBy::name);
  home->setIsReorderable(true);
  settle();
  ASSERT_EQ(rowIds(), (ListIds{"b", "c", "a"}));  // Ana, Bea, Cleo
  // The drag switches to a, b, c first; b is dragged to the top.
  dragRow("b", 5);
  EXPECT_EQ(home->sortBy(), SortBy::custom);
  EXPECT_EQ(rowIds(), (ListIds{"b", "a", "c"}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (ListIds{"b", "a", "c"}));
}

TEST_F(EntitiesListViewTest, FilteredRowsKeepTheirIndex) {
  home->setSelectedTags({"gym"});
  home->setIsReorderable(true);
  settle();
  EXPECT_EQ(list->rowFor("a")->height(), 0);
  // c above b: a stays first, hidden.
  dragRow("c", 5);
  EXPECT_EQ(rowIds(), (ListIds{"a", "c", "b"}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (ListIds{"a", "c", "b"}));
}

TEST_F(EntitiesListViewTest, ResortMovesRowsAndFilterHidesOverTime) {
  std::map<std::string, QWidget*> before;
  for (const char* id : {"a", "b", "c"}) before[id] = list->rowFor(id);
  home->setSortBy(SortBy::name);
  settle();
  EXPECT_EQ(rowIds(), (ListIds{"b", "c", "a"}));
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(list->rowFor(id), before[id]);

  // "work" hides b and c over the filter time.
  const int full = list->rowFor("b")->height();
  home->setSelectedTags({"work"});
  WidgetObserver::flushAll();
  clock.advance(EntityItemView::kFilterMs / 2);
  QCoreApplication::processEvents();
  EXPECT_GT(list->rowFor("b")->height(), 0);
  EXPECT_LT(list->rowFor("b")->height(), full);
  clock.advance(EntityItemView::kFilterMs);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->rowFor("b")->height(), 0);
  EXPECT_EQ(list->rowFor("a")->height(), full);
  // A tag no listed entity carries hides nothing.
  home->setSelectedTags({"gone"});
  settle();
  EXPECT_EQ(list->rowFor("b")->height(), full);
}

TEST_F(EntitiesListViewTest, ChangedEntityReplaysTheEntryUnlessReordering) {
  EntityItemView* row = list->rowFor("b");
  EXPECT_EQ(row->card()->y(), 0);  // the first show has no entry
  row->setEntity(placed("b", zoneNamed("America/New_York"), "Anabel"));
  EXPECT_EQ(row->card()->y(), EntityItemView::kEntrySlide);
  clock.advance(EntityItemView::kEntryMs / 2);
  EXPECT_GT(row->card()->y(), 0);
  clock.advance(EntityItemView::kEntryMs);
  EXPECT_EQ(row->card()->y(), 0);

  home->setIsReorderable(true);
  settle();
  row->setEntity(placed("b", zoneNamed("America/New_York"), "Ana"));
  EXPECT_EQ(row->card()->y(), 0);
}

TEST_F(EntitiesListViewTest, AnEntityAddedWhileTheListIsHiddenHasItsCardWhenShownAgain) {
  addWhileHidden(placed("n", zoneNamed("Europe/Rome"), "Mia"));
  ASSERT_TRUE(list->rowFor("n"));
  EXPECT_TRUE(list->rowFor("n")->card());
  EXPECT_TRUE(list->rowFor("n")->card()->isInSight());
}

TEST_F(EntitiesListViewTest, TapOpensTheEntityPageAndGivesHomeItsTitleBack) {
  Router router(appRouterConfig("/home", [] { return test::onboardedUser(); }));
  AncestorLookup::provide(&view, &router);
  std::vector<QString> titles;
  const auto sent = QObject::connect(
      &SystemTitleStream::instance(), &SystemTitleStream::titleSent,
      [&](const std::optional<QString>& title) { titles.push_back(title.value_or("none")); });

  EntityCardHeader* header = list->rowFor("b")->card()->header();
  QTest::mouseClick(header->titleBlock(), Qt::LeftButton);
  EXPECT_EQ(router.currentLocation(), "/entity/b");
  const auto* args = std::any_cast<EntityPageArgs>(&router.currentPage().argument);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->id, "b");
  ASSERT_TRUE(args->entity.has_value());
  EXPECT_EQ(args->entity->id(), "b");
  EXPECT_FALSE(args->openLocationSearch);
  EXPECT_FALSE(args->isOwnEntity);

  titles.clear();
  router.pop();
  QCoreApplication::processEvents();
  EXPECT_EQ(router.currentLocation(), "/home");
  EXPECT_EQ(titles, (std::vector<QString>{"Home"}));
  QObject::disconnect(sent);
}

class RepeatedEntryListTest : public EntitiesListViewTest {
 protected:
  RepeatedEntryListTest() : EntitiesListViewTest({.aTwice = true}) {}
};

TEST_F(RepeatedEntryListTest, ADropMovesTheRowDraggedAndStoresEachEntityOnce) {
  home->setIsReorderable(true);
  settle();
  ASSERT_EQ(rowIds(), (ListIds{"a", "b", "c"}));
  dragRow("c", 5);
  EXPECT_EQ(rowIds(), (ListIds{"c", "a", "b"}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (ListIds{"c", "a", "b"}));
}

class FourCardListTest : public EntitiesListViewTest {
 protected:
  FourCardListTest() : EntitiesListViewTest({.withD = true}) {}
};

TEST_F(FourCardListTest, ScreenshotInReorderMode) {
  home->setSelectedTags({"gym"});
  home->setIsReorderable(true);
  settle();
  view.widget()->adjustSize();
  const QImage shot = view.grab().toImage();
  test::saveScreenshot(shot, "home_list_reorder");
  EXPECT_EQ(list->rowFor("a")->height(), 0);
  for (const char* id : {"b", "c", "d"}) {
    EntityItemView* row = list->rowFor(id);
    EXPECT_TRUE(row->dragArea()->isVisible());
    EXPECT_GT(row->height(), 0);
  }
  EXPECT_EQ(list->rowFor("b")->y(), 0);  // the hidden first row takes no space
}

TEST_F(FourCardListTest, AltArrowsMoveTheFocusedRowAndStoreTheOrderAsADropDoes) {
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  const auto press = [&](const std::string& id, Qt::Key key) {
    SunlightSlider* slider = list->rowFor(id)->card()->slider();
    slider->setFocus();
    QTest::keyClick(slider, key, Qt::AltModifier);
    settle();
  };
  // Outside reorder mode the keys move nothing.
  press("c", Qt::Key_Up);
  EXPECT_EQ(rowIds(), (ListIds{"a", "b", "c", "d"}));
  EXPECT_TRUE(saved.empty());

  home->setIsReorderable(true);
  settle();
  const qint64 events = reorderEvents();
  const long stats = analytics->count("entity_reordered");
  press("c", Qt::Key_Up);
  EXPECT_EQ(rowIds(), (ListIds{"a", "c", "b", "d"}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (ListIds{"a", "c", "b", "d"}));
  EXPECT_EQ(reorderEvents() - events, 1);
  EXPECT_EQ(analytics->count("entity_reordered") - stats, 1);
  EXPECT_TRUE(list->rowFor("c")->isAncestorOf(QApplication::focusWidget()));
  press("c", Qt::Key_Down);
  EXPECT_EQ(rowIds(), (ListIds{"a", "b", "c", "d"}));
  press("d", Qt::Key_Down);  // already last
  EXPECT_EQ(saved.size(), 2u);

  // A row the filter closes is passed over, and the first row shown stays first.
  home->setSelectedTags({"gym"});
  home->setIsReorderable(true);
  settle();
  press("c", Qt::Key_Up);
  EXPECT_EQ(rowIds(), (ListIds{"a", "c", "b", "d"}));
  press("c", Qt::Key_Up);
  EXPECT_EQ(rowIds(), (ListIds{"a", "c", "b", "d"}));
  EXPECT_EQ(saved.size(), 3u);
}

// Tab rings the cards' controls; the list itself, with nothing to name it, is no stop.
TEST_F(FourCardListTest, TabNeverStopsOnTheListItself) {
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  list->rowFor("a")->card()->slider()->setFocus(Qt::TabFocusReason);
  std::set<QWidget*> seen;
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), &view);
    seen.insert(QApplication::focusWidget());
  }
  EXPECT_GE(seen.size(), 4u);
}

// Thirty rows of which five fit the view: shown, but not yet painted.
class LongListTest : public EntitiesListViewTest {
 protected:
  LongListTest() : EntitiesListViewTest({.more = 27, .show = false}) { view.show(); }

  // The rows made, in display order.
  std::vector<EntityItemView*> rows() const { return list->rows(); }
  // The row shown `index`-th, made or not.
  EntityItemView* rowAt(qsizetype index) const { return list->rowFor(list->shown()[index].id()); }
  // The rows made with their card, in display order.
  ListIds made() const {
    ListIds ids;
    for (EntityItemView* row : rows())
      if (row->card()) ids.push_back(row->entity().id());
    return ids;
  }
  // Lets the view paint and the idle time run until every row has its card.
  bool allMade() {
    return QTest::qWaitFor([&] { return made().size() == rows().size(); }, 5000);
  }
};

TEST_F(LongListTest, AnEntityAddedWhileTheListIsHiddenIsScrolledIntoViewWhenShownAgain) {
  ASSERT_TRUE(allMade());
  addWhileHidden(placed("n", zoneNamed("Europe/Rome"), "Mia"));
  ASSERT_EQ(list->shown().back().id(), "n");
  EntityItemView* row = list->rowFor("n");
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->card());
  EXPECT_TRUE(row->card()->isInSight());
  const QRect seen(view.widget()->mapFrom(view.viewport(), QPoint(0, 0)), view.viewport()->size());
  EXPECT_TRUE(seen.contains(row->geometry())) << "the whole card";
  // Entities arriving while the list is shown leave the scroll where the user put it.
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(0);
  std::vector<Entity> more;
  for (const Entity& e : home->entities()) more.push_back(e);
  more.push_back(placed("o", zoneNamed("Europe/Oslo"), "Ola"));
  runTask(home->updateSortedEntities(toEntityList(more)));
  settle();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(LongListTest, MakesTheVisibleCardsFirstAndTheRestAfterThePaint) {
  ASSERT_EQ(list->shown().size(), 30);
  // Before the first paint only the rows in the view, none below it.
  const int visible = view.viewport()->height();
  for (EntityItemView* row : rows()) {
    SCOPED_TRACE(row->entity().id());
    EXPECT_EQ(bool(row->card()), row->y() < visible);
  }
  ASSERT_LT(made().size(), 10u);
  // The extent counts every row at its card's height before the cards exist.
  QScrollBar* bar = view.verticalScrollBar();
  const int extent = bar->maximum();
  const int rowHeight = rows().front()->height();
  EXPECT_EQ(view.widget()->height(), 30 * rowHeight);

  bar->setValue(extent);
  EXPECT_TRUE(rows().back()->card()) << "scrolled into view";
  EXPECT_TRUE(!rowAt(15) || !rowAt(15)->card()) << "more than half a view above it";

  ASSERT_TRUE(allMade());
  EXPECT_EQ(bar->maximum(), extent);
  for (EntityItemView* row : rows()) EXPECT_EQ(row->height(), rowHeight);
}

TEST_F(LongListTest, FarCardsLetGoOfTheirPaintCachesAndRepaintTheSame) {
  ASSERT_TRUE(allMade());
  EntityCard* first = rows().front()->card();
  ASSERT_TRUE(first->keepsPaintCaches());
  // Three views down: the first row is still made, far above the view.
  EntityItemView* far = rowAt(12);
  ASSERT_TRUE(far && far->card());
  view.verticalScrollBar()->setValue(far->y());
  ASSERT_EQ(rows().front()->card(), first);
  EXPECT_FALSE(first->keepsPaintCaches()) << "far above the view";
  EXPECT_TRUE(QTest::qWaitFor([&] { return far->card()->keepsPaintCaches(); }, 2000)) << "in view";
  // Painted from its caches and painted afresh, the card looks the same.
  first->grab();
  const QImage fromCaches = first->grab().toImage();
  first->dropPaintCaches();
  EXPECT_EQ(first->grab().toImage(), fromCaches);
}

TEST_F(LongListTest, CardsInViewLetGoOfTheirPaintCachesOnceStillAndRepaintTheSame) {
  ASSERT_TRUE(allMade());
  EntityCard* first = rows().front()->card();
  // A picked moment, so that no minute turns over the clock while the test waits.
  timeControls.setCustomDateTime(ZonedMoment{kJanuary, first->entity().location()},
                                 first->entity());
  settle();
  // The card's own animations (the date's highlight) end first.
  QImage fromCaches = first->grab().toImage();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QTest::qWait(200);
        const QImage now = first->grab().toImage();
        return std::exchange(fromCaches, now) == now;
      },
      3000));
  ASSERT_TRUE(first->keepsPaintCaches());
  // Nothing moves on the page: the sky's picture and the slider's wave go within the interval.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !first->keepsPaintCaches(); },
                              int(kQuietPaintCacheKept.count()) + 2000));
  EXPECT_EQ(first->grab().toImage(), fromCaches);
  EXPECT_TRUE(first->keepsPaintCaches()) << "kept again from the next paint";
}

// A scrub costs only the cards in view; the others show the picked moment as they scroll in,
// before their first paint there.
TEST_F(LongListTest, OnlyCardsInViewFollowAScrubAndTheOthersCatchUpOnScrollingIn) {
  ASSERT_TRUE(allMade());
  EntityCard* first = rows().front()->card();
  // Three views down, made while the view is at the top.
  EntityCard* last = rowAt(12)->card();
  EXPECT_TRUE(first->isInSight());
  EXPECT_FALSE(last->isInSight());
  EXPECT_FALSE(rowAt(10)->card()->isInSight());

  const qint64 picked = kJanuary + 5 * 3'600'000;
  timeControls.setCustomDateTime(ZonedMoment{picked, rows().front()->entity().location()},
                                 rows().front()->entity());
  settle();
  ASSERT_TRUE(first->sky()->params().time);
  EXPECT_EQ(first->sky()->params().time->toMSecsSinceEpoch(), picked);
  EXPECT_FALSE(last->sky()->params().time) << "out of view: still the live sky";

  // Scrolled in: up to date at once, without a turn of the event loop.
  view.verticalScrollBar()->setValue(rowAt(12)->y());
  EXPECT_TRUE(last->isInSight());
  EXPECT_FALSE(first->isInSight());
  ASSERT_TRUE(last->sky()->params().time);
  EXPECT_EQ(last->sky()->params().time->toMSecsSinceEpoch(), picked);
  EXPECT_DOUBLE_EQ(last->slider()->params().fixedTime,
                   toRange(last->entity().location()->at(picked)));
  EXPECT_EQ(last->sky()->state().painted(), last->sky()->state().targetFrame());

  // The moment goes while the first card is away; back in view it shows the live sky again.
  timeControls.setCustomDateTime(std::nullopt, std::nullopt);
  settle();
  EXPECT_FALSE(last->sky()->params().time);
  ASSERT_TRUE(first->sky()->params().time);
  view.verticalScrollBar()->setValue(0);
  EXPECT_FALSE(first->sky()->params().time);
}

TEST_F(LongListTest, CardsMadeOutOfOrderKeepTheTabOrderOfTheRows) {
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  ASSERT_TRUE(allMade());
  // Tab follows the window's focus chain: the sliders must come in the rows' order.
  ListIds tabbed;
  QWidget* widget = &view;
  do {
    if (auto* slider = qobject_cast<SunlightSlider*>(widget);
        slider && slider->focusPolicy() != Qt::NoFocus)
      for (EntityItemView* row : rows())
        if (row->isAncestorOf(slider)) tabbed.push_back(row->entity().id());
    widget = widget->nextInFocusChain();
  } while (widget != &view);
  ListIds shown;
  for (EntityItemView* row : rows()) shown.push_back(row->entity().id());
  EXPECT_EQ(tabbed, shown);
}

// Ninety rows, many more than the idle time's reach around the top of the view.
class VeryLongListTest : public EntitiesListViewTest {
 protected:
  VeryLongListTest() : EntitiesListViewTest({.more = 87}) {}

  int farthestMade() const {
    int bottom = 0;
    for (EntityItemView* row : list->rows())
      if (row->card()) bottom = std::max(bottom, row->y());
    return bottom;
  }
  // Lets the idle time run until it has nothing left to make.
  void idle() {
    int made = -1;
    while (made != farthestMade()) {
      made = farthestMade();
      QTest::qWait(50);
    }
  }
};

TEST_F(VeryLongListTest, TheIdleTimeMakesOnlyTheCardsAroundTheView) {
  const int reach = int(view.viewport()->height() * (EntitiesListView::kIdleReach + 1));
  ASSERT_GT(view.widget()->height(), reach + view.viewport()->height());
  idle();
  EXPECT_GT(farthestMade(), reach / 2);
  EXPECT_LT(farthestMade(), reach);
  EXPECT_EQ(list->rowFor("m96"), nullptr);

  // Scrolled on, it makes the cards around the new place.
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(bar->maximum());
  idle();
  ASSERT_NE(list->rowFor("m96"), nullptr);
  EXPECT_TRUE(list->rowFor("m96")->card());
}

TEST_F(VeryLongListTest, AResortBringsBackTheRowsItTookAwayWithTheirCards) {
  idle();
  std::map<std::string, QPointer<EntityItemView>> before;
  for (EntityItemView* row : list->rows()) before[row->entity().id()] = row;
  home->setSortBy(SortBy::timeFromMe);
  settle();
  size_t away = 0;
  for (const auto& [id, row] : before) away += list->rowFor(id) == nullptr;
  ASSERT_GT(away, 0u) << "the re-sort takes rows out of reach";
  home->setSortBy(SortBy::custom);
  settle();
  for (const auto& [id, row] : before) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(list->rowFor(id), row.data());
    EXPECT_TRUE(row->isVisible());
  }
}

// Five thousand rows, of which five fit the view.
class ThousandsListTest : public EntitiesListViewTest {
 protected:
  static constexpr int kCount = 5000;
  ThousandsListTest() : EntitiesListViewTest({.more = kCount - 3}) {}

  // The rows the view holds, not yet let go.
  size_t rowsHeld() const {
    size_t held = 0;
    for (QObject* child : view.widget()->children())
      if (auto* row = dynamic_cast<EntityItemView*>(child); row && !row->isHidden()) ++held;
    return held;
  }
  // A control of `row`'s card that Tab reaches.
  static QWidget* tabStop(EntityItemView* row) {
    for (QWidget* child : row->card()->findChildren<QWidget*>())
      if (child->focusPolicy() & Qt::TabFocus) return child;
    return nullptr;
  }
};

TEST_F(ThousandsListTest, HoldsOnlyTheRowsAroundTheViewUnlessReordering) {
  const int rowHeight = list->rowFor("a")->height();
  const size_t most =
      size_t((2 * EntitiesListView::kIdleReach + 1) * view.viewport()->height() / rowHeight) + 3;
  EXPECT_LE(rowsHeld(), most);
  // The scroll range covers every row, made or not.
  EXPECT_EQ(view.widget()->height(), kCount * rowHeight);

  // A focused row stays when scrolled far away; the far end has its rows and cards at once.
  QWidget* stop = tabStop(list->rowFor("a"));
  ASSERT_NE(stop, nullptr);
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  stop->setFocus(Qt::TabFocusReason);
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  EntityItemView* last = list->rowFor(list->shown().back().id());
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->card());
  EXPECT_EQ(last->geometry().bottom() + 1, view.widget()->height());
  EXPECT_LE(rowsHeld(), most + 2);
  EXPECT_EQ(QApplication::focusWidget(), stop);
  // Tab goes on to the next row's card, which scrolls into view.
  EntityItemView* first = list->rowFor("a");
  for (int press = 0; press < 10 && first->isAncestorOf(QApplication::focusWidget()); ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
  }
  EntityItemView* next = list->rowFor("b");
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->card());
  EXPECT_TRUE(next->isAncestorOf(QApplication::focusWidget()));
  EXPECT_LE(rowsHeld(), most + 2);

  // Reordering holds every row, for the drag; after it they go again.
  home->setIsReorderable(true);
  settle();
  EXPECT_EQ(rowsHeld(), size_t(kCount));
  home->setIsReorderable(false);
  settle();
  EXPECT_LE(rowsHeld(), most + 2);
}

// The search results over the same ninety entities, in a window of the list's size.
class LongSearchTest : public EntitiesListViewTest {
 protected:
  LongSearchTest() : EntitiesListViewTest({.more = 87, .show = false}) {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    window.resize(400, 760);
    body = new SearchBodyView(*home, field, *settings, &window);
    body->resize(window.size());
    window.show();
    settle();
  }
  int cardsMade() const {
    int made = 0;
    for (const std::string& id : body->shownEntityIds())
      if (EntityItemView* row = body->rowFor(id)) made += bool(row->card());
    return made;
  }

  QLineEdit field;
  QWidget window;
  SearchBodyView* body = nullptr;
};

TEST_F(LongSearchTest, ResultsMakeRowsAndCardsOnlyNearTheView) {
  ASSERT_EQ(body->shownEntityIds().size(), 90u);
  EXPECT_GT(cardsMade(), 0);
  EXPECT_LT(cardsMade(), 12);
  EXPECT_EQ(body->rowFor("m96"), nullptr);

  // A keystroke makes the rows that come into view and lets go of those the query leaves out.
  field.setText("m96");
  settle();
  ASSERT_EQ(body->shownEntityIds().front(), "m96");
  ASSERT_NE(body->rowFor("m96"), nullptr);
  EXPECT_TRUE(body->rowFor("m96")->card()) << "now at the top";
  const std::vector<std::string> found = body->shownEntityIds();
  EXPECT_TRUE(std::ranges::find(found, "a") == found.end());
  EXPECT_EQ(body->rowFor("a"), nullptr);
  field.clear();
  settle();
  ASSERT_NE(body->rowFor("a"), nullptr);
  EXPECT_TRUE(body->rowFor("a")->isVisible());
  EXPECT_TRUE(body->rowFor("a")->card());
  EXPECT_LT(cardsMade(), 14);
}

}  // namespace
}  // namespace meridale
