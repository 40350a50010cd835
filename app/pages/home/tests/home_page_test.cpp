/*
 * Drives the whole home page through the fixture's window and checks what it shows, from rows and
 * cards to tags, signs, titles and contrast. A test typically prepares the store or theme, opens
 * the page, acts on it, and calls settle() so that observers, events and animations catch up
 * before it looks. A check made without settling can see the page in the middle of a change, which
 * the tag test does on purpose. Expectations rest on the fixture's data: rows a, b and c, the tag
 * gym on b and c, and u1 as the own card.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>

#include "app/l10n/app_localizations.h"
#include "app/pages/home/home_button_tools.h"
#include "app/pages/home/home_page_parts.h"
#include "app/pages/home/my_view.h"
#include "app/pages/home/tags_view.h"
#include "app/pages/home/tests/home_page_fixture.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/entity_card/entity_card_header.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/scaffold/body_constraints_wrapper.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/screenshot.h"
#include "packages/core/geo_name_model.h"
#include "tests/support/log_capture.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/zone_name_cases.h"

namespace meridale {
namespace {

using namespace home_test;

// Another device may store a zone this one lacks: that card says so, the others keep their time.
TEST_F(HomePageTest, AZoneThatDoesNotResolveMarksOnlyItsCard) {
  for (const test::ZoneNameCase& c : test::zoneNameCases()) {
    SCOPED_TRACE(c.label);
    // Each round needs a fresh page. The pointer is cleared along with the deletion, so the
    // fixture's destructor won't delete the same page again if a check ends the test early.
    delete std::exchange(wrapper, nullptr);
    const Entity odd = placed(
        "b", std::make_shared<GeoNameModel>(9, "Elsewhere", "Nowhere", "XX", c.name, 40.7, -74.0),
        "Ana");
    QuerySnapshot snapshot;
    for (const Entity& e : {placed("a", zoneNamed("Asia/Tokyo"), "Cleo"), odd,
                            placed("c", zoneNamed("Europe/Paris"), "Bea")})
      snapshot.docs.push_back(
          {.collection = "entities", .id = e.id(), .exists = true, .data = e.toJson()});
    // Cleared before the store reads the entities, so the count at the end of the round covers
    // this zone name alone.
    log.clear();
    runTask(store->_entitiesSubscriberListener(snapshot));
    HomePage& shown = open();
    // Ticks, a resize and the clock's minutes pass over every card.
    window.resize(420, 700);
    // Three steps of 20,334 ms, 61,002 in all, take the clock just past a minute.
    settle(61'000);
    ASSERT_EQ(rowIds(), (std::vector<std::string>{"a", "b", "c"}));
    for (QWidget* widget : shown.list()->rows()) {
      auto* row = static_cast<EntityItemView*>(widget);
      const EntityCardHeader& header = *row->card()->header();
      const bool known = row->entity().id() != "b" || c.known;
      EXPECT_EQ(header.clock() != nullptr, known);
      EXPECT_EQ(header.unknownZoneText(), known ? "" : "Unknown time zone");
      EXPECT_EQ(header.badgeText().isEmpty(), !known);
    }
    // An unresolved zone is logged once for the round, not again with each tick or resize.
    EXPECT_EQ(log.dataOf(LocationModel::kZoneUnresolved).size(), c.known ? 0 : 1);
  }
}

TEST_F(HomePageTest, ListScrollsBehindTheOwnCardAtTheBottom) {
  // Low enough for three rows to overflow, which the check for a scroll value above 0 relies on.
  window.resize(400, 560);
  HomePage& shown = open();
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(shown.emptyState()->isVisible());
  ASSERT_NE(shown.myView()->card(), nullptr);
  EXPECT_EQ(shown.myView()->card()->entity().id(), "u1");
  const auto bottomOf = [&] {
    // The height is one past the last row of pixels, so a column resting on the edge maps to the
    // window's full height, 560.
    return shown.bottomColumn()->mapTo(&window, QPoint(0, shown.bottomColumn()->height())).y();
  };
  EXPECT_EQ(bottomOf(), 560);
  // Scrolled to the end, the own card still rests on the bottom edge above the list.
  shown.list()->verticalScrollBar()->setValue(shown.list()->verticalScrollBar()->maximum());
  settle();
  EXPECT_GT(shown.list()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(bottomOf(), 560);
  // childAt() gives the topmost visible child at a point, so a hit inside the column shows that
  // the card lies over the list and not under it.
  QWidget* body = shown.bottomColumn()->parentWidget();
  const QPoint onCard = shown.myView()->mapTo(body, shown.myView()->rect().center());
  EXPECT_TRUE(shown.bottomColumn()->isAncestorOf(body->childAt(onCard)));
}

TEST_F(EmptyHomePageTest, NoEntitiesShowTheEmptyStateEvenInSearchThenEntitiesBringTheSlider) {
  // With this sign already seen, the slider sign is the one that can come up at the end.
  onboarding.seen.insert("add_new");
  HomePage& shown = open();
  EXPECT_TRUE(shown.emptyState()->isVisible());
  EXPECT_FALSE(shown.list()->isVisible());
  EXPECT_EQ(shown.emptyState()->findChild<QLabel*>("homeEmptyState")->text(),
            "No people or places added yet.\nAdd one by tapping the \"+\" button.");
  test::saveScreenshot(window.grab().toImage(), "home_page_empty");
  QTest::mouseClick(shown.searchField(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(home().showSearchView());
  EXPECT_TRUE(shown.emptyState()->isVisible());
  EXPECT_EQ(shown.searchBody(), nullptr);
  home().setShowSearchView(false);
  settle();

  // The first entity arrives while the page shows "/home": the slider sign comes up.
  ASSERT_TRUE(runTask(store->addEntityIdToAccount("a")));
  settle(SignPostManager::kQueueDelayMs);
  // The fixture cached this entity without listing it, so adding its id was enough to bring the
  // row.
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(shown.emptyState()->isVisible());
  EXPECT_EQ(signShown(), "slider");
}

TEST_F(EmptyHomePageTest, ALanguageChangeRetranslatesThePageAtOnce) {
  onboarding.seen.insert("add_new");
  HomePage& shown = open();
  std::optional<QString> title;
  // Ends the connection when the test returns. Being declared after title, it is destroyed first,
  // so the lambda can't write to a title that is gone.
  QObject context;
  QObject::connect(&SystemTitleStream::instance(), &SystemTitleStream::titleSent, &context,
                   [&](const std::optional<QString>& sent) { title = sent; });
  LocalizationScope::find(&window)->setLocale(AppLocale(u"ar"));
  settle();
  const AppLocalizations& arabic = AppLocalizations::of(&window);
  EXPECT_EQ(title, arabic.commonHome());
  // Guards the checks below: were the Arabic text the same as the English, they would pass with
  // nothing retranslated.
  ASSERT_NE(arabic.homeEmptyState(),
            "No people or places added yet.\nAdd one by tapping the \"+\" button.");
  EXPECT_EQ(shown.emptyState()->findChild<QLabel*>("homeEmptyState")->text(),
            arabic.homeEmptyState());
  EXPECT_EQ(shown.searchField()->placeholderText(), arabic.entityUiSearch());
  EXPECT_EQ(shown.emptyState()->findChild<AddEntityButton*>()->button()->toolTip(),
            arabic.homeAddNewTooltip());
  ASSERT_NE(shown.tools(), nullptr);
  EXPECT_EQ(shown.tools()->settingsButton()->toolTip(), arabic.settingsSystemTitle());
  EXPECT_EQ(shown.tools()->sortButton()->toolTip(), arabic.homeSortTooltip());
}

TEST_F(HomePageTest, ALanguageChangeRetranslatesTheFirstRunSigns) {
  open();
  settle(SignPostManager::kQueueDelayMs + 100);
  ASSERT_EQ(signShown(), "add_new");
  settle(1000);
  // Looks the sign up afresh on every call, so the same helper reads the next sign after a
  // dismissal. It needs a current sign, and returns an empty text if the overlay or the label is
  // absent.
  const auto textOf = [this](const char* name) {
    QWidget* entry = signs().currentSign()->overlayEntry;
    auto* label = entry ? entry->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
  };
  ASSERT_EQ(textOf("SignPostTitle"), "Add a person or place");

  // The sign on screen follows at once.
  LocalizationScope::find(&window)->setLocale(AppLocale(u"ar"));
  settle();
  const AppLocalizations& arabic = AppLocalizations::of(&window);
  ASSERT_NE(arabic.homeAddPersonPlaceTitle(), "Add a person or place");
  EXPECT_EQ(textOf("SignPostTitle"), arabic.homeAddPersonPlaceTitle());
  EXPECT_EQ(textOf("SignPostDescription"), arabic.homeAddPersonPlaceDescription());
  auto* dismiss = signs().currentSign()->overlayEntry->findChild<LinkButton*>("SignPostDismiss");
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->accessibleName(), arabic.entityUiDismiss());

  // The slider sign, stored while the page was built in English, comes up in Arabic.
  dismiss->simulateTap();
  settle(1000);
  ASSERT_EQ(signShown(), "slider");
  settle(1000);
  EXPECT_EQ(textOf("SignPostTitle"), arabic.homeTimeSliderTitle());
  EXPECT_EQ(textOf("SignPostDescription"), arabic.homeTimeSliderDescription());
}

TEST_F(HomePageTest, FirstTagMovesTheSameRowIntoTheHeaderAndTheLastMovesItBack) {
  // Enough chips to scroll.
  ASSERT_TRUE(runTask(store->setTagsForEntity("a", {"work", "family", "travel", "friends"})));
  HomePage& shown = open();
  TagsView* row = shown.tagsView();
  EXPECT_EQ(shown.list()->leading(), row);
  EXPECT_FALSE(shown.fixedHeader()->isVisible());
  EXPECT_EQ(shown.groupCard()->height(), 0);
  ASSERT_GT(row->horizontalScrollBar()->maximum(), 20);
  row->horizontalScrollBar()->setValue(20);
  // Read back from the bar and compared after both moves, since a row rebuilt instead of moved
  // would lose this offset.
  const int scrolled = row->horizontalScrollBar()->value();

  home().addSelectedTag("gym");
  // Only observers run here and the clock stands still, so the row has to change parents in this
  // one pass, before the card has had time to grow.
  WidgetObserver::flushAll();
  EXPECT_EQ(shown.tagsView(), row);
  EXPECT_EQ(row->parentWidget(), shown.fixedHeader());
  EXPECT_TRUE(shown.fixedHeader()->isVisible());
  EXPECT_EQ(shown.list()->leading(), nullptr);
  EXPECT_EQ(row->horizontalScrollBar()->value(), scrolled);
  // The group card grows in over 400 ms.
  clock.advance(TagGroupCardSlot::kChangeMs / 2);
  // Half of the 400 ms has passed, so the fraction must lie strictly between its ends.
  EXPECT_GT(shown.groupCard()->shownFraction(), 0.0);
  EXPECT_LT(shown.groupCard()->shownFraction(), 1.0);
  settle(TagGroupCardSlot::kChangeMs);
  EXPECT_EQ(shown.groupCard()->shownFraction(), 1.0);
  EXPECT_GT(shown.groupCard()->height(), TagGroupCardSlot::kMarginTop);

  home().removeSelectedTag("gym");
  settle(TagGroupCardSlot::kChangeMs);
  EXPECT_EQ(shown.tagsView(), row);
  EXPECT_EQ(shown.list()->leading(), row);
  EXPECT_EQ(row->horizontalScrollBar()->value(), scrolled);
  EXPECT_EQ(shown.groupCard()->height(), 0);
}

TEST_F(HomePageTest, VersionCheckRunsOnlyAfterAnOnboardedLaunchAndPushesEndWithThePage) {
  open();
  EXPECT_EQ(versionChecks, 1);
  EXPECT_EQ(std::ranges::count(analytics->events, "screen_view"), 1);
  const RemoteMessage push{.messageId = "m1", .data = {{"data", R"({"type":"reminder"})"}}};
  {
    test::StdoutCapture quiet;
    emit pushes.received(push);
    EXPECT_EQ(quiet.text(), "") << "printed only while the log is on";
  }
  {
    // Set while the page is already open: the switch takes effect when a push arrives, not when
    // the page is built.
    qputenv("MERIDALE_LOG", "enabled");
    test::StdoutCapture printed;
    emit pushes.received(push);
    EXPECT_NE(printed.text().find("Received FCM notification in foreground:"), std::string::npos);
    qunsetenv("MERIDALE_LOG");
  }

  delete wrapper;
  wrapper = nullptr;
  test::StdoutCapture after;
  emit pushes.received(push);
  EXPECT_EQ(after.text(), "");

  store->setWasOnboardedAtLaunch(false);
  test::LogCapture skipped;
  open();
  // Still 1 from the first page, as the counter belongs to the fixture: the second page added
  // none.
  EXPECT_EQ(versionChecks, 1);
  EXPECT_TRUE(skipped.contains("Onboarding run, skipping the app version check."));
}

TEST_F(HomePageTest, WideWindowShowsA400PxColumnAndEntityReturnRestoresTheTitle) {
  window.resize(900, 760);
  HomePage& shown = open();
  // The column is centred: (900 - 400) / 2 = 250.
  const QRect body = shown.scaffold()->frame()->child()->geometry();
  EXPECT_EQ(body.width(), 400);
  EXPECT_EQ(body.x(), 250);

  std::vector<QString> sent;
  // Made without a context object, so the explicit disconnect at the end is what stops it from
  // writing to sent.
  const auto connection = QObject::connect(
      &SystemTitleStream::instance(), &SystemTitleStream::titleSent,
      [&](const std::optional<QString>& title) { sent.push_back(title.value_or("none")); });
  QTest::mouseClick(shown.myView()->card()->header()->titleBlock(), Qt::LeftButton);
  EXPECT_EQ(router.currentLocation(), "/entity/u1");
  const auto* args = std::any_cast<EntityPageArgs>(&router.currentPage().argument);
  ASSERT_NE(args, nullptr);
  EXPECT_TRUE(args->isOwnEntity);
  EXPECT_FALSE(args->openLocationSearch);
  router.pop();
  QCoreApplication::processEvents();
  // Recording began before the click, so this also shows that opening the entity page sent no
  // title of its own.
  EXPECT_EQ(sent, (std::vector<QString>{"Home"}));
  QObject::disconnect(connection);
}

// The strip's name is drawn without a background of its own, straight on the page.
TEST_F(HomePageTest, TheTitleStripsNameReadsOnTheLightPage) {
  theme.setTheme(getLightTheme(0));
  open();
  auto* strip = window.findChild<TitleStrip*>();
  ASSERT_TRUE(strip);
  const QImage shot = window.grab().toImage();
  const QColor background = theme.theme().pageBackground;
  const QRect name(strip->mapTo(&window, strip->nameRect().topLeft()), strip->nameRect().size());
  ASSERT_FALSE(name.isEmpty());
  // Starts at 1, the lowest contrast there is. The best pixel counts, since smoothed glyph edges
  // blend into the background and only the cores of the strokes come near the full ink color.
  double best = 1;
  for (int y = name.top(); y <= name.bottom(); ++y)
    for (int x = name.left(); x <= name.right(); ++x)
      best = std::max(best, contrastRatio(shot.pixelColor(x, y), background));
  // WCAG's AA minimum for text of normal size.
  EXPECT_GE(best, 4.5);
}

TEST_F(HomePageTest, Screenshots) {
  open();
  test::saveScreenshot(window.grab().toImage(), "home_page_list");
  home().addSelectedTag("gym");
  // Waits out the growth of the group card, so the picture shows it at full height.
  settle(TagGroupCardSlot::kChangeMs + 100);
  test::saveScreenshot(window.grab().toImage(), "home_page_filtered");
  EXPECT_EQ(page().tagsView()->parentWidget(), page().fixedHeader());
}

}  // namespace
}  // namespace meridale
