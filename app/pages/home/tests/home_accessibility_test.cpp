// The home screen as a screen reader and a keyboard find it.
#include <gtest/gtest.h>

#include "app/pages/home/home_button_tools.h"
#include "app/pages/home/home_search.h"
#include "app/pages/home/tests/home_page_fixture.h"
#include "app/ui/elements/secondary_button.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

using namespace home_test;

TEST_F(HomePageTest, EveryControlIsNamedAndReachedWithTab) {
  test::AccessibilityOn on;
  open();
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
  // Each card's slider is read as its place's name, the time its clock shows as its value.
  QStringList sliders;
  for (const test::AccessibleControl& control : test::interactiveObjects(&window))
    if (control.role == QAccessible::Slider) {
      sliders << control.name;
      EXPECT_TRUE(control.value.contains(':')) << control.value.toStdString();
    }
  sliders.sort();
  EXPECT_EQ(sliders, (QStringList{"Ana", "Bea", "Cleo", "Me"}));
}

// Tab from the search field on: sort, add and settings in the order they are read, which runs
// from the right in a right-to-left language.
void expectToolbarInReadingOrder(HomePage& shown, QWidget& window, bool rightToLeft) {
  HomeButtonTools* tools = shown.tools();
  ASSERT_NE(tools, nullptr);
  const QList<QWidget*> cycle = test::tabCycle(&window);
  const QList<QWidget*> toolbar = {shown.searchField(), tools->sortButton(),
                                   tools->addButton()->button(), tools->settingsButton()};
  int previous = -1;
  int previousX = rightToLeft ? INT_MAX : INT_MIN;
  for (QWidget* control : toolbar) {
    const int at = int(cycle.indexOf(control));
    ASSERT_GE(at, 0) << control->metaObject()->className() << " is outside the Tab order";
    EXPECT_GT(at, previous) << control->metaObject()->className();
    const int x = control->mapTo(&window, control->rect().center()).x();
    if (rightToLeft)
      EXPECT_LT(x, previousX);
    else
      EXPECT_GT(x, previousX);
    previous = at;
    previousX = x;
  }
}

TEST_F(HomePageTest, TabReachesTheToolbarInReadingOrder) {
  expectToolbarInReadingOrder(open(), window, false);
}

TEST_F(HomePageTest, TabReachesTheToolbarInReadingOrderRightToLeft) {
  window.setLayoutDirection(Qt::RightToLeft);
  expectToolbarInReadingOrder(open(), window, true);
}

TEST_F(HomePageTest, TabIntoTheSearchWaitsForTypingAndSpaceOrEnterPress) {
  HomePage& shown = open();
  // The window's activation leaves the search alone; Tab reaches it without leaving the list.
  EXPECT_FALSE(shown.searchField()->hasFocus());
  shown.searchField()->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(shown.searchField()->hasFocus());
  EXPECT_FALSE(home().showSearchView());
  QTest::keyClicks(shown.searchField(), "an");
  settle();
  EXPECT_TRUE(home().showSearchView());
  ASSERT_NE(shown.cancelButton(), nullptr);
  // Space presses the focused cancel button as a click would.
  shown.cancelButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(shown.cancelButton(), Qt::Key_Space);
  settle(HomePage::kSwitchMs + 50);
  EXPECT_FALSE(home().showSearchView());
  ASSERT_NE(shown.tools(), nullptr);
  // Enter on the settings button opens the settings.
  shown.tools()->settingsButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(shown.tools()->settingsButton(), Qt::Key_Return);
  EXPECT_EQ(router.currentLocation(), "/settings");
  router.pop();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace meridale
