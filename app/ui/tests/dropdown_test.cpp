/*
 * Tests the dropdown from its arithmetic up to the working widget. The first tests call the layout
 * functions directly and compare painted menu backgrounds pixel by pixel. The fixture's tests then
 * put a button in a shown window, open its menu with a click and a manual clock, and read back the
 * open route, its rows and the logs filled by the button's callbacks. make() has to come before
 * open(), and menu() may be used only while a route is open.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/l10n/localization_scope.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/dropdown/dropdown_menu.h"
#include "app/ui/dropdown/dropdown_menu_layout.h"
#include "app/ui/dropdown/menu_background.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {
namespace {

// Rows of equal height, 36 each; field is the height taken by the search field above them.
DropdownRows rowsOf(int count, int selected, double field = 0) {
  return {std::vector<double>(count, 36.0), selected, field};
}

TEST(DropdownMenuLayoutTest, LimitsAndPlacement) {
  const struct {
    const char* name;
    DropdownRows rows;
    QRectF button;
    double H;
    // Holds the top, the scroll offset and the height. In the case with a field the top is 100 +
    // 40 + 4 = 144, and three rows of 36 plus 8 give 116, to which the field adds 48. That fits,
    // so nothing scrolls. With no height left the scroll term is 4 - 0 + 18 = 22.
    MenuLimits expected;
  } cases[] = {
      // M = 360, P = 728, s = 544: 544 - 180 + 18 = 382, capped at 728 - 360.
      {"long list centres the row", rowsOf(20, 15), {10, 100, 200, 40}, 800, {144, 368, 360}},
      {"short list with field", rowsOf(3, 1, 48), {10, 100, 200, 40}, 800, {144, 0, 116 + 48}},
      // The list has no height left; the scroll term still follows the formula.
      {"no room at 72", rowsOf(3, 0), {10, 10, 200, 20}, 72, {34, 22, 0}},
      {"no room below 72", rowsOf(3, 0), {10, 10, 200, 20}, 50, {34, 22, 0}},
      // b = 590, menu bottom would be 954: moved up to the bottom limit 600.
      {"near the bottom moves up", rowsOf(20, 0), {10, 560, 200, 30}, 600, {240, 0, 360}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(getMenuLimits(c.rows, c.button, c.rows.selectedIndex, c.H), c.expected);
  }

  const QRectF button(300, 100, 200, 40);
  // A window this narrow is filled from side to side; the fixture's window of 800 gets a menu 280
  // wide.
  EXPECT_EQ(menuWidthFor(250), 250);
  EXPECT_EQ(menuLeftFor(button, 250, 250, DropdownDirection::textDirection, Qt::LeftToRight), 0)
      << "narrow window: full width at 0";
  EXPECT_EQ(menuLeftFor(button, 280, 800, DropdownDirection::textDirection, Qt::RightToLeft),
            500 - 280)
      << "right edges aligned";
  EXPECT_EQ(menuLeftFor(button, 280, 800, DropdownDirection::textDirection, Qt::LeftToRight), 300);
  // The button's right edge is at 500, and 500 - 280 = 220.
  EXPECT_EQ(menuLeftFor(button, 280, 800, DropdownDirection::rightEdge, Qt::LeftToRight), 220);
  // From the button's left edge at 300 the menu would reach 580. Keeping 8 free at the window's
  // right gives 520 - 8 - 280 = 232.
  EXPECT_EQ(menuLeftFor(button, 280, 520, DropdownDirection::leftEdge, Qt::LeftToRight), 232)
      << "clamped inside the window, off its right edge";
  EXPECT_EQ(menuLeftFor({2, 100, 200, 40}, 280, 520, DropdownDirection::leftEdge, Qt::LeftToRight),
            8)
      << "off its left edge";
  // Only 290 - 280 = 10 is left over, so each side gets 5 instead of 8.
  EXPECT_EQ(menuLeftFor(button, 280, 290, DropdownDirection::leftEdge, Qt::LeftToRight), 5)
      << "the margin shrinks to what the window has";
  EXPECT_EQ(toString(DropdownDirection::leftEdge), "DropdownDirection.leftEdge");

  // Rows fade in one after another over the second half of the opening.
  const auto [start0, end0] = rowOpacityInterval(0, 2);
  // Two rows share the second half in steps of 0.5 / 3.5, about 0.143. Row 0 starts one step in,
  // near 0.643, and takes one and a half steps, ending near 0.857.
  EXPECT_DOUBLE_EQ(start0, 0.5 + 0.5 / 3.5);
  EXPECT_DOUBLE_EQ(end0, start0 + 1.5 * 0.5 / 3.5);
  EXPECT_LT(rowOpacityInterval(0, 20).first, rowOpacityInterval(1, 20).first);
}

// A menu's background joined from its tallest picture is, pixel for pixel, the decoration
// painted at the menu's own height; what cannot be joined is painted whole.
TEST(MenuBackgroundTest, EveryHeightLooksAsIfPaintedAlone) {
  Decoration look;
  look.color = QColor(0x2a, 0x2b, 0x30);
  look.radii = {12, 12, 12, 12};
  look.border = Decoration::Border{.color = QColor(255, 255, 255, 18), .width = 1};
  look.shadows = {{QColor(0, 0, 0, 0x33), {0, 3}, 1, -2},
                  {QColor(0, 0, 0, 0x24), {0, 2}, 2, 0},
                  {QColor(0, 0, 0, 0x1F), {0, 1}, 5, 0}};
  Decoration gradient = look;
  gradient.gradient = Decoration::Gradient{.colors = {Qt::darkBlue, Qt::darkGreen}};
  // The top and the bottom piece each need the full reach of the edge, so twice that reach is the
  // smallest height that can still be joined.
  const int shortestJoined = 2 * MenuBackground::edgeReach(look);
  constexpr int kMargin = 8, kWidth = 280, kTallest = 360;

  const struct {
    const char* name;
    const Decoration& look;
    int height;
    qreal dpr;
  } cases[] = {
      {"tallest", look, kTallest, 1},     {"one row", look, 76, 1},
      {"odd height", look, 117, 1},       {"shortest joined", look, shortestJoined, 1},
      {"too short to join", look, 40, 1}, {"tallest again", look, kTallest, 1},
      {"double density", look, 151, 2},   {"gradient", gradient, 200, 1},
  };
  // One object serves all cases of its look in turn, so a picture kept from one height or density
  // must not spoil the next. That is why the tallest case comes back after shorter ones.
  MenuBackground plain(look, kMargin), shaded(gradient, kMargin);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize room(kWidth + 2 * kMargin, c.height + 2 * kMargin);
    // Sized in device pixels: at double density the room of 296 by 167 becomes an image of 592 by
    // 334.
    QImage joined(room * c.dpr, QImage::Format_ARGB32_Premultiplied);
    joined.setDevicePixelRatio(c.dpr);
    joined.fill(Qt::transparent);
    // Copied while still blank, so both images start with the same size, format and density and
    // can differ only by what is painted.
    QImage alone = joined;
    {
      // The inner block ends the painter, so the painting is finished before the images are
      // compared.
      QPainter painter(&joined);
      (&c.look == &look ? plain : shaded)
          .paint(painter, QRect(kMargin, kMargin, kWidth, c.height), kTallest);
    }
    {
      QPainter painter(&alone);
      c.look.paint(painter, QRectF(kMargin, kMargin, kWidth, c.height));
    }
    EXPECT_TRUE(joined == alone);
  }
}

QStringList zones() {
  QStringList out;
  for (int i = 0; i < 20; ++i) out << QStringLiteral("Zone %1").arg(i);
  return out;
}

struct DropdownFixture : ::testing::Test {
  DropdownFixture() {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    window.resize(800, 600);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Members are destroyed in reverse order, so the callback logs would be gone before the window
  // deleted its child button. Deleting the button here keeps them alive in case its callbacks
  // still run.
  ~DropdownFixture() override { delete button; }

  CustomDropdownButton::Options options(QStringList items, std::optional<QString> value) {
    CustomDropdownButton::Options o;
    o.items = std::move(items);
    o.value = std::move(value);
    o.itemBuilder = [](const QString& v) { return new CustomDropdownMenuItem(v, new QLabel(v)); };
    o.onChanged = [this](std::optional<QString> v) { changed.push_back(v.value_or("<none>")); };
    o.onMenuOpenChanged = [this](bool open) { openChanges.push_back(open); };
    o.style.color = Qt::white;
    o.menuDecoration.color = QColor(0x30, 0x30, 0x30);
    o.menuDecoration.radii = {12, 12, 12, 12};
    o.selectedItemColor = QColor(0x4a, 0x3a, 0x10);
    o.selectedItemTextColor = QColor(0xff, 0xc1, 0x4d);
    // Each call makes a new field and points query at it, so query belongs to the options built
    // last. The same widget serves as the search field and as the source of the search text.
    query = new QLineEdit;
    query->setPlaceholderText("Search");
    query->setFrame(false);
    query->setTextMargins(12, 8, 12, 8);
    QPalette field = query->palette();
    field.setColor(QPalette::Base, QColor(0x3a, 0x3a, 0x3a));
    field.setColor(QPalette::Text, Qt::white);
    query->setPalette(field);
    o.searchController = query;
    o.searchField = query;
    o.searchMatchFn =
        immediateSearchMatch([](const CustomDropdownMenuItem& item, const QString& q) {
          return item.value().contains(q, Qt::CaseInsensitive);
        });
    return o;
  }
  void make(QStringList items, std::optional<QString> value, QRect at = {40, 40, 200, 40}) {
    auto* label = new QLabel(value.value_or("Pick a zone"));
    button = new CustomDropdownButton(label, options(std::move(items), std::move(value)), &window);
    button->setGeometry(at);
    button->show();
  }
  // Clicks and then lets the whole opening animation pass; without the advance the menu would
  // still be fading in.
  void open() {
    QTest::mouseClick(button, Qt::LeftButton);
    clock.advance(DropdownMenuConfig::kAnimationMs);
  }
  DropdownRoute* route() const { return button->openRoute(); }
  DropdownMenu* menu() const { return route()->menu(); }
  // Gives positions in the full item list, not among the rows that are left, so a filtered menu
  // can answer 15 alone.
  std::vector<int> visibleIndexes() const {
    std::vector<int> out;
    for (auto* row : menu()->visibleRows()) out.push_back(row->itemIndex());
    return out;
  }
  // Null when no row is marked, which tests rely on for a value that is absent from the items.
  DropdownMenuItemButton* markedRow() const {
    for (auto* row : menu()->rows())
      if (row->isMarked()) return row;
    return nullptr;
  }

  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
  CustomDropdownButton* button = nullptr;
  QLineEdit* query = nullptr;
  std::vector<QString> changed;
  std::vector<bool> openChanges;
};

TEST_F(DropdownFixture, OpensBelowTheButtonWithTheMarkedRowFocusedAndTypingFilters) {
  make(zones(), "Zone 13");
  open();
  ASSERT_TRUE(route());
  EXPECT_EQ(openChanges, std::vector<bool>{true});
  // The button ends at 40 + 40 = 80, and the menu leaves a gap of 4 below it.
  EXPECT_EQ(menu()->geometry().top(), 80 + 4);
  EXPECT_EQ(menu()->geometry().left(), 40);
  EXPECT_EQ(menu()->width(), 280);
  ASSERT_TRUE(markedRow());
  EXPECT_EQ(markedRow()->itemIndex(), 13);
  EXPECT_TRUE(markedRow()->hasFocus());
  EXPECT_DOUBLE_EQ(menu()->fadeOpacity(), 1.0);

  QTest::keyClicks(query, "1");
  EXPECT_EQ(visibleIndexes(), (std::vector<int>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  test::saveScreenshot(window.grab().toImage(), "dropdown_open_with_query");
  QTest::keyClick(query, Qt::Key_5);
  // The 5 is added to the 1 already in the field, so the search is now for 15.
  EXPECT_EQ(visibleIndexes(), std::vector<int>{15});
  query->clear();
  EXPECT_EQ(visibleIndexes().size(), 20u);

  QTest::keyClicks(query, "zone 7");
  DropdownMenuItemButton* row = menu()->visibleRows().at(0);
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Return);
  EXPECT_EQ(changed, std::vector<QString>{"Zone 7"});
  EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));
  // The clock has not moved since the choice, so the route is given up at once and not at the end
  // of the fade.
  EXPECT_FALSE(route());
}

TEST_F(DropdownFixture, TypingOnTheFocusedRowGoesToTheSearchField) {
  make(zones(), "Zone 13");
  open();
  ASSERT_TRUE(markedRow());
  ASSERT_TRUE(markedRow()->hasFocus());
  // The key is sent to the row itself, so the menu has to pass it on to the field, text and focus
  // both.
  QTest::keyClick(markedRow(), Qt::Key_1);
  EXPECT_EQ(query->text(), "1");
  EXPECT_TRUE(query->hasFocus());
  QTest::keyClick(query, Qt::Key_5);
  EXPECT_EQ(visibleIndexes(), std::vector<int>{15});
  QTest::keyClick(query, Qt::Key_Backspace);
  EXPECT_EQ(query->text(), "1");
  EXPECT_EQ(changed, std::vector<QString>{}) << "typing chose nothing";
}

TEST_F(DropdownFixture, ChoosingTheMarkedRowReportsItAgainAndOutsideTapReportsNothing) {
  make(zones(), "Zone 2");
  open();
  QTest::mouseClick(markedRow(), Qt::LeftButton);
  EXPECT_EQ(changed, std::vector<QString>{"Zone 2"});
  // Lets the first menu finish closing before another is opened.
  clock.advance(DropdownMenuConfig::kAnimationMs);

  changed.clear();
  openChanges.clear();
  open();
  const QImage before = window.grab().toImage();
  EXPECT_EQ(before.pixelColor(700, 500), theme.theme().pageBackground)
      << "the page is never dimmed";
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(700, 500));
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));

  // While the menu fades out, the page takes taps again.
  auto* pageButton = new QPushButton("page", &window);
  // The clock has not been advanced since the tap that closed the menu, so the fade is still at
  // its start. The button's centre is at 700, 500, the very point tapped next.
  pageButton->setGeometry(650, 480, 100, 40);
  pageButton->show();
  int pageClicks = 0;
  QObject::connect(pageButton, &QPushButton::clicked, [&] { ++pageClicks; });
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(700, 500));
  EXPECT_EQ(pageClicks, 1);
}

TEST_F(DropdownFixture, SelectionFollowsTheValue) {
  const struct {
    const char* name;
    QStringList items;
    std::optional<QString> value;
    std::optional<int> selected;
  } cases[] = {
      {"present", {"a", "b", "c"}, "b", 1},
      {"duplicate marks the first", {"a", "b", "a"}, "a", 0},
      {"absent marks none", {"a", "b", "c"}, "z", std::nullopt},
      {"no value", {"a", "b"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.items, c.value);
    EXPECT_EQ(button->selectedIndex(), c.selected);
    open();
    // The route needs a row to be placed by even when none is selected, so an absent value appears
    // only in the button's index and in the missing mark.
    EXPECT_EQ(route()->options().selectedIndex, c.selected.value_or(0)) << "placed as for row 0";
    DropdownMenuItemButton* marked = markedRow();
    EXPECT_EQ(marked ? std::optional<int>(marked->itemIndex()) : std::nullopt, c.selected);
    button->removeDropdownRoute();
    delete button;
    // The next pass builds its own button, and the fixture's destructor deletes whatever is left
    // here, so the pointer must not keep its old address.
    button = nullptr;
  }
}

TEST_F(DropdownFixture, WithoutItemsTheButtonIsInert) {
  make({}, std::nullopt);
  EXPECT_FALSE(button->enabled());
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
  auto* label = button->findChild<QLabel*>();
  // The options ask for white text, so the theme's disabled colour has to win over the button's
  // own style.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), theme.theme().disabled);
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_FALSE(route());
  EXPECT_TRUE(openChanges.empty());
}

TEST_F(DropdownFixture, WindowChangesMoveOrCloseTheMenu) {
  make(zones(), "Zone 0");
  open();
  button->move(140, 40);
  EXPECT_EQ(menu()->geometry().left(), 140) << "a horizontal move is followed";
  button->move(140, 100);
  // The menu keeps its gap as it follows: 100 + 40 + 4 = 144.
  EXPECT_EQ(menu()->geometry().top(), 144);

  // Going from 800 by 600 to 500 by 700 turns the window from landscape to portrait.
  window.resize(500, 700);
  QCoreApplication::processEvents();
  EXPECT_FALSE(route()) << "portrait closes the menu";
  EXPECT_EQ(openChanges, (std::vector<bool>{true, false}));
  EXPECT_TRUE(changed.empty());
}

TEST_F(DropdownFixture, KeyboardFocusScrollsTheRowTowardsTheMiddle) {
  make(zones(), "Zone 3");
  open();
  const double start = menu()->scrollOffset();

  DropdownMenuItemButton* row = markedRow();
  for (int i = 0; i < 6; ++i) {
    // Each press moves the focus, so the next one goes to whichever widget has it now and not to
    // the first row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  }
  auto* focused = qobject_cast<DropdownMenuItemButton*>(QApplication::focusWidget());
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->itemIndex(), row->itemIndex() + 6);
  clock.advance(DropdownMenuConfig::kFocusScrollMs);
  // Row 3 plus six steps is row 9, and the offset expected for it comes from the same function
  // that places a menu on opening.
  const MenuLimits target =
      getMenuLimits(route()->rows(), route()->buttonRect(), 9, route()->availableHeight());
  EXPECT_GT(target.scrollOffset, start);
  EXPECT_NEAR(menu()->scrollOffset(), target.scrollOffset, 1);
}

TEST_F(DropdownFixture, OnlyTheLatestSearchPassIsShown) {
  make(zones(), "Zone 0");
  // The pass for "1" answers each row 100 ms late; the one for "12" at once.
  auto* clockPtr = &clock;
  auto* windowPtr = &window;
  // Makes a second query field for the replacement button; the one from make() goes out of use
  // with the old button.
  CustomDropdownButton::Options o = options(zones(), "Zone 0");
  o.searchController = query;
  // The query is taken by value because the coroutine may be suspended while the user types on and
  // the field's text changes.
  o.searchMatchFn = [clockPtr, windowPtr](const CustomDropdownMenuItem& item,
                                          QString q) -> QCoro::Task<bool> {
    // Worked out before any wait, so the item, which is only a reference, is not read after the
    // coroutine resumes.
    const bool matches = item.value().contains(q);
    if (q == "1") {
      Completer<void> late;
      clockPtr->callAfter(100, windowPtr, [late]() mutable { late.complete(); });
      co_await late.future();
    }
    co_return matches;
  };
  delete button;
  button = new CustomDropdownButton(new QLabel("Zone 0"), std::move(o), &window);
  button->setGeometry(40, 40, 200, 40);
  button->show();
  open();
  // The two keys arrive one after the other, so the pass for "1" is already waiting when the one
  // for "12" starts.
  QTest::keyClicks(query, "12");
  EXPECT_EQ(visibleIndexes(), std::vector<int>{12});
  // Long enough for the older pass even if it waits 100 ms for each of the 20 rows in turn. If its
  // result were let through, rows 1 and 10 to 19 would show.
  clock.advance(20 * 100 + 16);
  EXPECT_EQ(visibleIndexes(), std::vector<int>{12}) << "the slow, older pass is dropped";
}

}  // namespace
}  // namespace meridale
