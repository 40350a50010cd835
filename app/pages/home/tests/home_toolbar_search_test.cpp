/*
 * Tests the home page's toolbar, sort menu and search mode by pressing its widgets and reading
 * back the home store, the router and rendered pixels. A typical test opens the page through the
 * fixture, presses something, lets time pass with settle() and then looks at the result. Sort rows
 * and the search body come and go with their views, so they are looked up when needed and may be
 * null. Several loops over themes or languages delete the page through the fixture's `wrapper` at
 * the end of a round and open a fresh one in the next.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <string_view>
#include <utility>

#include "app/l10n/localization_scope.h"
#include "app/pages/home/home_button_tools.h"
#include "app/pages/home/home_page_parts.h"
#include "app/pages/home/home_search.h"
#include "app/pages/home/home_sign_posts.h"
#include "app/pages/home/tests/home_page_fixture.h"
#include "app/routing/route_arguments.h"
#include "app/ui/anchored_overlay/anchored_overlay.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {
namespace {

using namespace home_test;

// The sort menu's row of `value`, once the menu is open.
VellWell* sortRow(SortBy value) {
  // Looks through all widgets by object name, which ends in the number of the enum value. Only a
  // visible row counts, so a closed menu gives null even if its widgets still exist, and the tests
  // use that null to tell that the menu has closed.
  for (QWidget* top : QApplication::allWidgets())
    if (top->isVisible() && top->objectName() == QStringLiteral("sort_%1").arg(int(value)))
      return qobject_cast<VellWell*>(top);
  return nullptr;
}

TEST_F(HomePageTest, SortMenuResortsEndsReorderingAndClosesOnAnyChoice) {
  HomePage& shown = open();
  // Turned on first, so that the choice below can be seen to turn it off.
  home().setIsReorderable(true);
  settle();
  ASSERT_NE(shown.tools(), nullptr);
  QTest::mouseClick(shown.tools()->sortButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(sortRow(SortBy::name), nullptr);
  QTest::mouseClick(sortRow(SortBy::name), Qt::LeftButton);
  settle();
  EXPECT_EQ(home().sortBy(), SortBy::name);
  EXPECT_FALSE(home().isReorderable());
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"b", "c", "a"}));  // Ana, Bea, Cleo
  EXPECT_EQ(sortRow(SortBy::name), nullptr);
  // Not under custom: no reorder switch.
  EXPECT_FALSE(shown.tools()->reorderButton()->isVisible());

  // The active order again still closes the menu.
  QTest::mouseClick(shown.tools()->sortButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(sortRow(SortBy::name), nullptr);
  // The order does not change here, so the menu must close because of the press itself and not
  // because of a new sort order.
  QTest::mouseClick(sortRow(SortBy::name), Qt::LeftButton);
  settle();
  EXPECT_EQ(sortRow(SortBy::name), nullptr);
  EXPECT_EQ(home().sortBy(), SortBy::name);
}

// The strongest contrast any pixel of `box` in `image` has with `background`.
double bestContrastIn(const QImage& image, const QRect& box, const QColor& background) {
  // 1 is the ratio of two equal colours, so a box without pixels or with nothing drawn in it fails
  // any higher limit. The strongest pixel is taken because the edges of text and lines are blended
  // with the background and would pull an average down.
  double best = 1;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
  return best;
}

// Read off the screen, not the palette: the rows sit in wells, whose button roles once handed
// them a colour the theme does not set.
TEST_F(HomePageTest, EscapeClosesTheSortMenuAndKeepsTheOrder) {
  HomePage& shown = open();
  QTest::mouseClick(shown.tools()->sortButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(sortRow(SortBy::name), nullptr);
  // As the window's Escape shortcut hands it on, to the row with the focus inside the menu.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent directly rather than with keyClick, so that the same event object can be asked afterwards
  // whether it was accepted.
  QApplication::sendEvent(sortRow(SortBy::name), &escape);
  settle(1000);
  EXPECT_TRUE(escape.isAccepted());
  EXPECT_EQ(sortRow(SortBy::name), nullptr);
  EXPECT_EQ(home().sortBy(), SortBy::custom);
}

// Opened and chosen from with the keys, the menu gives the focus back to the sort button.
TEST_F(HomePageTest, AChoiceFromTheSortMenuLeavesTheFocusOnTheSortButton) {
  // No tutorial sign post comes to take the focus.
  onboarding.seen.insert(home_signs::kAddNew);
  onboarding.seen.insert(home_signs::kSlider);
  HomePage& shown = open();
  // Qt reports a focus widget only in an active window, so without this wait the last check could
  // find null.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QWidget* sort = shown.tools()->sortButton();
  sort->setFocus(Qt::TabFocusReason);
  QTest::keyClick(sort, Qt::Key_Space);
  settle();
  VellWell* row = sortRow(SortBy::name);
  ASSERT_NE(row, nullptr);
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Space);
  // Leaves time for the menu to close; the row that had the focus is then no longer shown.
  settle(1000);
  EXPECT_EQ(home().sortBy(), SortBy::name);
  EXPECT_EQ(sortRow(SortBy::name), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), sort);
}

TEST_F(HomePageTest, SortMenuIsTwoHundredWideWithReadableRows) {
  HomePage& shown = open();
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The theme changes while the page is open, and the menu is opened anew in each theme.
    theme.setTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    settle();
    QTest::mouseClick(shown.tools()->sortButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(sortRow(SortBy::locationName), nullptr);
    // The rows are direct children of the column, and the column's parent is the viewport that
    // could squeeze it.
    QWidget* body = sortRow(SortBy::locationName)->parentWidget();
    // The scroll area around the column must not squeeze it below its fixed width.
    QWidget* viewport = body->parentWidget();
    EXPECT_EQ(body->width(), HomeButtonTools::kMenuWidth);
    EXPECT_GE(viewport->width(), HomeButtonTools::kMenuWidth);
    // Taken from the column itself, so the contrast is measured against the surface colour of the
    // theme in force there.
    const QColor surface = ThemeProvider::colorSchemeOf(body).surface;
    const QImage shot = window.grab().toImage();
    test::saveScreenshot(shot, dark ? "home_sort_menu_dark" : "home_sort_menu_light");
    for (const SortBy value :
         {SortBy::custom, SortBy::name, SortBy::locationName, SortBy::timeFromMe}) {
      SCOPED_TRACE(int(value));
      auto* label = qobject_cast<QLabel*>(sortRow(value)->child());
      ASSERT_NE(label, nullptr);
      EXPECT_GE(bestContrastIn(shot, test::areaIn(shot, window, *label), surface), 7.0);
      EXPECT_GE(label->width(), label->sizeHint().width()) << "text runs into the edge";
    }
    // Custom is already the active order, so this press only closes the menu before the next
    // theme.
    QTest::mouseClick(sortRow(SortBy::custom), Qt::LeftButton);
    settle();
  }
}

// Pixels of `image` in `box` that stand out from `background`.
int inkIn(const QImage& image, const QRect& box, const QColor& background) {
  // A count and not a contrast, because the caller asks for more than ten such pixels at one end
  // and for none at the other. Ratios up to 1.5 pass as background, so very faint pixels are not
  // counted.
  int ink = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (contrastRatio(image.pixelColor(x, y), background) > 1.5) ++ink;
  return ink;
}

TEST_F(HomePageTest, TheSearchIconSitsAtTheStartAndTheClearButtonAtTheEnd) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    const bool rtl = QString(language) == "ar";
    // Language and layout direction are set separately, and both before the page is opened.
    window.findChild<LocalizationScope*>()->setLocale(AppLocale(QString::fromLatin1(language)));
    window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    HomePage& shown = open();
    HomeSearchTextField* field = shown.searchField();
    field->clear();
    settle();
    QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
    // The pixel counts below compare against this black.
    image.fill(Qt::black);
    field->render(&image);
    test::saveScreenshot(image, QString("home_search_field_") + language);
    const int w = field->width(), h = field->height();
    // Each box is 20 pixels wide, stays 8 away from its end and covers the middle half of the
    // height, which keeps the outline out. In a field 300 wide and 48 high the right box covers x
    // 272 to 291 and y 12 to 35.
    const QRect left(8, h / 4, 20, h / 2), right(w - 28, h / 4, 20, h / 2);
    EXPECT_GT(inkIn(image, rtl ? right : left, QColor(Qt::black)), 10) << "the icon at the start";
    // The field is empty here, so its clear button must not be drawn.
    EXPECT_EQ(inkIn(image, rtl ? left : right, QColor(Qt::black)), 0) << "nothing at the end";
    field->setText("ab");
    settle();
    const QRect clear = field->clearButton()->geometry();
    // True on the left half, which must be the case in Arabic and must not be in English.
    EXPECT_EQ(clear.center().x() < w / 2, rtl) << "the clear button at the end";
    // exchange() clears the fixture's pointer before the page is deleted, so the fixture is not
    // left with a dangling one.
    delete std::exchange(wrapper, nullptr);
    settle();
  }
}

// The field has no fill: its outline alone shows where to type, against the page behind it.
TEST_F(HomePageTest, TheSearchFieldsOutlineStandsOutInBothThemes) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    theme.setTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    HomeSearchTextField* field = open().searchField();
    const QImage shot = window.grab().toImage();
    test::saveScreenshot(shot, dark ? "home_search_outline_dark" : "home_search_outline_light");
    const QRect area = test::areaIn(shot, window, *field);
    // The straight top edge, clear of the icon, the hint and the round ends.
    const QRect edge(area.center().x() - 20, area.top(), 40, 1);
    // Four pixels below the top edge is already inside the outline, where the page behind shows
    // through.
    const QColor inside = shot.pixelColor(area.center().x(), area.top() + 4);
    // The dark theme is held to a lower limit than the light one.
    EXPECT_GE(bestContrastIn(shot, edge, inside), dark ? 1.3 : 3.0);
    delete std::exchange(wrapper, nullptr);
    settle();
  }
}

TEST_F(HomePageTest, ReorderSwitchClearsTextButNotBlankText) {
  HomePage& shown = open();
  SecondaryButton* reorder = shown.tools()->reorderButton();
  ASSERT_TRUE(reorder->isVisible());
  EXPECT_TRUE(reorder->isEnabled());
  struct Case {
    QString text, after;
  };
  // Each press flips the switch, so the two cases cover turning it on and turning it off. "abc" is
  // cleared, while three spaces stay as they are.
  for (const Case& c : {Case{"abc", ""}, Case{"   ", "   "}}) {
    shown.searchField()->setText(c.text);
    const bool before = home().isReorderable();
    QTest::mouseClick(reorder, Qt::LeftButton);
    settle();
    EXPECT_EQ(home().isReorderable(), !before);
    EXPECT_EQ(shown.searchField()->text(), c.after);
  }
}

TEST_F(HomePageTest, TheToolbarButtonsKeepTheirSizeWhenTheReorderSwitchHides) {
  for (const char16_t* language : {u"en", u"ar"}) {
    // Compared as a string view, because == on the bare pointers would compare addresses and not
    // text.
    SCOPED_TRACE(std::u16string_view(language) == u"ar" ? "ar" : "en");
    LocalizationScope::find(&window)->setLocale(AppLocale(language));
    HomePage& shown = open();
    // Set outright, since the previous round ended in name order, which hides the reorder switch.
    home().setSortBy(SortBy::custom);
    settle(1000);
    HomeButtonTools* tools = shown.tools();
    ASSERT_TRUE(tools->reorderButton()->isVisible());
    // Measured while all the buttons are shown; the ones that remain must still have this size
    // once the switch is gone.
    const QSize button = tools->settingsButton()->size();
    // The row's outer end: the right in English, the left in Arabic.
    const auto outerEnd = [&] {
      return tools->mapTo(&window, QPoint(tools->isRightToLeft() ? 0 : tools->width(), 0)).x();
    };
    // Kept from before the switch hides, to show that the row neither shrinks away from its end
    // nor moves past it.
    const int end = outerEnd();
    home().setSortBy(SortBy::name);
    settle(1000);
    ASSERT_FALSE(tools->reorderButton()->isVisible());
    test::saveScreenshot(window.grab().toImage(),
                         QStringLiteral("home_toolbar_without_reorder_%1")
                             .arg(QString::fromUtf16(language)));
    for (SecondaryButton* kept : {tools->sortButton(), tools->settingsButton()})
      EXPECT_EQ(kept->size(), button) << "no wide pill";
    EXPECT_EQ(outerEnd(), end) << "the row still ends at the header's end";
    delete std::exchange(wrapper, nullptr);
    settle();
  }
}

TEST_F(EmptyHomePageTest, ReorderSwitchIsDisabledWithoutEntities) {
  HomePage& shown = open();
  // Being disabled shows here as having no action, and the press below must then change nothing.
  EXPECT_FALSE(shown.tools()->reorderButton()->hasAction());
  QTest::mouseClick(shown.tools()->reorderButton(), Qt::LeftButton);
  EXPECT_FALSE(home().isReorderable());
}

TEST_F(HomePageTest, SettingsAndAddOpenTheirPagesAndGiveHomeItsTitleBack) {
  HomePage& shown = open();
  std::vector<QString> sent;
  // The lambda writes to the local `sent`, so the connection has to be cut before the test ends.
  const auto connection = QObject::connect(
      &SystemTitleStream::instance(), &SystemTitleStream::titleSent,
      [&](const std::optional<QString>& title) { sent.push_back(title.value_or("none")); });
  QTest::mouseClick(shown.tools()->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(router.currentLocation(), "/settings");
  router.pop();
  QCoreApplication::processEvents();
  EXPECT_EQ(router.currentLocation(), "/home");
  EXPECT_EQ(sent.back(), "Home");

  // The language changed in the settings: home's title comes back in the new one.
  QTest::mouseClick(shown.tools()->settingsButton(), Qt::LeftButton);
  // Changed while the settings page is on top, so home has to look its title up again on return
  // instead of repeating the old one.
  LocalizationScope::find(&window)->setLocale(AppLocale(u"ar"));
  router.pop();
  QCoreApplication::processEvents();
  // Compared with the current translation and not with a literal, as the window is in Arabic now.
  EXPECT_EQ(sent.back(), AppLocalizations::of(&window).commonHome());
  LocalizationScope::find(&window)->setLocale(AppLocale(u"en"));

  QTest::mouseClick(shown.tools()->addButton()->button(), Qt::LeftButton);
  EXPECT_EQ(router.currentLocation(), "/create");
  // Given a pointer, any_cast returns null for another type instead of throwing, and the next
  // check catches that.
  const auto* args = std::any_cast<AddEntityPageArgs>(&router.currentPage().argument);
  ASSERT_NE(args, nullptr);
  // The toolbar's button passes no text, unlike the add button in the empty search results.
  EXPECT_FALSE(args->initialText.has_value());
  router.pop();
  QCoreApplication::processEvents();
  QObject::disconnect(connection);
}

TEST_F(SyncingHomePageTest, AddButtonSpinsAndIgnoresPressesWhileSyncing) {
  open();
  ASSERT_TRUE(home().syncing());
  AddEntityButton* add = page().tools()->addButton();
  EXPECT_TRUE(add->button()->isLoading());
  QTest::mouseClick(add->button(), Qt::LeftButton);
  // The press was ignored: the router never left home.
  EXPECT_EQ(router.currentLocation(), "/home");
}

TEST_F(HomePageTest, DismissingAddNewShowsTheSliderOnlyWithEntities) {
  open();
  settle(SignPostManager::kQueueDelayMs + 100);
  ASSERT_EQ(signShown(), "add_new");
  // Calls the sign's own dismiss handler directly, without a press on the pop-over.
  signs().currentSign()->onDismiss();
  settle();
  EXPECT_EQ(signShown(), "slider");
  EXPECT_TRUE(onboarding.seen.contains("add_new"));
}

TEST_F(EmptyHomePageTest, DismissingAddNewWithoutEntitiesShowsNothingMore) {
  open();
  settle(SignPostManager::kQueueDelayMs + 100);
  ASSERT_EQ(signShown(), "add_new");
  signs().currentSign()->onDismiss();
  // Waits out the whole queue delay once more, so that a sign that is merely late would still be
  // caught.
  settle(SignPostManager::kQueueDelayMs + 100);
  EXPECT_EQ(signShown(), "");
}

TEST_F(HomePageTest, SearchModeListsTagsThenEntitiesAndFindsOrOffersToAdd) {
  HomePage& shown = open();
  // Turned on first, so that entering search can be seen to turn it off.
  home().setIsReorderable(true);
  settle();
  QTest::mouseClick(shown.searchField(), Qt::LeftButton);
  // The change to the search view takes kSwitchMs; the extra 50 carry it past the end.
  settle(HomePage::kSwitchMs + 50);
  EXPECT_TRUE(home().showSearchView());
  EXPECT_FALSE(home().isReorderable());
  ASSERT_NE(shown.cancelButton(), nullptr);
  SearchBodyView* body = shown.searchBody();
  ASSERT_NE(body, nullptr);
  // An empty text and one of spaces alone both count as no query, so everything is listed and
  // there is no clear button.
  for (const QString& blank : {QString(), QString("   ")}) {
    shown.searchField()->setText(blank);
    settle();
    EXPECT_EQ(body->shownTags(), (TextSet{"work", "gym"}));
    EXPECT_EQ(body->shownEntityIds(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(body->noResults()->isVisible());
    EXPECT_FALSE(shown.searchField()->clearButton()->isVisible());
    // A row in the search list may have no drag area or a hidden one; either way it cannot be
    // dragged.
    const QWidget* area = body->rowFor("a")->dragArea();
    EXPECT_TRUE(!area || !area->isVisible());
  }
  test::saveScreenshot(window.grab().toImage(), "home_page_search");

  shown.searchField()->setText("bea");
  settle();
  EXPECT_TRUE(body->shownTags().empty());
  // c is Bea, found although the query is in lower case.
  EXPECT_EQ(body->shownEntityIds(), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(shown.searchField()->clearButton()->isVisible());

  shown.searchField()->setText(" zzqx ");
  settle();
  ASSERT_TRUE(body->noResults()->isVisible());
  // Looked up inside the empty-results view, so it is not the toolbar's add button.
  auto* add = body->noResults()->findChild<AddEntityButton*>();
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add->button(), Qt::LeftButton);
  EXPECT_EQ(router.currentLocation(), "/create");
  const auto* args = std::any_cast<AddEntityPageArgs>(&router.currentPage().argument);
  ASSERT_NE(args, nullptr);
  // The text is handed over exactly as typed, with its spaces.
  EXPECT_EQ(args->initialText, QString(" zzqx "));
  router.pop();
  QCoreApplication::processEvents();
}

TEST_F(HomePageTest, AKeystrokeHidesTheTagCardsItLeavesOutAndShowsThemAgain) {
  HomePage& shown = open();
  QTest::mouseClick(shown.searchField(), Qt::LeftButton);
  settle(HomePage::kSwitchMs + 50);
  SearchBodyView* body = shown.searchBody();
  ASSERT_NE(body, nullptr);
  // A QPointer turns null when its widget is deleted, which lets the test tell a hidden card from
  // a deleted one.
  const QPointer<QWidget> gym = body->tagCard("gym");
  ASSERT_TRUE(gym);
  // A tag of thousands takes longer than a frame to delete: its card waits, hidden.
  for (const char* text : {"bea", " zzqx "}) {
    SCOPED_TRACE(text);
    shown.searchField()->setText(text);
    settle();
    // The body no longer gives out the card, yet the widget itself is still there.
    EXPECT_EQ(body->tagCard("gym"), nullptr);
    ASSERT_TRUE(gym);
    EXPECT_FALSE(gym->isVisible());
  }
  shown.searchField()->clear();
  settle();
  // The very same widget comes back; the card is not built again.
  EXPECT_EQ(body->tagCard("gym"), gym.data());
  EXPECT_TRUE(gym->isVisible());
}

TEST_F(HomePageTest, ChoosingATagLeavesSearchFilteredAndUnfocused) {
  HomePage& shown = open();
  QTest::mouseClick(shown.searchField(), Qt::LeftButton);
  shown.searchField()->setFocus();
  shown.searchField()->setText("gy");
  settle(HomePage::kSwitchMs + 50);
  SearchBodyView* body = shown.searchBody();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->shownTags(), (TextSet{"gym"}));
  QWidget* card = body->tagCard("gym");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  // Two rounds, because the events run in between can bring changes that need a flush of their
  // own. settle() is not used here, as it could let time pass and the group card has to be caught
  // halfway through its change below.
  WidgetObserver::flushAll();
  QCoreApplication::processEvents();
  WidgetObserver::flushAll();
  EXPECT_FALSE(home().showSearchView());
  EXPECT_EQ(home().selectedTags(), (TextSet{"gym"}));
  EXPECT_TRUE(shown.searchField()->text().isEmpty());
  EXPECT_FALSE(shown.searchField()->hasFocus());
  // At half of the change the card must be partly shown, which proves that it grows in and does
  // not jump.
  clock.advance(TagGroupCardSlot::kChangeMs / 2);
  EXPECT_GT(shown.groupCard()->shownFraction(), 0.0);
  EXPECT_LT(shown.groupCard()->shownFraction(), 1.0);
  // Long enough for the card's change and the switch back from search, even one after the other.
  settle(TagGroupCardSlot::kChangeMs + HomePage::kSwitchMs);
  EXPECT_EQ(shown.groupCard()->shownFraction(), 1.0);
  EXPECT_NE(shown.tools(), nullptr);
}

TEST_F(HomePageTest, CancelClearsTextFocusAndTags) {
  HomePage& shown = open();
  // Chosen before the search starts, so that cancelling can be seen to clear it. Choosing a tag in
  // the search, by contrast, leaves that tag selected.
  home().addSelectedTag("gym");
  QTest::mouseClick(shown.searchField(), Qt::LeftButton);
  shown.searchField()->setFocus();
  shown.searchField()->setText("ana");
  settle(HomePage::kSwitchMs + 50);
  ASSERT_NE(shown.cancelButton(), nullptr);
  QTest::mouseClick(shown.cancelButton(), Qt::LeftButton);
  settle(HomePage::kSwitchMs + 50);
  EXPECT_FALSE(home().showSearchView());
  EXPECT_TRUE(shown.searchField()->text().isEmpty());
  EXPECT_FALSE(shown.searchField()->hasFocus());
  EXPECT_TRUE(home().selectedTags().empty());
  EXPECT_NE(shown.tools(), nullptr);
  // The search body is gone once the switch back has run its time.
  EXPECT_EQ(shown.searchBody(), nullptr);
}

}  // namespace
}  // namespace meridale
