/*
 * Checks that the bulk tag card follows the home store and can clear its filter. The fixture fills
 * the cache, loads the central store from it and builds a real HomeStore on top, so a tag change
 * travels the whole way from account to card. The test then compares the members before and after
 * such a change and clicks the header.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/l10n/localization_scope.h"
#include "app/pages/home/bulk_tag_entity_card.h"
#include "app/pages/home/home_store.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/ui/tag_group_card/full_bulk_tag_entity_card.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/box_store/box_store.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using namespace home_test;

// Signed in as u1 with a, b, c: "work" on a and b, "gym" on c.
class BulkTagEntityCardTest : public AppManagerTest {
 protected:
  BulkTagEntityCardTest() {
    auth.signInAs("u1");
    const Account current =
        account("u1", {"a", "b", "c"})
            .copyWith({.tags = TagSlots{{"a", {"work"}}, {"b", {"work"}}, {"c", {"gym"}}}});
    // The cache has to be filled before _initFromCache reads it, and the HomeStore below is made
    // last so that it finds the user and account in place.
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
    // The clock and theme are provided on the root before a card is created under it.
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    new LocalizationScope(&root, AppLocale(u"en"));
    root.resize(400, 200);
  }
  ~BulkTagEntityCardTest() override {
    // The card refers to the home store, so it must go before the reset. Left to the root, it
    // would also outlive the clock and theme, which are declared later and so destroyed earlier.
    // Deleting null is harmless if the test made no card.
    delete card;
    home.reset();
  }

  std::vector<std::string> memberIds() {
    std::vector<std::string> ids;
    for (const Entity& e : card->card()->members()) ids.push_back(e.id());
    return ids;
  }

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  // Starts at UTC; building the HomeStore points it at the user's zone, Europe/Lisbon. It is
  // declared before `home`, which keeps a reference to it.
  TimeControlsStore timeControls{{.myLocation = ZoneDatabase::utc()}};
  std::unique_ptr<HomeStore> home;
  QWidget root;
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  BulkTagEntityCard* card = nullptr;
};

TEST_F(BulkTagEntityCardTest, FollowsTheStoreAndItsHeaderClearsTheFilter) {
  home->setSelectedTags({"work"});
  card = new BulkTagEntityCard(*home, *settings, {.tags = {"work"}, .margin = {0, 8, 0, 0}}, &root);
  root.show();
  ASSERT_TRUE(card->card());
  EXPECT_EQ(memberIds(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(card->card()->params().me.id(), "u1");
  EXPECT_EQ(card->card()->params().timeControls, &timeControls);

  // A tag given to c in the account makes it a member at the next rebuild.
  ASSERT_TRUE(runTask(store->setTagsForEntity("c", {"gym", "work"})));
  // Runs the pending rebuild now, so the member list can be compared without waiting for it.
  WidgetObserver::flushAll();
  EXPECT_EQ(memberIds(), (std::vector<std::string>{"a", "b", "c"}));

  QTest::mouseClick(card->card()->headerRow(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(home->selectedTags().empty());
}

}  // namespace
}  // namespace meridale
