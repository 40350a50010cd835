// The add screen's search, its preview and its second page as a screen reader and a keyboard
// find them.
#include <gtest/gtest.h>

#include <QMenu>

#include "app/pages/entity/add/location_preview_section.h"
#include "app/pages/entity/add/tests/add_entity_fixture.h"
#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/pages/entity/editors/photo_options_bottom_sheet.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/tags/tag_chip.h"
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

// The second page from the keyboard: the picture circle is a named button whose options and
// menu open from the keys; the tag field's "+" and a chip just made are Tab stops.
TEST_F(AddEntityTest, ThePictureAndTheTagsWorkFromTheKeyboard) {
  AddEntityPage& shown = openDetails();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EntityPictureControl* picture = shown.pictureControl();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(picture);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), "Photo Options");
  EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);

  picture->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picture, Qt::Key_F10, Qt::ShiftModifier);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* action : menu->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{"Paste", "Upload"}));
  menu->close();
  advance();
  picture->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picture, Qt::Key_Space);
  advance();
  EXPECT_NE(window.findChild<PhotoOptionsBottomSheet*>(), nullptr);
}

TEST_F(AddEntityTest, TheTagAddButtonAndANewChipAreTabStops) {
  AddEntityPage& shown = openDetails();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  TagsSection* tags = shown.tagsSection();
  VellWell* add = tags->addButton()->well();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(add)->text(QAccessible::Name), "Add");
  tags->field()->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(tags->field(), "travelmates");
  QTest::keyClick(tags->field(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), add);
  QTest::keyClick(add, Qt::Key_Space);
  advance();
  TagChip* chip = tags->chip("travelmates");
  ASSERT_NE(chip, nullptr);
  // The new chip is the last one shown: Tab meets it before it leaves the section.
  tags->field()->setFocus(Qt::TabFocusReason);
  bool reached = false;
  for (int i = 0; i < 30 && !reached; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (!tags->isAncestorOf(focus)) break;
    reached = focus == chip || chip->isAncestorOf(focus);
  }
  EXPECT_TRUE(reached);
}

// The focus ring on the chosen colour is not the ring that marks it chosen.
TEST_F(AddEntityTest, TheFocusRingOnTheChosenColourStandsApartFromItsSelectionRing) {
  openDetails();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* colours = window.findChild<EntityColorSelector*>();
  ASSERT_TRUE(colours);
  VellWell* chosen = colours->buttons()[0];
  QTest::mouseClick(chosen, Qt::LeftButton);
  advance(500);  // the ring fades in
  ASSERT_TRUE(QAccessible::queryAccessibleInterface(chosen)->state().checked);
  const QPoint edge(1, chosen->height() / 2);
  const QColor selection = chosen->grab().toImage().pixelColor(edge);
  // Back to it by Tab, which shows the ring.
  colours->buttons()[1]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(colours->buttons()[1], Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), chosen);
  advance(500);
  const QColor ring = chosen->grab().toImage().pixelColor(edge);
  const int apart =
      std::max({std::abs(ring.red() - selection.red()), std::abs(ring.green() - selection.green()),
                std::abs(ring.blue() - selection.blue())});
  EXPECT_GE(apart, 40) << ring.name().toStdString() << " on " << selection.name().toStdString();
}

}  // namespace
}  // namespace meridale
