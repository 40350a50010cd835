/*
 * Runs the location search view, its country tiles and its result list as real widgets in a test
 * window, with a recorded backend in place of the network. A test types or sets text, lets a short
 * debounce pass, and then answers a recorded call by its index, so late, failing and out-of-order
 * answers can be staged exactly. What the user would see is read back as the ordered list of
 * section names, which also serve as object names of section widgets. Country tiles and the result
 * list are also tested without a search around them, and the screenshot tests check pixels as well
 * as saving images.
 */
#include "app/ui/location_selector/location_search_view.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/location_selector/local_location_search.h"
#include "app/ui/location_selector/location_results_view.h"
#include "app/ui/location_selector/location_tiles.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/location_search_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/core/abbr_group_model.h"
#include "packages/core/country_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;
using Results = LocationResultsView;

// The first searchable country with `zones` zones, or more when none has exactly that many.
std::shared_ptr<const CountryModel> countryWith(std::size_t zones) {
  // An exact match wins over an earlier country with more zones, which is why the larger ones wait
  // for a second pass. countryWith(5) may thus return a country with six zones, and callers
  // compare row counts with that in mind.
  for (const Country& country : searchableCountries())
    if (country.timezones.size() == zones)
      return std::make_shared<CountryModel>(country.timezones.front(), country);
  for (const Country& country : searchableCountries())
    if (country.timezones.size() > zones)
      return std::make_shared<CountryModel>(country.timezones.front(), country);
  // ADD_FAILURE records the failure and carries on. FAIL would not compile here, as it expands to
  // a bare return and this function has a value to return.
  ADD_FAILURE() << "no country with " << zones << " zones";
  return nullptr;
}

// Holds one view at a time and collects what it reports. The view is a child of the fixture's
// window, which deletes it unless a test does so first.
class LocationSearchViewTest : public test::LocationSearchFixture {
 protected:
  // Builds a view on the recorded backend and shows it. It does not remove an earlier view, so a
  // test that opens twice deletes the old one first. The 1 ms debounce keeps the waits in the
  // tests short.
  LocationSearchView* open(LocationSearchView::Params params = {},
                           std::chrono::milliseconds debounce = 1ms) {
    // Must run before params is moved into the view. A callback supplied by the test is kept, and
    // then `reported` stays empty.
    if (!params.onLocationSelected)
      params.onLocationSelected = [this](LocationModelPtr location) {
        reported.push_back(std::move(location));
      };
    view = new LocationSearchView(
        box, std::move(params), {.backend = places.backend(), .debounce = debounce}, window.get());
    window->layout()->addWidget(view);
    show();
    return view;
  }

  // Types the text key by key, then lets the debounce run out.
  void type(const QString& text, bool waitForDebounce = true) {
    // Keys go in at the cursor, so text already in the field stays. Tests that want a whole new
    // query call setText instead.
    QTest::keyClicks(view->searchField(), text);
    // Ten milliseconds outlast the default debounce of one. Tests with a longer debounce pass
    // false and do their own waiting.
    if (waitForDebounce) QTest::qWait(10);
    settle();
  }

  QStringList sections() const { return view->resultsView()->sections(); }
  QStringList immediateTypes() const {
    QStringList types;
    for (const LocationModelPtr& l : view->state().immediateResults())
      types << QString::fromStdString(l->type());
    return types;
  }
  // Looks below the list's content widget by object name, so the search field and back button are
  // out of reach. The result is null when the section holding the widget isn't shown.
  template <class W>
  W* find(const char* name) const {
    return view->resultsView()->widget()->findChild<W*>(name);
  }
  // The assertion leaves this helper, not the calling test. A missing button is recorded as a
  // failure and the test runs on.
  void press(const char* buttonName) {
    auto* button = find<ButtonBase>(buttonName);
    ASSERT_TRUE(button) << buttonName;
    button->simulateTap();
    settle();
  }

  // Null until open() runs, so deleting it before the first open does nothing.
  LocationSearchView* view = nullptr;
  // Every answer in order, null ones included, so the tests can count the reports as well as
  // compare them.
  std::vector<LocationModelPtr> reported;
};

TEST_F(LocationSearchViewTest, TypedQueriesReachTheBackendOnlyWhenTheyShould) {
  struct Case {
    const char* text;
    bool immediate;  // local results expected
    int calls;
    bool coordinates;
  };
  const Case cases[] = {
      {"pa", true, 0, false},              // too short for the backend
      {"winston-salem", false, 1, false},  // a hyphen alone still goes online
      {"utc+5:30", true, 0, false},        // an offset is answered locally
      {"40.7, -74.0", false, 1, true},     // coordinates, straight to the full client
      {"95, 10", false, 0, false},         // no such latitude
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the calls and the log of the previous row. autoAnswer is set afterwards because this
    // assignment would overwrite it.
    places = {};
    places.autoAnswer = 0;
    // Otherwise the previous row's view would stay in the layout beside the new one.
    delete view;
    open();
    type(c.text);
    EXPECT_EQ(!view->state().immediateResults().empty(), c.immediate);
    // The query is logged once whether or not it goes online: "95, 10" makes no call but still has
    // its log entry.
    EXPECT_EQ(places.logged, QStringList{c.text});
    // Stops the test before calls[0] is read when the expected call is absent.
    ASSERT_EQ(int(places.calls.size()), c.calls);
    if (c.calls) {
      EXPECT_EQ(places.calls[0].coordinates, c.coordinates);
      EXPECT_EQ(places.calls[0].mode, SearchSourceMode::full);
      EXPECT_EQ(places.calls[0].limit, 20);
    }
    // The text gives latitude first: "40.7, -74.0" must arrive as latitude 40.7 and longitude
    // -74.0, not swapped.
    if (c.coordinates) {
      EXPECT_DOUBLE_EQ(places.calls[0].latitude, 40.7);
      EXPECT_DOUBLE_EQ(places.calls[0].longitude, -74.0);
    }
  }
  // An offset's local results are offsets only.
  delete view;
  open();
  type("utc+5:30");
  // The expected list takes its length from the actual one, so the number of offsets doesn't
  // matter, only their type. The "utc+5:30" row above has already shown that the list isn't empty.
  EXPECT_EQ(immediateTypes(), QStringList(immediateTypes().size(), "timezone_offset"));
}

// Local results must not wait for the debounce, while the backend call must wait for a full pause
// after the last key.
TEST_F(LocationSearchViewTest, ShowsLocalTilesAtOnceAndSearchesOnceAfterThePause) {
  // A long pause against short waits: a loaded machine can stall the event loop for a while.
  open({}, 1000ms);
  type("france", false);
  EXPECT_TRUE(sections().contains(Results::kImmediate));
  EXPECT_TRUE(places.calls.empty());
  QTest::qWait(300);
  QTest::keyClick(view->searchField(), Qt::Key_Space);  // a further key restarts the pause
  // By now about 1100 ms have passed since the last letter but only 800 since the space. Had the
  // space not restarted the 1000 ms pause, the call would already be there.
  QTest::qWait(800);
  EXPECT_TRUE(places.calls.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !places.calls.empty(); }, 5000));
  // Gives a second, unwanted call time to show up before the calls are counted.
  QTest::qWait(30);
  ASSERT_EQ(places.calls.size(), 1u);
  // The field ends in the typed space, but the query sent has none.
  EXPECT_EQ(places.calls[0].query, "france");
  EXPECT_EQ(places.calls[0].mode, SearchSourceMode::full);
  // The call is still unanswered, so the loading section stands under the local tiles.
  EXPECT_EQ(sections(), (QStringList{Results::kImmediate, Results::kDivider, Results::kLoading}));
}

TEST_F(LocationSearchViewTest, AHugePasteIsCutToTheFieldsLength) {
  open();
  QGuiApplication::clipboard()->setText(QString(10'000'000, 'a'));
  // The paste is a single edit, so exactly one search and one log entry should follow.
  view->searchField()->paste();
  QTest::qWait(10);
  settle();
  const int limit = LocationSearchView::kMaxQueryLength;
  // Field, backend and log must agree on the cut text: none of them may see the ten million
  // characters.
  EXPECT_EQ(view->searchField()->text().size(), limit);
  ASSERT_EQ(places.calls.size(), 1u);
  EXPECT_EQ(places.calls[0].query, QString(limit, 'a'));
  EXPECT_EQ(places.logged, QStringList{QString(limit, 'a')});
}

TEST_F(LocationSearchViewTest, OnlyTheNewerOfTwoSearchesShows) {
  // One name for each call, in order: results of call 0 begin with "Old" and those of call 1 with
  // "New".
  places.names = {"Old", "New"};
  open();
  type("paris");
  view->searchField()->setText("lyon");
  QTest::qWait(10);
  settle();
  ASSERT_EQ(places.calls.size(), 2u);
  // The answers come in reverse: two results for the newer search first, then five for the older
  // one. The late answer must not replace what is shown.
  places.answer(1, 2);
  places.answer(0, 5);
  settle();
  const LocationList& shown = *view->state().operation().data();
  // Five here would mean the older answer had won. The check also guards the read of shown[0].
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->name().substr(0, 3), "New");
}

TEST_F(LocationSearchViewTest, ABackendErrorShowsTheErrorSectionAndRetrySearchesAgain) {
  open();
  type("winston-salem");
  places.answer(0, 0, PlaceSearchError::Kind::offline);
  EXPECT_TRUE(sections().contains(Results::kError));
  // The contact block belongs below a finished search and is not offered when the search failed.
  EXPECT_FALSE(sections().contains(Results::kContact));
  press("retry");
  // No key was typed, so the second call can only come from the retry button.
  QTest::qWait(10);
  settle();
  ASSERT_EQ(places.calls.size(), 2u);
  places.answer(1, 3);
  // Three results are fewer than the limit of 20, so the list ends in the contact block and not in
  // "loadMore".
  EXPECT_EQ(sections(), (QStringList{Results::kOnline, Results::kContact}));
}

TEST_F(LocationSearchViewTest, LoadMoreGrowsTheLimitToOneHundred) {
  open();
  type("winston-salem");
  std::size_t call = 0;
  // Call 0 asks for 20 and gets 20, so more may exist; pressing "loadMore" makes call 1 ask for
  // 40, and so on to call 4 with 100. Each larger call asks for the list anew with a higher limit.
  for (int limit = 20; limit <= 100; limit += 20) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(places.calls.size(), call + 1);
    EXPECT_EQ(places.calls[call].limit, limit);
    places.answer(call, limit);
    // A full page is followed by "loadMore", except at 100, where the limit stops growing and the
    // contact block takes its place.
    EXPECT_EQ(sections(), (QStringList{Results::kOnline,
                                       limit < 100 ? Results::kLoadMore : Results::kContact}));
    if (limit == 100) break;
    press("loadMore");
    // The earlier page stays while the larger one loads, with no contact block under it.
    EXPECT_EQ(sections(), (QStringList{Results::kOnline, Results::kLoading}));
    // After the first press this is still 20: the old page remains the operation's data until the
    // larger one arrives.
    EXPECT_EQ(view->state().operation().data()->size(), std::size_t(limit));
    ++call;
  }
}

// Tab goes from the field through every result, built or not yet, to "Load more"; the list
// itself is no stop.
TEST_F(LocationSearchViewTest, TabReachesEachResultBeforeLoadMore) {
  open();
  window->activateWindow();
  // Focus follows the active window, and focusWidget() could be null without one, so going on
  // would make no sense.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  type("winston-salem");
  // Exactly the limit, as "loadMore" appears only below a full page.
  places.answer(0, 20);
  settle();
  auto* more = find<QWidget>("loadMore");
  ASSERT_TRUE(more);
  view->searchField()->setFocus(Qt::TabFocusReason);
  // A set, so that a tile visited twice counts once.
  std::set<QWidget*> tiles;
  bool reachedMore = false;
  // The bound of 80 ends the walk if Tab circles without ever reaching the button.
  for (int i = 0; i < 80 && !reachedMore; ++i) {
    // Each key goes to whichever widget has the focus now, as it would from a real keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, view->resultsView());
    // The focus may land on the button itself or on a child of it.
    reachedMore = focus == more || more->isAncestorOf(focus);
    if (!reachedMore && view->resultsView()->widget()->isAncestorOf(focus)) tiles.insert(focus);
  }
  EXPECT_TRUE(reachedMore);
  // Fewer than 20 would mean that Tab skipped tiles not yet built when the walk began.
  EXPECT_GE(tiles.size(), 20u);
}

TEST_F(LocationSearchViewTest, FewerResultsThanTheLimitEndInTheContactBlock) {
  open();
  type("winston-salem");
  // Seven of a possible 20 show that the backend has nothing further, so loading more would be
  // pointless.
  places.answer(0, 7);
  EXPECT_EQ(sections(), (QStringList{Results::kOnline, Results::kContact}));
  auto* contact = find<QWidget>(Results::kContact);
  QStringList texts;
  for (QLabel* label : contact->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Need more results?"));

  // Nothing at all: the crossed-out search and the contact block.
  view->searchField()->setText("nowhere at all");
  QTest::qWait(10);
  settle();
  // Index 1 is the search for the replaced text; call 0 was answered above.
  places.answer(1, 0);
  EXPECT_EQ(sections(), (QStringList{Results::kNothingFound, Results::kContact}));
}

TEST_F(LocationSearchViewTest, TheContactLinkOpensANewMailToSupport) {
  QList<QUrl> opened;
  UrlOpener opener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  // Must be in place before the button is pressed. The widgets find the opener through their
  // ancestors, so the link lands in `opened` and no mail program starts.
  AncestorLookup::provide(window.get(), &opener);
  // The environment belongs to the whole process, so the old value is kept here and put back below
  // for the tests that follow.
  const QByteArray before = qgetenv("MERIDALE_SUPPORT_EMAIL");
  qputenv("MERIDALE_SUPPORT_EMAIL", "help@meridale.example");
  open();
  type("winston-salem");
  places.answer(0, 3);
  press("sendMessage");
  EXPECT_EQ(opened, QList<QUrl>{QUrl("mailto:help@meridale.example")});

  // Without a configured address the block keeps its tip and drops the invitation.
  qputenv("MERIDALE_SUPPORT_EMAIL", "");
  type("winston-salem-nc");
  // The block is built from this answer while the address is empty, so the variable is restored
  // only afterwards.
  places.answer(1, 0);
  qputenv("MERIDALE_SUPPORT_EMAIL", before);
  auto* contact = find<QWidget>(Results::kContact);
  EXPECT_EQ(contact->findChild<QWidget*>("sendMessage"), nullptr);
  QStringList texts;
  for (QLabel* label : contact->findChildren<QLabel*>()) texts << label->text();
  EXPECT_FALSE(
      texts.contains("If you still can't find what you're looking for, please contact support."));
  // The tip depends on the result count: with no results it reads so, while seven results gave
  // "Need more results?".
  EXPECT_TRUE(texts.contains("No locations found."));
}

TEST_F(LocationSearchViewTest, ClearReturnsToThePromptAndDropsTheRunningSearch) {
  open();
  EXPECT_EQ(sections(), QStringList{Results::kPrompt});
  type("winston-salem");
  ASSERT_EQ(places.calls.size(), 1u);
  view->clearSearch();
  settle();
  EXPECT_EQ(sections(), QStringList{Results::kPrompt});
  // The cleared search is answered late. Its four results must not bring the list back over the
  // prompt.
  places.answer(0, 4);
  EXPECT_EQ(sections(), QStringList{Results::kPrompt});
  EXPECT_FALSE(view->state().operation().isNotIdle());
}

TEST_F(LocationSearchViewTest, TheFocusedClearButtonClearsWithEnterReturnOrSpace) {
  open();
  for (const Qt::Key key : {Qt::Key_Enter, Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    // Each round starts from an empty field because the round before cleared it; the next line
    // confirms that the typed text stands alone.
    type("winston-salem");
    ASSERT_EQ(view->searchField()->text(), "winston-salem");
    QAbstractButton* clear = view->searchField()->findChild<QAbstractButton*>();
    ASSERT_TRUE(clear);
    // The key press must work on the button itself, as for someone who reached it with Tab.
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, key);
    settle();
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_EQ(sections(), QStringList{Results::kPrompt});
  }
}

TEST_F(LocationSearchViewTest, OpenedWithALocationShowsItsTextAndTriesTheLiteSetFirst) {
  auto paris = std::make_shared<TimezoneModel>("Europe/Paris");
  open({.initialLocation = paris});
  EXPECT_EQ(view->searchField()->text(), "Europe/Paris");
  EXPECT_FALSE(view->state().immediateResults().empty());
  // Nothing was typed: the starting location alone sets off the first search.
  ASSERT_EQ(places.calls.size(), 1u);
  EXPECT_EQ(places.calls[0].mode, SearchSourceMode::lite);
  // A failing lite search moves on to the full one and stays there.
  places.answer(0, 0, PlaceSearchError::Kind::timeout);
  // The view makes the second call by itself, with no press on "retry" and no error shown in
  // between.
  ASSERT_EQ(places.calls.size(), 2u);
  EXPECT_EQ(places.calls[1].mode, SearchSourceMode::full);
  EXPECT_TRUE(view->state().isFullSearch());
  places.answer(1, 1);
  EXPECT_TRUE(sections().contains(Results::kOnline));

  // Back without a pick reports the starting location; after a pick, the pick.
  view->goBack();
  ASSERT_EQ(reported.size(), 1u);
  // Compares pointers, so the very object passed in must come back, not an equal copy.
  EXPECT_EQ(reported[0], paris);
  auto tokyo = std::make_shared<TimezoneModel>("Asia/Tokyo");
  view->select(tokyo);
  view->goBack();
  // One report from the first goBack(), one from select() and one from the second goBack().
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[1], tokyo);
  EXPECT_EQ(reported[2], tokyo);
}

TEST_F(LocationSearchViewTest, BackWithoutAnythingReportsNothing) {
  open();
  view->goBack();
  ASSERT_EQ(reported.size(), 1u);
  // The callback still runs once, with a null location, so the owner learns that the search was
  // left.
  EXPECT_EQ(reported[0], nullptr);
}

TEST_F(LocationSearchViewTest, TheEmptyStartingTextListsEveryCountryBehindPlaceholders) {
  // A query that is given but empty lists the countries, whereas open() without one starts at the
  // prompt.
  open({.initialQuery = QString()});
  EXPECT_EQ(view->state().immediateResults().size(), searchableCountries().size());
  // Only the tiles near the viewport are made.
  const int made = view->resultsView()->findChildren<CountryTile*>().size();
  // The state holds every country while only a screenful of tiles exists; the other rows are
  // placeholders until scrolled near.
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 20);
  view->resultsView()->verticalScrollBar()->setValue(
      view->resultsView()->verticalScrollBar()->maximum());
  settle();
  EXPECT_GT(view->resultsView()->findChildren<CountryTile*>().size(), made);
}

// ---------------------------------------------------------------------------------------------
// Country tiles.

class CountryTileTest : public test::LocationSearchFixture {
 protected:
  // Puts one tile at the top of the window and collects its picks in `selected`.
  CountryTile* tileFor(std::shared_ptr<const CountryModel> country) {
    auto* tile = new CountryTile(
        box, std::move(country), [this](LocationModelPtr l) { selected.push_back(l); }, expanded,
        window.get());
    window->layout()->addWidget(tile);
    // Takes up the spare height, so the tile keeps its own and isn't stretched to fill the window.
    window->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    show();
    return tile;
  }
  // Shared by the tiles and kept outside them, so the expanded state outlives a tile that is
  // destroyed and built again.
  std::shared_ptr<std::map<std::int64_t, bool>> expanded =
      std::make_shared<std::map<std::int64_t, bool>>();
  std::vector<LocationModelPtr> selected;
};

TEST_F(CountryTileTest, FiveZonesCollapseToThreeAndToggle) {
  CountryTile* tile = tileFor(countryWith(5));
  EXPECT_TRUE(tile->isExpandable());
  EXPECT_EQ(tile->visibleRowCount(), 3);
  EXPECT_EQ(tile->toggleLabel()->text(), "See More");
  tile->simulateTap();
  // Moves time past the whole animation, so the row count and the chevron are read in their final
  // state.
  advance(CountryTile::kExpandMs);
  EXPECT_EQ(tile->visibleRowCount(), tile->rows().size());
  // At least five, because countryWith(5) falls back to a country with more zones.
  EXPECT_GE(tile->rows().size(), 5);
  EXPECT_EQ(tile->toggleLabel()->text(), "See Less");
  // Half a turn, so the chevron points the other way.
  EXPECT_DOUBLE_EQ(tile->chevron()->turn(), 0.5);
  // A tap on an expandable tile toggles it and must not count as a pick.
  EXPECT_TRUE(selected.empty());
  // A rebuilt tile of the same country keeps its expansion.
  auto* again = new CountryTile(box, countryWith(5), {}, expanded, window.get());
  EXPECT_TRUE(again->isExpanded());
  delete again;
}

TEST_F(CountryTileTest, AZoneRowSelectsTheCountryWithThatZone) {
  auto country = countryWith(2);
  CountryTile* tile = tileFor(country);
  EXPECT_FALSE(tile->isExpandable());
  EXPECT_EQ(tile->visibleRowCount(), 2);
  tile->simulateTap();  // nothing to expand
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(tile->visibleRowCount(), 2);
  // The second row, since countryWith() already set the model to the first zone. Picking row 0
  // couldn't show that the zone had changed.
  tile->rows().at(1)->simulateTap();
  settle();
  ASSERT_EQ(selected.size(), 1u);
  const auto* picked = dynamic_cast<const CountryModel*>(selected[0].get());
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->timezone(), country->country().timezones[1]);
  EXPECT_EQ(picked->country(), country->country());
}

// ---------------------------------------------------------------------------------------------
// Screenshots.

TEST_F(LocationSearchViewTest, ScreenshotOfThePrompt) {
  open();
  const QImage shot = window->grab().toImage();
  test::saveScreenshot(shot, "location_search_prompt");
  // The search field and its back button over the page, the prompt below them.
  const QColor background = test::pixelAt(shot, QPoint(1, window->height() - 2));
  // The background colour was taken from the window's bottom left corner, away from the widgets,
  // and ink is whatever differs from it.
  EXPECT_TRUE(test::showsInk(shot, *window, view->backButton(), background));
  EXPECT_TRUE(test::showsInk(shot, *window, view->searchField(), background, 0.005));
  EXPECT_TRUE(test::showsInk(shot, *window,
                             view->resultsView()->findChild<QWidget*>(Results::kPrompt), background,
                             0.005));
}

// Feeds the result list directly, with no search behind it. The window is 1500 high so that a long
// list fits into one image.
class LocationResultsScreenshotTest : public test::LocationSearchFixture {
 protected:
  LocationResultsScreenshotTest() : LocationSearchFixture({420, 1500}) {}

  LocationResultsView* results(Results::Input input) {
    auto* view = new LocationResultsView(box, window.get());
    window->layout()->addWidget(view);
    // Replaces any handler in the input, as these tests look at the tiles and never pick one.
    input.onSelect = [](LocationModelPtr) {};
    view->setInput(std::move(input));
    show();
    // Tiles away from the viewport are otherwise left as placeholders, and a search for child
    // tiles or a screenshot would miss them.
    view->buildAllTiles();
    settle();
    return view;
  }
};

TEST_F(LocationResultsScreenshotTest, OneTileOfEachKind) {
  const auto groups = searchAbbrGroups("ET");
  const auto offsets = searchForUTCOffset("IST");
  ASSERT_FALSE(groups.empty());
  ASSERT_FALSE(offsets.empty());
  Results::Input input;
  input.searched = true;
  input.immediate = {groups.front(), offsets.front(),
                     std::make_shared<TimezoneModel>("America/New_York"), countryWith(1),
                     countryWith(5)};
  input.online = {std::make_shared<GeoNameModel>(5128581, "New York City", "United States", "US",
                                                 "America/New_York", 40.71, -74.01,
                                                 std::vector<std::string>{"New York"})};
  LocationResultsView* view = results(input);
  // The divider stands between local and online results, and one online result ends in the contact
  // block.
  EXPECT_EQ(view->sections(), (QStringList{Results::kImmediate, Results::kDivider, Results::kOnline,
                                           Results::kContact}));
  for (auto* tile : view->findChildren<LocationTile*>()) ASSERT_TRUE(tile->clock());
  const QImage shot = window->grab().toImage();
  test::saveScreenshot(shot, "location_search_tiles");
  // Outside its rounded outline the recommended frame shows the page.
  EXPECT_EQ(shot.pixelColor(200, 3), theme.theme().colors.surface) << "the page above the tiles";
  auto* group = view->findChild<AbbrGroupTile*>();
  ASSERT_TRUE(group);
  // One pixel in from each upper corner, a point that lies outside the rounded outline. A square
  // frame would paint over the page colour there.
  for (const QPoint corner : {QPoint(1, 1), QPoint(group->width() - 2, 1)})
    EXPECT_EQ(shot.pixelColor(group->mapTo(window.get(), corner)), theme.theme().colors.surface);

  // The last country tile is the one made from countryWith(5), which follows countryWith(1) in the
  // input and has rows to expand.
  view->findChildren<CountryTile*>().last()->toggle();
  advance(CountryTile::kExpandMs);
  test::saveScreenshot(window->grab().toImage(), "location_search_country_expanded");
}

// A search that found New York City online.
Results::Input newYorkFound() {
  // Has no local results, so the first LocationTile found in the view is the online one.
  Results::Input input;
  input.searched = true;
  input.online = {std::make_shared<GeoNameModel>(5128581, "New York City", "United States", "US",
                                                 "America/New_York", 40.71, -74.01,
                                                 std::vector<std::string>{"New York"})};
  return input;
}

// Right to left, every line of a result starts at the right, Latin as the place's name may be.
TEST_F(LocationResultsScreenshotTest, RightToLeftTheLinesStartAtTheRight) {
  window->setLayoutDirection(Qt::RightToLeft);
  const Results::Input input = newYorkFound();
  LocationResultsView* view = results(input);
  auto* tile = view->findChild<LocationTile*>();
  ASSERT_TRUE(tile);
  test::saveScreenshot(window->grab().toImage(), "location_search_tile_rtl");
  int lines = 0;
  for (QLabel* line : tile->findChildren<QLabel*>()) {
    // The lines of a result are the labels that wrap; other labels in the tile are skipped.
    if (!line->wordWrap() || line->text().isEmpty()) continue;
    SCOPED_TRACE(line->text().toStdString());
    ++lines;
    QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without the flag for the window background, only the text is drawn and the rest stays
    // transparent, so alpha alone tells where the ink is.
    line->render(&image, {}, {}, QWidget::DrawChildren);
    // The rightmost column with ink. It stays -1 for a line that draws nothing, which fails the
    // check below.
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 96) last = std::max(last, x);
    // In a label 300 wide the last ink must lie in column 295 or beyond, so text starting at the
    // left fails unless it fills the line.
    EXPECT_GT(last, line->width() - 6) << "the text ends " << line->width() - last << " short";
  }
  // Keeps the test from passing when the loop found no line to measure.
  EXPECT_GE(lines, 1);
}

// In the light theme a result under a night sky writes in white, not the theme's dark ink.
TEST_F(LocationResultsScreenshotTest, ANightResultStaysReadableInTheLightTheme) {
  theme.setTheme(getLightTheme(0));
  // Before dawn at the fixture's moment.
  const Results::Input input = newYorkFound();
  LocationResultsView* view = results(input);
  auto* tile = view->findChild<LocationTile*>();
  ASSERT_TRUE(tile);
  const QImage shot = window->grab().toImage();
  test::saveScreenshot(shot, "location_search_tile_night_light");
  for (QWidget* text : QList<QWidget*>{tile->titleLabel(), tile->clock()}) {
    ASSERT_TRUE(text);
    const QRect area = test::areaIn(shot, *window, *text);
    // The sky just above the text's box, in the tile's padding.
    const QColor sky = shot.pixelColor(area.center().x(), area.top() - 2);
    // Equal colours have a ratio of 1, the lowest possible. The best pixel counts, because the
    // blended edges of the letters and the sky between them contrast less.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        best = std::max(best, contrastRatio(shot.pixelColor(x, y), sky));
    // 4.5 to 1 is the WCAG AA minimum for text of normal size. Dark ink on a night sky would stay
    // far below it.
    EXPECT_GE(best, 4.5) << text->metaObject()->className();
  }
}

TEST_F(LocationResultsScreenshotTest, TheErrorSection) {
  Results::Input input;
  input.searched = true;
  input.error = "Couldn't search online. Check your connection and try again.";
  LocationResultsView* view = results(input);
  // The error stands alone: no prompt, no "nothing found" and no contact block beside it.
  EXPECT_EQ(view->sections(), QStringList{Results::kError});
  // A list with nothing to scroll is no Tab stop between the field and the first tile.
  EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
  test::saveScreenshot(window->grab().toImage(), "location_search_error");
}

}  // namespace
}  // namespace meridale
