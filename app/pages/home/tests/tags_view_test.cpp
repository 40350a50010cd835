/*
 * Drives the row of tag chips against a real app manager and home store, and checks which chips it
 * shows, what a tap does to the filter and what gets recorded. The fixture seeds one account,
 * builds the stores, then puts the row under a root widget that supplies the animation clock and
 * the theme. Tests change state through a store or a simulated tap and read the result back from
 * the row's items. Animated looks are reached by advancing the manual clock, so no test waits for
 * real time to pass.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/pages/home/home_store.h"
#include "app/pages/home/tags_view.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "app/pages/home/tests/named_events_analytics.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/tags/tag_chip.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_widget.h"
#include "platform/box_store/box_store.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using namespace home_test;

// Signed in as u1 with a, b, c: "work" on a and b, "family" on a, "gym" on c and b.
class TagsViewTest : public AppManagerTest {
 protected:
  // The account is cached and loaded before HomeStore is made from the app manager. The clock and
  // theme are attached to root before the row is built, so both can be found from the row's first
  // moment.
  TagsViewTest() {
    auth.signInAs("u1");
    const Account current =
        account("u1", {"a", "b", "c"})
            .copyWith({.tags = TagSlots{
                           {"a", {"work", "family"}}, {"b", {"work", "gym"}}, {"c", {"gym"}}}});
    cache("u1", current, placed("u1", zoneNamed("Europe/Lisbon"), "Ana"),
          {placed("a", zoneNamed("Asia/Tokyo"), "Aiko"),
           placed("b", zoneNamed("America/New_York"), "Ben"),
           placed("c", zoneNamed("Europe/Paris"), "Chloé")});
    runTask(store->_initFromCache());
    runTask(documents.set("accounts", "u1", current.toJson()));
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
    home = std::make_unique<HomeStore>(
        timeControls, SettingsBox(*settings),
        HomeStoreOptions{.appManager = store.get(), .nowMs = [] { return kJanuary; }});
    recorder = runTask(
        EventsRecorder::init(std::make_shared<PreferencesStore>(dir.path() + "/usage.json")));
    runTask(StatService::init(auth, {.analytics = analytics}));

    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    root.resize(360, TagsView::kHeight);
    row = new TagsView(*home, &root);
    row->resize(root.size());
    root.show();
  }
  // The row was built on *home, so it is deleted before home is reset. Deleting it also takes it
  // out of root's children, so root's destructor does not delete it again.
  ~TagsViewTest() override {
    StatService::dispose();
    runTask(EventsRecorder::reset());
    delete row;
    home.reset();
  }

  // Callers use the result without a null test, so ask only for a tag the row shows.
  TagItemView* item(const std::string& tag) {
    for (TagItemView* i : row->items())
      if (i->tag() == tag) return i;
    return nullptr;
  }
  std::vector<std::string> shownTags() {
    std::vector<std::string> out;
    for (TagItemView* i : row->items()) out.push_back(i->tag());
    return out;
  }
  void tap(const std::string& tag) { item(tag)->chip()->well()->simulateTap(); }
  // A missing record counts as 0, so this can be read before anything was recorded.
  int recorded() {
    const auto record = runTask(recorder->getRecordFor(usage_events::kTagsFiltered));
    return record ? record->count : 0;
  }

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  TimeControlsStore timeControls{{.myLocation = ZoneDatabase::utc()}};
  std::unique_ptr<HomeStore> home;
  EventsRecorder* recorder = nullptr;
  std::shared_ptr<NamedEventsAnalytics> analytics = std::make_shared<NamedEventsAnalytics>();
  QWidget root;
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  TagsView* row = nullptr;
};

TEST_F(TagsViewTest, ShowsLiveTagsInOrderWithCountsAndKeepsChipsAcrossChanges) {
  // The order is that of first appearance over the entities: a gives work and family, b adds gym,
  // and c adds nothing new.
  EXPECT_EQ(shownTags(), (std::vector<std::string>{"work", "family", "gym"}));
  // Two entities carry "work", so its badge reads 2; "family" is on a alone, and a count of one
  // shows no badge.
  EXPECT_EQ(item("work")->badgeText(), "2");
  EXPECT_FALSE(item("family")->badgeShown());
  TagItemView* gym = item("gym");

  // A new tag placed before the others gets a new chip; the others keep theirs.
  ASSERT_TRUE(runTask(store->setTagsForEntity("c", {"gym", "travel"})));
  // With c moved to the front and travel first within it, c gives travel and gym, a gives work and
  // family, and b adds nothing.
  const Account reordered = store->account()->copyWith(
      {.tags =
           TagSlots{{"c", {"travel", "gym"}}, {"a", {"work", "family"}}, {"b", {"work", "gym"}}}});
  ASSERT_TRUE(runTask(store->updateAccount(reordered, {.wholeDocument = true})));
  EXPECT_EQ(shownTags(), (std::vector<std::string>{"travel", "gym", "work", "family"}));
  // Compares pointers: the same item object must survive its move from last place to second.
  EXPECT_EQ(item("gym"), gym);
}

TEST_F(TagsViewTest, SelectingRecordsOnceAndEndsReorderModeDeselectingRecordsNothing) {
  // Reorder mode is switched on first so that the tap has something to end.
  home->setIsReorderable(true);
  tap("work");
  EXPECT_EQ(home->selectedTags(), (TextSet{"work"}));
  EXPECT_TRUE(item("work")->chip()->isSelected());
  EXPECT_FALSE(home->isReorderable());
  // Lets queued work run before the stored count is read.
  QTest::qWait(0);
  EXPECT_EQ(recorded(), 1);
  EXPECT_EQ(std::ranges::count(analytics->events, "tags_filtered"), 1);

  // A second tap on the same chip clears the filter; both counts must stay at 1.
  tap("work");
  EXPECT_TRUE(home->selectedTags().empty());
  EXPECT_FALSE(item("work")->chip()->isSelected());
  QTest::qWait(0);
  EXPECT_EQ(recorded(), 1);
  EXPECT_EQ(std::ranges::count(analytics->events, "tags_filtered"), 1);

  // The filter set from elsewhere reaches the chip too.
  home->setSelectedTags({"gym"});
  EXPECT_TRUE(item("gym")->chip()->isSelected());
}

TEST_F(TagsViewTest, AChipBuiltSelectedDoesNotBounce) {
  home->setSelectedTags({"work"});
  // The fixture's row saw the selection change, so a second row is made that finds "work" selected
  // from the start.
  TagsView second(*home, &root);
  second.show();
  // Moves into the time a bounce would take, so that one wrongly started would show as a rotation
  // other than 0.
  clock.advance(100);
  TagItemView* work = second.items().front();
  EXPECT_TRUE(work->chip()->isSelected());
  EXPECT_DOUBLE_EQ(work->chip()->iconEffect()->currentLook().paint.rotationRadians, 0.0);
}

TEST_F(TagsViewTest, BadgeGrowsToItsCountOverItsDuration) {
  QWidget* badge = item("family")->badge();
  EXPECT_EQ(badge->sizeHint(), QSize(0, 0));
  // Puts "family" on a second entity, so its count goes from 1 to 2 and the badge has to appear.
  ASSERT_TRUE(runTask(store->setTagsForEntity("b", {"work", "gym", "family"})));
  EXPECT_EQ(item("family")->badgeText(), "2");
  clock.advance(150);
  const QSize halfway = badge->sizeHint();
  EXPECT_GT(halfway.width(), 0);
  // 450 ms in all, by which time the growth must be over.
  clock.advance(300);
  const QSize full = badge->sizeHint();
  EXPECT_GT(full.width(), halfway.width());
  // Both badges now read 2, so at full size they must match.
  EXPECT_EQ(full, item("work")->badge()->sizeHint());
}

TEST_F(TagsViewTest, Screenshot) {
  home->setSelectedTags({"work"});
  // Lets running animations settle so that the picture shows the final look.
  clock.advance(1000);
  const QImage image = root.grab().toImage();
  test::saveScreenshot(image, "tags_row");
  // Every chip is drawn, and the selected one stands out by its darker outline.
  const QColor background = test::pixelAt(image, QPoint(root.width() - 2, 1));
  // With fewer than two chips the outline comparison below would pass without comparing anything.
  ASSERT_GE(row->items().size(), 2u);
  for (TagItemView* chip : row->items()) {
    SCOPED_TRACE(chip->tag());
    EXPECT_TRUE(test::showsInk(image, root, chip->chip(), background));
  }
  // Gives the darkest grey, from 0 for black to 255 for white, in the top four pixel rows at the
  // chip's middle column, where its outline crosses.
  const auto outline = [&](TagItemView* chip) {
    const QRect area = test::areaIn(image, root, *chip->chip());
    int darkest = 255;
    for (int y = area.top(); y < area.top() + 4; ++y)
      darkest = std::min(darkest, qGray(image.pixel(area.center().x(), y)));
    return darkest;
  };
  // The margin of 30 grey levels keeps small rendering differences from passing as a darker
  // outline.
  for (TagItemView* chip : row->items())
    if (chip->tag() != "work") EXPECT_LT(outline(item("work")), outline(chip) - 30) << chip->tag();
}

}  // namespace
}  // namespace meridale
