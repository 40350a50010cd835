/*
 * Tests VellWell, a tappable surface that shows its state by colour, from the pure colour
 * functions up to the live widget. The function tests settle which state wins, how its colour is
 * laid over a base and how a given decoration is merged. The widget tests send mouse, hover, key
 * and accessibility input and advance a manual clock to step through the minimum press time and
 * the fades. Focus display depends on the FocusVisibility singleton, which the fixture resets for
 * each test.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/ui/elements/focus_visibility.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

// Each state has a hue of its own, so a shown colour tells which state won. All are translucent,
// which keeps them apart from the opaque base and decoration colours.
const QColor kPressed(255, 0, 0, 200), kHover(0, 0, 255, 100), kFocus(0, 255, 0, 150);

TEST(WellColorsTest, StateColourFollowsPriorityAndOverlay) {
  // The first member is the overlay colour. When set it replaces the colour of every active state;
  // when empty, each state uses its own.
  const WellStateColors own{std::nullopt, kPressed, kFocus, kHover};
  const WellStateColors overlay{QColor(Qt::yellow), kPressed, kFocus, kHover};
  // Stand for the theme's colours, used when the well brings none. They differ in value so that a
  // mix-up shows.
  const QColor splash(1, 1, 1), focus(2, 2, 2), hover(3, 3, 3);
  const struct {
    const char* name;
    bool action, pressed, focus, hover;
    WellStateColors colors;
    QColor expected;
  } cases[] = {
      {"no action hides everything", false, true, true, true, own, Qt::transparent},
      {"pressed wins over focus", true, true, true, true, own, kPressed},
      {"focus wins over hover", true, false, true, true, own, kFocus},
      {"hover", true, false, false, true, own, kHover},
      {"idle", true, false, false, false, own, Qt::transparent},
      {"overlay when pressed", true, true, false, false, overlay, Qt::yellow},
      {"overlay when focused", true, false, true, false, overlay, Qt::yellow},
      {"overlay when hovered", true, false, false, true, overlay, Qt::yellow},
      {"theme splash", true, true, false, false, {}, splash},
      {"theme focus", true, false, true, false, {}, focus},
      {"theme hover", true, false, false, true, {}, hover},
  };
  for (const auto& c : cases) {
    // Names the failing row, since all rows share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wellStateColor(c.action, c.pressed, c.focus, c.hover, c.colors, splash, focus, hover),
              c.expected);
  }
}

TEST(WellColorsTest, BaseColourTakesTheStateColourAtAQuarter) {
  // With no active state the base shows unchanged, and with no base the state colour keeps its own
  // alpha.
  EXPECT_EQ(wellSurfaceColor(Qt::transparent, QColor(Qt::black)), QColor(Qt::black));
  EXPECT_EQ(wellSurfaceColor(kHover, std::nullopt), kHover);
  // Whatever the hover colour's own alpha, it is laid on at 0.25.
  for (int alpha : {10, 100, 255}) {
    const QColor blended = wellSurfaceColor(QColor(255, 255, 255, alpha), QColor(Qt::black));
    EXPECT_EQ(blended.alpha(), 255);
    // White at a quarter over black gives 63.75 of 255. Rounded to 64 that is 0.251, which the
    // tolerance allows for.
    EXPECT_NEAR(blended.redF(), 0.25, 0.002) << alpha;
  }
}

TEST(WellColorsTest, SurfaceDecorationMergesTheGivenOne) {
  const QColor surface(10, 20, 30);
  // Without a decoration the well uses its default rounded shape and the radii passed in.
  const Decoration plain = wellSurfaceDecoration(std::nullopt, surface, allCorners(12));
  EXPECT_EQ(plain.color, surface);
  EXPECT_EQ(plain.shape, Decoration::Shape::roundedSuperellipse);
  EXPECT_EQ(plain.radii, allCorners(12));

  // A given decoration keeps its own shape, radii and border: 16 wins over the 12 passed in. It
  // takes only the surface colour, because it has none itself.
  WellDecoration box;
  box.radii = allCorners(16);
  box.border = Decoration::Border{Qt::red, 2};
  const Decoration boxed = wellSurfaceDecoration(box, surface, allCorners(12));
  EXPECT_EQ(boxed.color, surface);
  EXPECT_EQ(boxed.shape, Decoration::Shape::rectangle);
  EXPECT_EQ(boxed.radii, allCorners(16));
  EXPECT_EQ(boxed.border, box.border);

  WellDecoration circle = box;
  circle.shape = Decoration::Shape::circle;
  // A circle has no use for corner radii, so the 16 copied from the box is dropped.
  EXPECT_TRUE(wellSurfaceDecoration(circle, surface, {}).radii.isZero());
  circle.kind = WellDecoration::Kind::shape;  // a shape keeps what it brings
  EXPECT_EQ(wellSurfaceDecoration(circle, surface, {}).radii, allCorners(16));

  // A colour set on the decoration wins over the computed surface colour.
  WellDecoration coloured;
  coloured.color = Qt::green;
  EXPECT_EQ(wellSurfaceDecoration(coloured, surface, {}).color, QColor(Qt::green));
}

struct WellFixture : ::testing::Test {
  WellFixture() {
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    // The mode is shared by the whole process and pointer input switches it to touch, so a test
    // that clicks would otherwise affect the next one.
    FocusVisibility::instance().setMode(FocusVisibility::Mode::traditional);
    root.resize(300, 200);
  }
  // Fills in the test colours only where the caller gave none, so that results do not depend on
  // the theme. The root owns the well.
  VellWell* addWell(VellWell::Options options, QRect geometry = {20, 20, 120, 40}) {
    options.pressedColor = options.pressedColor.value_or(kPressed);
    options.hoverColor = options.hoverColor.value_or(kHover);
    options.focusColor = options.focusColor.value_or(kFocus);
    auto* well = new VellWell(new QWidget, std::move(options), &root);
    well->setGeometry(geometry);
    return well;
  }
  void show() {
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // The window would hand its focus to the first well; tests give it out themselves.
    root.setFocusPolicy(Qt::ClickFocus);
    // Runs after the policy change and takes focus away from the wells, so that no test starts
    // with a focus colour.
    root.setFocus();
  }
  // Sends the event straight to the widget, so hover does not depend on where the real pointer is.
  static void enter(QWidget* w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &event);
  }
  static void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
  }
  static QColor shown(VellWell* w) { return w->shownDecoration().color; }

  // Clock and theme come before the root, so they are still alive while the root destroys its
  // wells.
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget root;
  int taps = 0;
  std::function<void()> tap = [this] { ++taps; };
};

// Traced from the press: release at 30 ms, still pressed at 99, let go at 100, half faded out at
// 140 and gone by 180. The minimum press is therefore 100 ms from the press, not from the release.
TEST_F(WellFixture, ShortTapKeepsThePressedColourForAMinimumThenFades) {
  VellWell* well = addWell({.onTap = tap});
  show();
  QTest::mousePress(well, Qt::LeftButton);
  clock.advance(30);
  QTest::mouseRelease(well, Qt::LeftButton);
  EXPECT_EQ(taps, 1) << "the action runs at release, not after the minimum";
  clock.advance(69);
  EXPECT_TRUE(well->isPressed());
  EXPECT_EQ(shown(well), kPressed);
  clock.advance(1);
  EXPECT_FALSE(well->isPressed());
  clock.advance(40);
  EXPECT_NE(shown(well), kPressed);
  EXPECT_GT(shown(well).alpha(), 0) << "still fading 40 ms in";
  clock.advance(40);
  EXPECT_EQ(shown(well).alpha(), 0);
}

TEST_F(WellFixture, LongHoldReleasesAtOnceAndDragOffRunsNothing) {
  VellWell* well = addWell({.onTap = tap});
  show();
  QTest::mousePress(well, Qt::LeftButton);
  // Far beyond the minimum press time, so the release has nothing left to wait for.
  clock.advance(2000);
  QTest::mouseRelease(well, Qt::LeftButton);
  EXPECT_FALSE(well->isPressed());
  EXPECT_EQ(taps, 1);

  QTest::mousePress(well, Qt::LeftButton);
  // The well is 120 wide, so x = 200 is outside it and the press is given up.
  QTest::mouseMove(well, QPoint(200, 20));
  clock.advance(50);
  EXPECT_TRUE(well->isPressed()) << "the minimum press holds even when given up";
  clock.advance(50);
  EXPECT_FALSE(well->isPressed());
  // The button comes up outside the well, so the count stays at 1.
  QTest::mouseRelease(well, Qt::LeftButton, {}, QPoint(200, 20));
  EXPECT_EQ(taps, 1);
}

TEST_F(WellFixture, PressedWinsOverHoverThenHoverReturns) {
  VellWell* well = addWell({.onTap = tap});
  show();
  enter(well);
  clock.advance(100);
  EXPECT_EQ(shown(well), kHover);
  QTest::mousePress(well, Qt::LeftButton);
  // Long enough for the colour change and for the minimum press, so the release below takes effect
  // at once.
  clock.advance(100);
  EXPECT_EQ(shown(well), kPressed);
  QTest::mouseRelease(well, Qt::LeftButton);
  clock.advance(100);
  EXPECT_EQ(shown(well), kHover);
}

// The first press starts at 0 and its delayed release is due at 100 ms. The second press comes at
// 50, before that, and must cancel it.
TEST_F(WellFixture, SecondPressDuringThePendingReleaseStaysPressed) {
  VellWell* well = addWell({.onTap = tap});
  show();
  QTest::mousePress(well, Qt::LeftButton);
  clock.advance(30);
  QTest::mouseRelease(well, Qt::LeftButton);
  clock.advance(20);
  QTest::mousePress(well, Qt::LeftButton);
  clock.advance(500);
  EXPECT_TRUE(well->isPressed()) << "the first release's timer must not end the second press";
  QTest::mouseRelease(well, Qt::LeftButton);
  // Held for 500 ms, so this release needs no delay.
  EXPECT_FALSE(well->isPressed());
  EXPECT_EQ(taps, 2);
}

TEST_F(WellFixture, BaseColourAndOwnDecorationColour) {
  VellWell* based = addWell({.onTap = tap, .color = QColor(Qt::black)});
  WellDecoration own;
  own.color = QColor(Qt::darkCyan);
  VellWell* coloured = addWell({.onTap = tap, .decoration = own}, {20, 80, 120, 40});
  show();
  EXPECT_EQ(shown(based), QColor(Qt::black));
  // Both wells are hovered and pressed together, so the same input shows the blend on one and no
  // change on the other.
  for (VellWell* w : {based, coloured}) {
    enter(w);
    QTest::mousePress(w, Qt::LeftButton);
  }
  clock.advance(100);
  EXPECT_NEAR(shown(based).redF(), 0.25, 0.002) << "pressed red at 0.25 over black";
  EXPECT_EQ(shown(based).alpha(), 255);
  EXPECT_EQ(shown(coloured), QColor(Qt::darkCyan)) << "an own colour hides every state";
}

TEST_F(WellFixture, ForegroundSurfaceTakesTheClicksOfItsContent) {
  auto* content = new QPushButton("inside");
  int contentClicks = 0;
  QObject::connect(content, &QPushButton::clicked, [&] { ++contentClicks; });
  // Built directly because addWell puts in an empty widget, and this test needs content that could
  // take the click itself.
  auto* well = new VellWell(content,
                            {.onTap = tap,
                             .pressedColor = kPressed,
                             .decorationPosition = VellWell::DecorationPosition::foreground},
                            &root);
  well->setGeometry(20, 20, 120, 40);
  show();
  // Point (60, 40) of the root is (40, 20) inside the well, over the button. childAt returns the
  // topmost widget there, which has to belong to the surface.
  QTest::mouseClick(root.childAt(60, 40), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(contentClicks, 0);
  // The clock has not moved, so the minimum press still holds after the click and the pressed
  // colour can be grabbed.
  EXPECT_TRUE(well->isPressed());
  // The surface is painted over the content.
  const QImage image = well->grab().toImage();
  const QColor centre = image.pixelColor(image.rect().center());
  // Red at alpha 200 adds about 200 to the red channel whatever lies below it, so 150 leaves room.
  EXPECT_GT(centre.red(), 150);
}

TEST_F(WellFixture, HoverFollowsTheMouseWhileDisabled) {
  VellWell* well = addWell({.onTap = tap});
  show();
  enter(well);
  // Dropping the action hides the hover colour but not the fact that the mouse is inside, which is
  // why the colour can return without a new enter event.
  well->setOnTap({});
  clock.advance(100);
  EXPECT_TRUE(well->isHovering());
  EXPECT_EQ(shown(well).alpha(), 0);
  well->setOnTap(tap);
  clock.advance(100);
  EXPECT_EQ(shown(well), kHover) << "enabled again before leaving: hover at once";

  leave(well);
  well->setOnTap({});
  // This time the mouse enters while there is no action, and such an entry is not remembered when
  // the action comes back.
  enter(well);
  well->setOnTap(tap);
  clock.advance(100);
  EXPECT_FALSE(well->isHovering()) << "entered while disabled: no hover until it re-enters";
  leave(well);
  enter(well);
  EXPECT_TRUE(well->isHovering());
}

TEST_F(WellFixture, WithoutActionTheWellIsInert) {
  VellWell* well = addWell({.tooltip = "Hint"});
  show();
  QTest::mouseClick(well, Qt::LeftButton);
  EXPECT_FALSE(well->isPressed());
  EXPECT_EQ(well->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(well->focusPolicy(), Qt::NoFocus);
  // The same node is read again after setOnTap, so its state must follow the well and not be fixed
  // when the node is made.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(well);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_TRUE(node->state().disabled);
  EXPECT_TRUE(node->actionInterface()->actionNames().isEmpty());

  well->setOnTap(tap);
  EXPECT_EQ(well->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(node->state().disabled);
  // Runs the action with no mouse or key event, the way assistive tools do.
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 1);
}

// A screen reader reads the accessible name, else the tooltip, else the texts shown inside
// (not those of a control nested in it); a choice of a group is a radio button with its state.
TEST_F(WellFixture, ScreenReadersNameTheWellAndReadAChoiceAsARadioButton) {
  // Kept in scope for the whole test, as every query below needs accessibility switched on.
  test::AccessibilityOn on;
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->addWidget(new QLabel("Language"));
  row->addWidget(new QLabel("English"));
  row->addWidget(new QPushButton("Nested"));
  auto* well = new VellWell(content, {.onTap = tap}, &root);
  show();
  const auto name = [&] {
    return QAccessible::queryAccessibleInterface(well)->text(QAccessible::Name);
  };
  EXPECT_EQ(name(), "Language, English");
  // setOptions replaces the whole set, so the action has to be passed again or the well would lose
  // it. Each step here adds a stronger source for the name.
  well->setOptions({.onTap = tap, .tooltip = "Sort by"});
  EXPECT_EQ(name(), "Sort by");
  well->setAccessibleName("Change the language");
  EXPECT_EQ(name(), "Change the language");

  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(well);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_FALSE(node->state().checkable);
  // An unset choice and an unselected one differ: without a value the well stays a plain button,
  // while false still describes an unchecked choice.
  well->setOptions({.onTap = tap, .selected = true});
  EXPECT_EQ(node->role(), QAccessible::RadioButton);
  EXPECT_TRUE(node->state().checkable);
  EXPECT_TRUE(node->state().checked);
  well->setOptions({.onTap = tap, .selected = false});
  EXPECT_FALSE(node->state().checked);
}

TEST_F(WellFixture, KeyboardSkipsDisabledWellsAndActivatesWithoutPressedColour) {
  VellWell* first = addWell({.onTap = tap}, {10, 10, 80, 30});
  VellWell* disabled = addWell({}, {10, 50, 80, 30});
  VellWell* last = addWell({.onTap = tap}, {10, 90, 80, 30});
  show();
  // Focus and Tab need an active window, which showing the root alone does not guarantee.
  QApplication::setActiveWindow(&root);
  first->setFocus(Qt::TabFocusReason);
  QTest::keyClick(first, Qt::Key_Tab);
  // A well without an action takes no focus, so Tab goes from the first straight to the last.
  EXPECT_FALSE(disabled->hasFocus());
  EXPECT_TRUE(last->hasFocus());
  EXPECT_TRUE(last->isFocusShown());
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Enter, Qt::Key_Return}) {
    // Press and release are sent apart so that the state can be checked while the key is down.
    // Each key runs the action once, which makes 3 taps.
    QTest::keyPress(last, key);
    EXPECT_FALSE(last->isPressed());
    QTest::keyRelease(last, key);
  }
  EXPECT_EQ(taps, 3);
}

TEST_F(WellFixture, TouchModeClearsTheFocusColourUntilFocusMoves) {
  VellWell* first = addWell({.onTap = tap}, {10, 10, 80, 30});
  VellWell* second = addWell({.onTap = tap}, {10, 50, 80, 30});
  show();
  QApplication::setActiveWindow(&root);
  first->setFocus(Qt::TabFocusReason);
  clock.advance(100);
  EXPECT_EQ(shown(first), kFocus);
  FocusVisibility::instance().setMode(FocusVisibility::Mode::touch);
  // Only the display goes away; the well has not been told to give up focus.
  EXPECT_FALSE(first->isFocusShown());
  FocusVisibility::instance().setMode(FocusVisibility::Mode::traditional);
  EXPECT_FALSE(first->isFocusShown()) << "not back until the focus moves";
  // Moving to the second well and back counts as a focus move, and that is what brings the colour
  // back.
  second->setFocus(Qt::TabFocusReason);
  first->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(first->isFocusShown());
  // Pointer input itself switches to touch mode.
  QTest::mouseClick(second, Qt::LeftButton);
  EXPECT_EQ(FocusVisibility::instance().mode(), FocusVisibility::Mode::touch);
  EXPECT_FALSE(first->isFocusShown());
}

}  // namespace
}  // namespace meridale
