// A place's details page as a screen reader and a keyboard find it.
#include <gtest/gtest.h>

#include "app/pages/entity/details/tests/details_page_fixture.h"
#include "app/pages/entity/details/tiles/entity_details_offset_tile.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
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

}  // namespace
}  // namespace meridale
