// The add screen's search, its preview and its second page as a screen reader and a keyboard
// find them.
#include <gtest/gtest.h>

#include "app/pages/entity/add/tests/add_entity_fixture.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/ui/elements/vell_well.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

using namespace add_entity_test;

TEST_F(AddEntityTest, SearchPreviewAndDetailsNameEveryControlAndTabReachesIt) {
  test::AccessibilityOn on;
  places.autoAnswer = 3;
  open(QString("Par"));
  advance(LocationSearchContainer::kTransitionMs + 100);
  // The open search keeps Tab: its own controls are named and reached.
  auto* search = window.findChild<LocationSearchContainer*>();
  ASSERT_NE(search, nullptr);
  const QList<QWidget*> cycle = test::tabCycle(&window);
  for (const test::AccessibleControl& control : test::interactiveObjects(search)) {
    EXPECT_FALSE(control.name.isEmpty()) << control.describe().toStdString();
    EXPECT_TRUE(test::reachedBy(cycle, control.widget)) << control.describe().toStdString();
  }
  for (QWidget* visited : cycle) EXPECT_TRUE(search->isAncestorOf(visited));
  pick(tokyoPlace());
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList()) << "the preview";
  // Tab onto the field opened the search again; it goes back to the page as Escape does.
  advance(LocationSearchContainer::kTransitionMs);
  if (field().isOpen()) {
    field().container()->search()->goBack();
    advance(LocationSearchContainer::kTransitionMs + 100);
  }
  next();
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList()) << "the second page";
}

// Each icon and colour is a radio button with its name, the chosen one checked.
TEST_F(AddEntityTest, TheChoiceGridsReadEachChoiceAndWhetherItIsChosen) {
  test::AccessibilityOn on;
  openDetails();
  auto* icons = window.findChild<EntityIconSelector*>();
  auto* colours = window.findChild<EntityColorSelector*>();
  ASSERT_TRUE(icons && colours);
  QTest::mouseClick(icons->buttons()[9], Qt::LeftButton);    // "work"
  QTest::mouseClick(colours->buttons()[0], Qt::LeftButton);  // "tomato"
  advance();
  const auto read = [](VellWell* choice) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(choice);
    return std::make_tuple(node->role(), node->text(QAccessible::Name), node->state().checkable,
                           node->state().checked);
  };
  EXPECT_EQ(read(icons->buttons()[9]),
            std::make_tuple(QAccessible::RadioButton, QString("Work"), true, true));
  EXPECT_EQ(read(icons->buttons()[0]),
            std::make_tuple(QAccessible::RadioButton, QString("Face 1"), true, false));
  EXPECT_EQ(read(colours->buttons()[0]),
            std::make_tuple(QAccessible::RadioButton, QString("Tomato"), true, true));
  EXPECT_EQ(read(colours->buttons()[10]),
            std::make_tuple(QAccessible::RadioButton, QString("Graphite"), true, false));
}

}  // namespace
}  // namespace meridale
