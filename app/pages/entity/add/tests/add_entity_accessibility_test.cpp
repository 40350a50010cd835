// The add screen's search, its preview and its second page as a screen reader and a keyboard
// find them.
#include <gtest/gtest.h>

#include "app/pages/entity/add/location_preview_section.h"
#include "app/pages/entity/add/tests/add_entity_fixture.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

using namespace add_entity_test;

TEST_F(AddEntityTest, SearchPreviewAndDetailsNameEveryControlAndTabReachesIt) {
  test::AccessibilityOn on;
  places.autoAnswer = 3;
  open(QString("Par"));
  advance(LocationSearchContainer::kTransitionMs + 100);
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList()) << "the search";
  pick(tokyoPlace());
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList()) << "the preview";
  next();
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList()) << "the second page";
}

// Tab reads the first page top down: the place, its preview card, then Next.
TEST_F(AddEntityTest, TabReachesThePreviewBeforeNext) {
  open();
  pick(tokyoPlace());
  advance();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(page().preview() && page().preview()->card());
  QWidget* next = page().nextButton();
  QWidget* focus = lastFocusableIn(page().locationField());
  focus->setFocus(Qt::TabFocusReason);
  bool passedPreview = false;
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    focus = QApplication::focusWidget();
    if (focus == next || next->isAncestorOf(focus)) break;
    passedPreview = passedPreview || page().preview()->isAncestorOf(focus);
  }
  EXPECT_TRUE(focus == next || next->isAncestorOf(focus));
  EXPECT_TRUE(passedPreview);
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
