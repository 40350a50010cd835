// A place's details page as a screen reader and a keyboard find it.
#include <gtest/gtest.h>

#include "app/pages/entity/details/tests/details_page_fixture.h"
#include "app/pages/entity/details/tiles/entity_details_offset_tile.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/dropdown/dropdown_menu.h"
#include "app/ui/dropdown/dropdown_route.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

using namespace details_page_test;

TEST_F(DetailsPageTest, EveryControlIsNamedAndReachedWithTab) {
  test::AccessibilityOn on;
  open("/entity/a");
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
  // The offset's zone menu is a button read by its label and the zone it shows.
  auto* tile = window.findChild<EntityDetailsOffsetTile*>();
  ASSERT_NE(tile, nullptr);
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(tile->dropdown());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->role(), QAccessible::Button);
  ASSERT_FALSE(tile->chipText().isEmpty());
  EXPECT_EQ(menu->text(QAccessible::Name), "Offset from " + tile->chipText());
}

TEST_F(DetailsPageTest, TheOpenZoneMenuIsNamedAndReachedWithTab) {
  test::AccessibilityOn on;
  open("/entity/a");
  auto* tile = window.findChild<EntityDetailsOffsetTile*>();
  ASSERT_NE(tile, nullptr);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  tile->dropdown()->handleTap();
  settle();
  DropdownRoute* route = tile->dropdown()->openRoute();
  ASSERT_TRUE(route);
  // A row is read as the zone it shows, blanks for underscores, the marked one as selected.
  std::vector<QString> names;
  for (DropdownMenuItemButton* row : route->menu()->visibleRows())
    if (row->isVisible())
      if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row))
        names.push_back(node->text(QAccessible::Name) +
                        (node->state().selected ? QStringLiteral(" (selected)") : QString()));
  ASSERT_GT(names.size(), 4u);
  EXPECT_EQ(names.front(), "UTC (selected)");
  EXPECT_NE(std::ranges::find(names, "Africa/Addis Ababa"), names.end());
  EXPECT_EQ(test::keyboardAndReaderFaults(route->window()), QStringList());
  // The list is one stop beside the search field, not a walk through every zone.
  const QList<QWidget*> cycle = test::tabCycle(route->window());
  EXPECT_TRUE(cycle.contains(tile->searchController()));
  EXPECT_EQ(std::ranges::count_if(
                cycle, [](QWidget* w) { return qobject_cast<DropdownMenuItemButton*>(w); }),
            1);
}

// A zone chosen with the keys leaves the focus on the menu's button, not on Back.
TEST_F(DetailsPageTest, AZoneChosenFromTheMenuLeavesTheFocusOnItsButton) {
  open("/entity/a");
  auto* tile = window.findChild<EntityDetailsOffsetTile*>();
  ASSERT_NE(tile, nullptr);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  tile->dropdown()->setFocus(Qt::TabFocusReason);
  tile->dropdown()->handleTap();
  settle();
  DropdownRoute* route = tile->dropdown()->openRoute();
  ASSERT_TRUE(route);
  const std::vector<DropdownMenuItemButton*> rows = route->menu()->visibleRows();
  ASSERT_GT(rows.size(), 2u);
  DropdownMenuItemButton* row = rows[1];
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Return);
  settle();
  EXPECT_EQ(tile->dropdown()->openRoute(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), tile->dropdown());
}

}  // namespace
}  // namespace meridale
