/*
 * Exercises the pop-over through real widgets: a window with a scrolling page, a button that opens
 * a menu, and simulated clicks, wheel turns and keys. Two kinds of time are at work. Placement
 * happens in turns of the real event loop, so tests wait for it with waitFor() or qWait(), while
 * sliding and closing follow a hand-driven clock that stands still until it is advanced. The usual
 * path is makeOverlay(), which also shows the window, then open(), which clicks the button, waits
 * for the placement and lets the opening animation finish.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/ui/anchored_overlay/anchored_container.h"
#include "app/ui/anchored_overlay/anchored_overlay.h"
#include "app/ui/elements/focus_ring.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {
namespace {

// Keeps the event loop turning in slices of 5 ms until the condition holds or the time is up. The
// condition is asked again for the result, so it runs at least twice and must not change what it
// tests.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < timeoutMs) QTest::qWait(5);
  return condition();
}

// A sort-menu-like body: three choices in a column.
QWidget* menu(QWidget*, std::function<void()> close) {
  // Made without a parent, so the caller of the builder has to take it over.
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(2);
  for (const char* text : {"Name", "Local time", "Custom order"}) {
    auto* choice = new QPushButton(text);
    // The focus test tells the choices apart by object name.
    choice->setObjectName(text);
    choice->setFlat(true);
    choice->setMinimumWidth(144);
    QObject::connect(choice, &QPushButton::clicked, close);
    layout->addWidget(choice);
  }
  return body;
}

struct PopoverFixture : ::testing::Test {
  PopoverFixture() {
    // Widgets below the window find the clock and the theme through their ancestors, so both are
    // provided before anything is built.
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    window.resize(400, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    auto* page = new QWidget;
    // Taller than the window's 760, so the page can scroll, and of fixed size, so the button keeps
    // its place when the window gets narrower.
    page->setFixedSize(380, 2000);
    page->setAutoFillBackground(true);
    page->setPalette(QColor(0xdfe3ea));
    scroll->setWidget(page);
    target = new QPushButton("Target", page);
    target->setGeometry(50, 600, 100, 30);
    QObject::connect(target, &QPushButton::clicked, [this] { ++targetClicks; });
    content = page;
  }

  AnchoredOverlay* makeOverlay(AnchoredOverlayController* given = nullptr) {
    AnchoredOverlay::Settings settings;
    // Building an overlay's child sets sortButton anew, so the pointer follows the overlay built
    // last.
    settings.childBuilder = [this](QWidget*, std::function<bool()> show) {
      sortButton = new QPushButton("Sort");
      QObject::connect(sortButton, &QPushButton::clicked, [show] { show(); });
      return sortButton;
    };
    settings.entry.overlayBuilder = menu;
    // With null the overlay uses a controller of its own, which is deleted with it; a given one
    // stays with the caller.
    settings.controller = given;
    auto* overlay = new AnchoredOverlay(std::move(settings), content);
    overlay->setGeometry(150, 100, 100, 30);
    // The second overlay of a test finds the window already shown. EXPECT is used because ASSERT
    // cannot return from a function that has a result.
    if (!window.isVisible()) {
      window.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    overlay->show();
    return overlay;
  }

  // In window coordinates, like bodyRect(), so the two can be compared.
  QRectF spawnBox(QWidget* w) const { return QRectF(w->mapTo(&window, QPoint(0, 0)), w->size()); }

  AnchoredOverlayEntry* open(AnchoredOverlay* overlay) {
    QTest::mouseClick(sortButton, Qt::LeftButton);
    EXPECT_TRUE(overlay->entry());
    // Being visible means that the second placement step has run. The 400 ms then take the opening
    // animation to its end, which turning the event loop alone would not do.
    EXPECT_TRUE(waitFor([&] { return overlay->controller()->isVisible(); }));
    clock.advance(400);
    return overlay->entry();
  }

  // The clock and the theme come before the window, so they are destroyed after it and its
  // widgets, which look them up.
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  QWidget window;
  QScrollArea* scroll;
  QWidget* content;
  QPushButton* target;
  QPushButton* sortButton = nullptr;
  int targetClicks = 0;
};

TEST_F(PopoverFixture, OpensInvisiblyThenSlidesOutBelowTheButton) {
  auto* overlay = makeOverlay();
  QTest::mouseClick(sortButton, Qt::LeftButton);
  AnchoredOverlayEntry* entry = overlay->entry();
  ASSERT_TRUE(entry);
  // The first frame lays the body out at (0, 0), not yet visible.
  EXPECT_EQ(entry->bodyRect().topLeft(), QPointF(0, 0));
  auto* effect = qobject_cast<TransformEffect*>(entry->graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->values().opacity, 0.0);
  // The body is at least 160 wide, 144 for a choice and 8 of margin on both sides, so this point
  // lies within it while it sits at (0, 0). Finding the page's colour there shows that nothing of
  // it is painted.
  EXPECT_EQ(window.grab().toImage().pixelColor(60, 20), QColor(0xdfe3ea));

  ASSERT_TRUE(waitFor([&] { return overlay->controller()->isVisible(); }));
  clock.advance(400);
  const QRectF button = spawnBox(sortButton);
  const QRectF body = entry->bodyRect();
  EXPECT_EQ(body.top(), button.bottom() + 7);
  EXPECT_EQ(body.center().x(), button.center().x());
  EXPECT_EQ(effect->values().opacity, 1.0);

  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "anchored_overlay_menu");
  const QColor surface = ThemeProvider::colorSchemeOf(&window).surface;
  // 3 px in from the left is inside the layout margin of 8, where no choice covers the surface.
  EXPECT_EQ(shot.pixelColor(int(body.left()) + 3, int(body.center().y())), surface);
  // The arrow: filled just above the body under the button centre, not beside it.
  EXPECT_EQ(shot.pixelColor(int(button.center().x()), int(body.top()) - 2), surface);
  EXPECT_NE(shot.pixelColor(int(button.center().x()) + 12, int(body.top()) - 2), surface);
}

TEST_F(PopoverFixture, ClickOutsideClosesWithoutPressingTheControlBelow) {
  auto* overlay = makeOverlay();
  open(overlay);
  QTest::mouseClick(target, Qt::LeftButton);
  EXPECT_EQ(targetClicks, 0);
  EXPECT_TRUE(overlay->controller()->isClosing());
  clock.advance(100);
  EXPECT_FALSE(overlay->controller()->viewState());
  EXPECT_TRUE(waitFor([&] { return OverlayHost::of(&window)->entries().isEmpty(); }));
  // The same click as before now reaches the target: the first one was used up by the closing.
  QTest::mouseClick(target, Qt::LeftButton);
  EXPECT_EQ(targetClicks, 1);
}

TEST_F(PopoverFixture, WheelScrollsThePageAndThePopoverStays) {
  auto* overlay = makeOverlay();
  AnchoredOverlayEntry* entry = open(overlay);
  const QRectF before = entry->bodyRect();
  const QPointF at(200, 500);
  // One notch of a usual wheel is 120; the negative sign scrolls down.
  QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
  // Leaves time for a placement that the scrolling might have asked for. The button has moved with
  // the page, but the pop-over must not follow it.
  QTest::qWait(30);
  EXPECT_TRUE(overlay->controller()->isVisible());
  EXPECT_FALSE(overlay->controller()->isClosing());
  EXPECT_EQ(entry->bodyRect(), before);
}

TEST_F(PopoverFixture, WindowResizeMovesItOver350Ms) {
  auto* overlay = makeOverlay();
  AnchoredOverlayEntry* entry = open(overlay);
  const double from = entry->bodyRect().left();
  const double width = entry->bodyRect().width();
  window.resize(250, 760);
  // The button's centre stays at 200, so a centred body of, say, 160 would reach from 120 to 280
  // and no longer fit into 250. It is pushed left until its right edge meets the window's, at 250
  // - 160 = 90.
  const double to = 250 - width;
  ASSERT_LT(to, from);
  // The controller takes the new position in one step, while the entry's rect trails behind it on
  // the clock and so must lie strictly between the two at 175 ms.
  ASSERT_TRUE(waitFor([&] { return overlay->controller()->overlayPosition()->x() == to; }));
  clock.advance(175);
  EXPECT_GT(entry->bodyRect().left(), to);
  EXPECT_LT(entry->bodyRect().left(), from);
  clock.advance(175);
  EXPECT_EQ(entry->bodyRect().left(), to);
}

TEST_F(PopoverFixture, RequestsOfOneFrameMakeOnePlacement) {
  int placements = 0;
  AnchoredOverlayController controller({.spawnBoxBuilder = [&](QWidget*) -> std::optional<QRectF> {
                                          ++placements;
                                          return spawnBox(sortButton);
                                        },
                                        .clock = &clock});
  auto* overlay = makeOverlay(&controller);
  open(overlay);
  // Opening has already placed the body, so the count starts afresh. The two calls and the resize
  // come before the event loop turns again and have to be merged.
  placements = 0;
  controller.recalculatePosition();
  controller.recalculatePosition();
  window.resize(390, 760);
  ASSERT_TRUE(waitFor([&] { return placements > 0; }));
  // Leaves time for a second placement to turn up; the wait above ends at the first one.
  QTest::qWait(60);
  EXPECT_EQ(placements, 1);
}

TEST_F(PopoverFixture, OverlayRemovedWhileClosingLeavesNoEntry) {
  // Owned controller: disposed with the overlay, the end of the close does nothing.
  auto* owned = makeOverlay();
  open(owned);
  QPointer<AnchoredOverlayController> ownController = owned->controller();
  ownController->animateClose();
  delete owned;
  EXPECT_TRUE(ownController.isNull());
  clock.advance(200);
  EXPECT_TRUE(waitFor([&] { return OverlayHost::of(&window)->entries().isEmpty(); }));

  // Given controller: the close still ends and runs postClose.
  AnchoredOverlayController given({.clock = &clock});
  auto* overlay = makeOverlay(&given);
  open(overlay);
  bool postClosed = false;
  given.animateClose([&] { postClosed = true; });
  delete overlay;
  // The entry goes while the close still stands at 0 ms. The controller outlives the overlay and
  // finishes the close once the clock moves on.
  EXPECT_TRUE(waitFor([&] { return OverlayHost::of(&window)->entries().isEmpty(); }));
  clock.advance(100);
  EXPECT_TRUE(postClosed);
  EXPECT_FALSE(given.viewState());
}

// Before Tab reaches a control inside, the pop-over holds the keys itself: readers hear a dialog
// named by its content, the name given to it or else its first text.
TEST_F(PopoverFixture, APopoverHoldingTheKeysReadsAsADialogNamedByItsContent) {
  auto* overlay = makeOverlay();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  open(overlay);
  // The focus widget is null unless a window of the application is active, hence the activation
  // and the wait before opening.
  QWidget* holder = QApplication::focusWidget();
  ASSERT_TRUE(holder);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(holder);
  EXPECT_EQ(node->role(), QAccessible::Dialog);
  auto* body = holder->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(body);
  // The choices were added before this label, yet its text becomes the name, so the buttons' own
  // texts do not take precedence.
  auto* title = new QLabel("Sort the list", body);
  title->show();
  EXPECT_EQ(node->text(QAccessible::Name), "Sort the list");
  // A column named for readers inside a wrapper, before its choices' texts.
  auto* column = new QWidget(body);
  column->setAccessibleName("Sort by");
  new QLabel("Custom", column);
  column->show();
  // Hiding the title takes it out of the naming. The column's given name then wins over the label
  // inside it, and a name on the body itself wins over both.
  title->hide();
  EXPECT_EQ(node->text(QAccessible::Name), "Sort by");
  body->setAccessibleName("Order");
  EXPECT_EQ(node->text(QAccessible::Name), "Order");
}

TEST_F(PopoverFixture, TabAndArrowsMoveFocusInside) {
  auto* overlay = makeOverlay();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Opened by a click: the first Tab inside shows the ring on what it reaches. The tracker
  // comes first, as in the app.
  FocusVisibility::instance().setMode(FocusVisibility::Mode::touch);
  AnchoredOverlayEntry* entry = open(overlay);
  const auto focused = [] {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  };
  // Looks the focus widget up at each press, since the press before may have moved it.
  const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
  ASSERT_TRUE(entry->isAncestorOf(QApplication::focusWidget()));
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "Name");
  EXPECT_EQ(FocusRing::instance().target(), QApplication::focusWidget());
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), "Local time");
  press(Qt::Key_Right);
  EXPECT_EQ(focused(), "Custom order");
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "Name");  // wraps, never leaves the pop-over
  // Arrows wrap as Tab does: up from the first choice leads to the last.
  press(Qt::Key_Up);
  EXPECT_EQ(focused(), "Custom order");
}

}  // namespace
}  // namespace meridale
