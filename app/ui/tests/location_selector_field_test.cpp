/*
 * Exercises the form field that shows a chosen location and opens the search over the window. A
 * tap, keyboard focus or autoOpen opens a container, a pick or going back yields one answer
 * through onChanged, and the container then shrinks away. The field doesn't keep the answer
 * itself: its owner passes it back with setParams, which keepAnswer() plays here. Tests advance
 * time by the transition's length before checking a finished state. Others cover focus, the title
 * strip, the menu bar, disabled colours and the blend from a clear field.
 */
#include "app/ui/location_selector/location_selector_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/scaffold/title_strip_metrics.h"
#include "app/ui/tests/location_search_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/core/timezone_model.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;

class LocationSelectorFieldTest : public test::LocationSearchFixture {
 protected:
  LocationSelectorFieldTest() : LocationSearchFixture({420, 300}) {}

  // Replaces any onChanged in the params so that answers land in `changes`. A second call adds
  // another field and points `field` at it; the earlier one stays in the window unless the test
  // deletes it.
  LocationSelectorField* makeField(LocationSelectorField::Params params) {
    params.onChanged = [this](LocationModelPtr location) { changes.push_back(location); };
    field = new LocationSelectorField(box, std::move(params),
                                      {.backend = places.backend(), .debounce = 1ms}, window.get());
    window->layout()->addWidget(field);
    window->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    show();
    return field;
  }

  // Lets the container finish growing or shrinking.
  void finishTransition() { advance(LocationSearchContainer::kTransitionMs); }

  // Clicks the line edit as a user would, so opening runs through the field's own event handling.
  void tapField() {
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    settle();
  }

  // What the owner does with each answer: keeps it and rebuilds the field.
  void keepAnswer() {
    // Needs at least one answer, since back() on an empty vector is undefined. The other params
    // are carried over unchanged, autoOpen included.
    LocationSelectorField::Params params = field->params();
    params.location = changes.back();
    field->setParams(params);
    settle();
  }

  LocationSelectorField* field = nullptr;
  // Every answer in order, with null for a search left without a location.
  std::vector<LocationModelPtr> changes;
};

TEST_F(LocationSelectorFieldTest, AutoOpenOpensOnceAndAPickReportsOnce) {
  makeField({.autoOpen = true});
  ASSERT_TRUE(field->isOpen());
  finishTransition();
  EXPECT_DOUBLE_EQ(field->container()->progress(), 1.0);
  // Fully open, the container covers the whole window, not just the field's place.
  EXPECT_EQ(field->container()->geometry(), window->rect());

  auto tokyo = std::make_shared<TimezoneModel>("Asia/Tokyo");
  LocationSearchView* search = field->container()->search();
  search->select(tokyo);
  search->goBack();  // a second answer while closing is not reported
  // select() had already answered and begun the closing, so goBack() must add nothing.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], tokyo);
  finishTransition();
  EXPECT_FALSE(field->isOpen());

  // A rebuild with autoOpen still set, and the focus coming back, open nothing.
  keepAnswer();
  // The copied params still say autoOpen, so the field itself has to remember that it opened once.
  EXPECT_FALSE(field->isOpen());
  EXPECT_EQ(field->lineEdit()->text(), "Asia/Tokyo");
}

TEST_F(LocationSelectorFieldTest, TapOrKeyboardFocusOpensTheSearch) {
  makeField({});
  EXPECT_FALSE(field->isOpen());
  tapField();
  EXPECT_TRUE(field->isOpen());
  field->container()->search()->goBack();
  finishTransition();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], nullptr);  // back with no location gives nothing

  // The focus may have come back to the field when the search closed. Setting it again on a widget
  // that already has it sends no focus event, so it is dropped first.
  field->lineEdit()->clearFocus();
  field->lineEdit()->setFocus(Qt::TabFocusReason);
  settle();
  EXPECT_TRUE(field->isOpen());
}

// The open search keeps Tab: it never reaches the page under it, the field that opened it
// among it.
TEST_F(LocationSelectorFieldTest, TabStaysInsideTheOpenSearch) {
  // Gives Tab a place to escape to on the page besides the field.
  auto* before = new QPushButton("before", window.get());
  window->layout()->addWidget(before);
  makeField({});
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  tapField();
  finishTransition();
  ASSERT_TRUE(field->isOpen());
  QWidget* search = field->container();
  // The walk starts inside the search, so a later failure means that a key press led out of it.
  ASSERT_TRUE(search->isAncestorOf(QApplication::focusWidget()));
  for (const bool forward : {true, false}) {
    for (int press = 0; press < 12; ++press) {
      // The key goes to the widget focused at that moment. Backtab is what Qt delivers for
      // Shift+Tab.
      QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
      ASSERT_TRUE(search->isAncestorOf(QApplication::focusWidget()))
          << (forward ? "Tab " : "Shift+Tab ") << press << " left the search for "
          << QApplication::focusWidget()->metaObject()->className();
    }
  }
}

TEST_F(LocationSelectorFieldTest, TheOpenSearchSitsBelowTheTitleStrip) {
  makeField({});
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  tapField();
  finishTransition();
  settle();
  LocationSearchView* search = field->container()->search();
  // Mapped to the window, as the field's own y is relative to its parent and says nothing about
  // the strip.
  EXPECT_GE(search->searchField()->mapTo(window.get(), QPoint(0, 0)).y(),
            scaffoldTitleStripHeight());
}

TEST_F(LocationSelectorFieldTest, TheOpenSearchLeavesTheWindowsMenuBarInSightAndInUse) {
  auto* bar = new QMenuBar(window.get());
  bar->addMenu(QStringLiteral("File"));
  static_cast<QVBoxLayout*>(window->layout())->setMenuBar(bar);
  makeField({.autoOpen = true});
  finishTransition();
  settle();
  ASSERT_TRUE(field->isOpen());
  // With a bar of no height, the position checks below would hold without showing anything.
  ASSERT_GT(bar->height(), 0);
  const QRect barRect(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
  // The container's geometry is relative to its parent. Adding the parent's place in the window
  // puts it in the same coordinates as barRect.
  const QRect open = field->container()->geometry().translated(
      field->container()->parentWidget()->mapTo(window.get(), QPoint(0, 0)));
  // QRect::bottom() is the last row inside the rectangle: a bar 22 high at the top covers rows 0
  // to 21, and the search starts at 22.
  EXPECT_EQ(open.top(), barRect.bottom() + 1);
  EXPECT_EQ(open.bottom(), window->rect().bottom());
  // A press on the bar reaches the bar, not the layer above the page.
  EXPECT_EQ(window->childAt(barRect.center()), bar);
}

TEST_F(LocationSelectorFieldTest, DisabledTakesNeitherTapsNorFocus) {
  makeField({.enabled = false});
  tapField();
  field->lineEdit()->setFocus(Qt::TabFocusReason);
  // Lets a search that was wrongly set off appear before the checks.
  settle();
  EXPECT_FALSE(field->lineEdit()->hasFocus());
  EXPECT_FALSE(field->isOpen());
}

// The brightest grey of the field's text, right of its pin.
int brightestTextGrey(QLineEdit* edit) {
  const QImage image = edit->grab().toImage();
  // On the dark theme the text is lighter than the fill, so the brightest pixel comes close to the
  // text's own colour, unblended by letter edges.
  int brightest = 0;
  // Columns start at a fifth of the width to leave out the pin: a field 400 wide is read from
  // column 80.
  for (int y = 0; y < image.height(); ++y)
    for (int x = image.width() / 5; x < image.width(); ++x)
      brightest = std::max(brightest, qGray(image.pixel(x, y)));
  return brightest;
}

TEST_F(LocationSelectorFieldTest, DisabledShowsTheThemesDisabledColour) {
  auto tokyo = std::make_shared<TimezoneModel>("Asia/Tokyo");
  makeField({.location = tokyo});
  auto* disabled =
      new LocationSelectorField(box, {.location = tokyo, .enabled = false}, {}, window.get());
  // Inserted rather than appended, as makeField() ends the layout with a spacer and the second
  // field would land below it.
  static_cast<QVBoxLayout*>(window->layout())->insertWidget(1, disabled);
  settle();
  test::saveScreenshot(window->grab().toImage(), "location_selector_enabled_and_disabled");
  const AppTheme& look = theme.theme();
  EXPECT_EQ(field->findChild<KitIcon*>()->color(), look.colors.onSurfaceVariant);
  EXPECT_EQ(disabled->findChild<KitIcon*>()->color(), look.disabled);
  // White at 38 % over the dark fill: far dimmer than the enabled text.
  const int enabledGrey = brightestTextGrey(field->lineEdit());
  const int disabledGrey = brightestTextGrey(disabled->lineEdit());
  EXPECT_GT(enabledGrey, 200);
  // Over a fill of grey 30, for instance, white at 38 % gives about 0.38 × 255 + 0.62 × 30 = 115,
  // which is under the bound.
  EXPECT_LT(disabledGrey, 130);

  // Enabled again by its owner, it looks enabled again.
  LocationSelectorField::Params params = disabled->params();
  params.enabled = true;
  disabled->setParams(params);
  settle();
  // The colours must be worked out again on setParams, not just once when the field is built.
  EXPECT_EQ(disabled->findChild<KitIcon*>()->color(), look.colors.onSurfaceVariant);
  EXPECT_GT(brightestTextGrey(disabled->lineEdit()), 200);
}

TEST_F(LocationSelectorFieldTest, TheTextFollowsTheLocationUnlessAQueryIsGiven) {
  struct Case {
    // No query and a given one differ: without it the field shows the location's name, with it the
    // query stays even after a pick.
    std::optional<QString> query;
    const char* zone;
    const char* shown;
  };
  const Case cases[] = {
      {std::nullopt, "America/New_York", "America/New York"},
      {QString("Home"), "America/New_York", "Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // keepAnswer() takes the last answer, which must come from this round.
    changes.clear();
    // Null in the first round; later it removes the previous row's field from the window.
    delete field;
    makeField({.query = c.query});
    tapField();
    // The search starts from the query.
    EXPECT_EQ(field->container()->search()->searchField()->text(), c.query.value_or(""));
    // Both rows pick the same zone. The first then shows "America/New York", without the
    // underscore, and the second still shows "Home".
    field->container()->search()->select(std::make_shared<TimezoneModel>(c.zone));
    finishTransition();
    keepAnswer();
    EXPECT_EQ(field->lineEdit()->text(), c.shown);
  }
  // A new query alone leaves the text as it is.
  LocationSelectorField::Params params = field->params();
  params.query = "Office";
  field->setParams(params);
  // The location is the same as before, so the changed query isn't taken up and the text of the
  // last row remains.
  EXPECT_EQ(field->lineEdit()->text(), "Home");
}

TEST_F(LocationSelectorFieldTest, ValidationAsksForAChosenLocation) {
  makeField({});
  EXPECT_EQ(field->validate(), QString("Please select a location"));
  // setParams replaces the params as a whole, so there is a text here but no location, and text
  // alone doesn't satisfy the check.
  field->setParams({.query = QString("Somewhere")});
  EXPECT_EQ(field->validate(), QString("Please select a location"));
  field->setParams({.location = std::make_shared<TimezoneModel>("Europe/Paris")});
  // No value means no error, as opposed to a message to show.
  EXPECT_EQ(field->validate(), std::nullopt);
}

TEST_F(LocationSelectorFieldTest, AClearFieldOpensAndClosesFromClearNotBlack) {
  // Light and strongly coloured, so a blend that passes through black shows up clearly.
  const QColor page(250, 200, 100);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, page);
  window->setPalette(palette);
  // Qt::transparent is black with zero alpha. Mixing its channels directly with another colour
  // would darken the box on the way.
  makeField({.closedColor = QColor(Qt::transparent)});
  // Right of any text, where the closed field shows the page through.
  const auto pixelInField = [&] {
    const QPoint at = field->mapTo(window.get(), QPoint(field->width() - 4, field->height() / 2));
    return window->grab().toImage().pixelColor(at);
  };
  // The starting point for the checks below: closed, the field lets the page colour through
  // unchanged.
  ASSERT_EQ(pixelInField(), page);

  tapField();
  ASSERT_TRUE(field->isOpen());
  // The container has only just begun to grow, so the pixel still shows its opening colour.
  ASSERT_LT(field->container()->progress(), 0.05);
  EXPECT_EQ(pixelInField(), page) << "the search opens from a box the field never showed";

  finishTransition();
  field->container()->close();
  // Stops 5 ms short of the end, while the container still exists and has nearly reached the
  // closed colour.
  advance(LocationSearchContainer::kTransitionMs - 5);
  ASSERT_TRUE(field->isOpen());
  const QColor closing = pixelInField();
  // Sums the three channel differences: (245, 190, 90) against the page's (250, 200, 100) gives 5
  // + 10 + 10 = 25 and passes.
  EXPECT_LT(std::abs(closing.red() - page.red()) + std::abs(closing.green() - page.green()) +
                std::abs(closing.blue() - page.blue()),
            30)
      << "nearly closed, the box is still dark: " << closing.name().toStdString();
}

TEST_F(LocationSelectorFieldTest, ScreenshotOfTheClosedField) {
  makeField({.location = std::make_shared<TimezoneModel>("America/New_York")});
  const QImage closed = window->grab().toImage();
  test::saveScreenshot(closed, "location_selector_field_closed");
  // Below the field lies the bare window.
  const QColor background = test::pixelAt(closed, QPoint(1, window->height() - 2));
  // Taken now because makeField() below points `field` at the new one, while this area belongs to
  // the first image.
  const QRect place = test::areaIn(closed, *window, *field->lineEdit());
  EXPECT_TRUE(test::showsInk(closed, *window, field->lineEdit(), background));
  makeField({});
  const QImage empty = window->grab().toImage();
  test::saveScreenshot(empty, "location_selector_field_empty");
  // The empty field shows its hint, fainter and shorter than the zone's name.
  EXPECT_TRUE(test::showsInk(empty, *window, field->lineEdit(), background, 0.005));
  // Each share is measured in its own image and area, so the position of the two fields doesn't
  // matter.
  EXPECT_LT(test::inkShare(empty, test::areaIn(empty, *window, *field->lineEdit()), background),
            test::inkShare(closed, place, background));
}

// Right to left, the pin and the name (Latin as it may be) start at the right.
TEST_F(LocationSelectorFieldTest, RightToLeftThePinAndTheNameSitAtTheRight) {
  // Set before the field is made, so it is laid out right to left from the start.
  window->setLayoutDirection(Qt::RightToLeft);
  makeField({.location = std::make_shared<TimezoneModel>("America/New_York")});
  const QImage shot = window->grab().toImage();
  test::saveScreenshot(shot, "location_selector_field_rtl");
  QLineEdit* edit = field->lineEdit();
  const QRect pin = field->findChild<KitIcon*>()->geometry();
  EXPECT_GT(pin.left(), edit->width() / 2);
  // The text margin must be at least as wide as the pin, or the name would run under it.
  EXPECT_GE(edit->textMargins().right(), pin.width());
  const QRect area = test::areaIn(shot, *window, *edit);
  // The field's own fill, at the middle of its top edge.
  const QColor background = shot.pixelColor(area.center().x(), area.top() + 3);
  const QRect left(area.left(), area.top(), area.width() / 2, area.height());
  // topRight() is the last column inside the left half, so one pixel more gives the first column
  // of the right half, with no overlap.
  const QRect right = QRect(left.topRight() + QPoint(1, 0), left.size());
  // A factor of two leaves room for the name to reach into the left half, while a name starting at
  // the left would fail.
  EXPECT_GT(test::inkShare(shot, right, background), 2 * test::inkShare(shot, left, background));
}

}  // namespace
}  // namespace meridale
