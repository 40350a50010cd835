/*
 * Holds the four kinds of button to the same rules: a press runs the action, a task returned by it
 * keeps the button busy, and a spinner appears when the task lasts. A small factory builds any
 * kind from shared options, so one test body can loop over them. The fixture gives the buttons a
 * theme and a clock moved by hand, and counts actions and haptic ticks, so timings are exact.
 * Further tests cover keyboard and screen reader use, label ownership, sizes, the check box's
 * focus ring and a screenshot of the states.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QAccessible>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "app/ui/elements/ghost_button.h"
#include "app/ui/elements/kit_check_box.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/pressable.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

// Compared with whole log messages, not searched for inside them, so it must equal the logged text
// exactly.
constexpr const char* kUnhandled = "Unhandled async error";

enum class Kind { primary, secondary, ghost, link };
const Kind kKinds[] = {Kind::primary, Kind::secondary, Kind::ghost, Kind::link};
const char* nameOf(Kind k) {
  // There is no default case, so compilers that warn about unhandled enum values point here when a
  // kind is added.
  switch (k) {
    case Kind::primary:
      return "primary";
    case Kind::secondary:
      return "secondary";
    case Kind::ghost:
      return "ghost";
    case Kind::link:
      return "link";
  }
  return "";
}

// Builds a button of the given kind and returns it as the common base, through which the tests
// drive it. The parent owns the result, though a test may delete it earlier.
ButtonBase* makeButton(Kind kind, ButtonOptions common, QWidget* parent,
                       const QString& label = "Continue", const QString& icon = {}) {
  switch (kind) {
    case Kind::primary: {
      PrimaryButton::Options o;
      // Fills just the shared base part of the options. The fields that belong to this kind keep
      // their defaults until they are set below.
      static_cast<ButtonOptions&>(o) = std::move(common);
      o.label = label;
      o.icon = icon;
      return new PrimaryButton(std::move(o), parent);
    }
    case Kind::secondary: {
      SecondaryButton::Options o;
      static_cast<ButtonOptions&>(o) = std::move(common);
      o.label = label;
      o.icon = icon;
      return new SecondaryButton(std::move(o), parent);
    }
    case Kind::ghost: {
      GhostButton::Options o;
      static_cast<ButtonOptions&>(o) = std::move(common);
      o.label = label;
      o.icon = icon;
      return new GhostButton(std::move(o), parent);
    }
    case Kind::link: {
      LinkButton::Options o;
      static_cast<ButtonOptions&>(o) = std::move(common);
      o.label = label;
      o.icon = icon;
      return new LinkButton(std::move(o), parent);
    }
  }
  return nullptr;
}

// The clock and the theme are declared before root, so they outlive the widgets under it that look
// them up. Both are provided before any button is made. The haptic backend is global to the
// process, so the one found is kept and put back at the end.
struct ButtonFixture : ::testing::Test {
  ButtonFixture() {
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    previousHaptics = setHapticBackend([this](const char*) { ++haptics; });
    root.resize(420, 120);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  }
  // The test's backend captures this fixture and must be replaced before the fixture is gone.
  ~ButtonFixture() override { setHapticBackend(previousHaptics); }

  // A task that ends `ms` later on the test clock, failing when asked.
  QCoro::Task<> after(qint64 ms, bool fail) {
    // The callback gets a copy of the completer, and completing the copy ends the wait on the
    // original's future: both stand for the same result.
    Completer<void> done;
    clock.callAfter(ms, &root, [done]() mutable { done.complete(); });
    co_await done.future();
    // Thrown after the wait, so the failure arrives through the task and not out of the press
    // itself.
    if (fail) throw std::runtime_error("action failed");
  }
  // Without a duration the action is a plain function that returns nothing; with one it returns a
  // task, which is what makes a button busy. Calls are counted when the action starts, so a
  // refused press leaves the count alone.
  ButtonAction action(std::optional<qint64> ms, bool fail = false) {
    if (!ms) return [this] { ++calls; };
    // The number is copied into the lambda because the parameter no longer exists when the button
    // is pressed.
    return [this, ms = *ms, fail] {
      ++calls;
      return after(ms, fail);
    };
  }
  ButtonBase* place(ButtonBase* button) {
    // No layout is involved, so the button gets its preferred size here. Buttons placed one after
    // another lie on the same spot.
    button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
    button->show();
    return button;
  }
  static Spinner* spinnerOf(QWidget* w) { return w->findChild<Spinner*>("loading"); }
  static void enter(QWidget* w) {
    // Hover is simulated by sending the event straight to the widget, so the real pointer does not
    // matter.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &event);
  }

  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget root;
  HapticBackend previousHaptics;
  int haptics = 0;
  int calls = 0;
};

TEST_F(ButtonFixture, PressWaitsForTheActionAndShowsLoadingOnlyWhenItLasts) {
  const struct {
    const char* name;
    std::optional<qint64> ms;
    bool fail;
    bool spinner;
  } actions[] = {{"no task", std::nullopt, false, false},
                 {"50 ms task", 50, false, false},
                 {"1 s task", 1000, false, true},
                 {"failing task", 1000, true, true}};
  for (Kind kind : kKinds) {
    for (const auto& a : actions) {
      SCOPED_TRACE(std::string(nameOf(kind)) + ", " + a.name);
      test::LogCapture log;
      // The fixture lives through the whole loop, so the counters start again for each
      // combination.
      haptics = calls = 0;
      ButtonBase* button = place(makeButton(kind, {.onPressed = action(a.ms, a.fail)}, &root));
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(haptics, 1);
      EXPECT_EQ(calls, 1);
      clock.advance(30);
      // A task keeps the button busy from the press on: the second press is refused.
      QTest::mouseClick(button, Qt::LeftButton);
      // The action without a task has already ended, so it runs a second time. The 50 ms task
      // still has 20 ms to go, so even a short task refuses the press.
      EXPECT_EQ(calls, a.ms ? 1 : 2);
      EXPECT_EQ(haptics, a.ms ? 1 : 2);
      // 30 + 69 = 99 ms since the first press; the next step reaches exactly 100. The 50 ms task
      // has ended by then and so gets no spinner.
      clock.advance(69);
      EXPECT_FALSE(spinnerOf(button)) << "never before 100 ms";
      clock.advance(1);
      EXPECT_EQ(bool(spinnerOf(button)), a.spinner);
      if (a.spinner) {
        EXPECT_EQ(button->pressable()->isEnabled(), false) << "no press scaling while loading";
        // Now 500 ms after the press, halfway through the 1000 ms task, the content has had time
        // to fade. A link keeps full opacity while loading.
        clock.advance(400);
        EXPECT_DOUBLE_EQ(button->contentOpacity(), kind == Kind::link ? 1.0 : 0.5);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(haptics, 1);
      }
      // A long task has now had 1500 ms and a short one 1100 ms, so both are over. Loading must
      // end after a failure just as after a success.
      clock.advance(1000);
      EXPECT_FALSE(spinnerOf(button));
      EXPECT_FALSE(button->isBusy());
      // The content needs time on the clock to fade back in.
      clock.advance(300);
      EXPECT_DOUBLE_EQ(button->contentOpacity(), 1.0);
      // A failing task is reported once, and the refused presses add no report.
      EXPECT_EQ(log.messages().count(kUnhandled), a.fail ? 1 : 0);
      delete button;
    }
  }
}

TEST_F(ButtonFixture, GivenLoadingFlagDecidesLookAndPresses) {
  ButtonBase* loading =
      place(makeButton(Kind::primary, {.onPressed = action(1000), .isLoading = true}, &root));
  // With the flag set the spinner is there at once, without a press and without the 100 ms wait.
  EXPECT_TRUE(spinnerOf(loading));
  QTest::mouseClick(loading, Qt::LeftButton);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(haptics, 0);

  // A flag of false hides the spinner but does not switch off the busy state: the button still
  // tracks its task.
  ButtonBase* never =
      place(makeButton(Kind::secondary, {.onPressed = action(1000), .isLoading = false}, &root));
  QTest::mouseClick(never, Qt::LeftButton);
  clock.advance(500);
  EXPECT_FALSE(spinnerOf(never));
  QTest::mouseClick(never, Qt::LeftButton);
  EXPECT_EQ(calls, 1) << "its own task still runs, so the press is refused";
  // 500 + 600 = 1100 ms, past the end of the 1000 ms task, so the next press is taken.
  clock.advance(600);
  QTest::mouseClick(never, Qt::LeftButton);
  EXPECT_EQ(calls, 2);
}

TEST_F(ButtonFixture, ActionThatThrowsAtOnceIsLoggedAsUnhandled) {
  test::LogCapture log;
  ButtonBase* button = place(
      makeButton(Kind::ghost, {.onPressed = [] { throw std::runtime_error("at once"); }}, &root));
  QTest::mouseClick(button, Qt::LeftButton);
  // The whole list is compared, so one message and nothing else may be logged. No task exists in
  // this case; the exception comes straight out of the action.
  EXPECT_EQ(log.messages(), QStringList{kUnhandled});
  EXPECT_FALSE(button->isBusy());
}

TEST_F(ButtonFixture, DisabledPillStillShrinksButTakesNoPress) {
  EXPECT_FALSE(ButtonAction(std::function<void()>{})) << "an empty function disables";
  EXPECT_FALSE(ButtonAction(nullptr));
  for (Kind kind : kKinds) {
    SCOPED_TRACE(nameOf(kind));
    // Empty options have no action, and that alone disables the button.
    ButtonBase* button = place(makeButton(kind, {}, &root));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(button, Qt::LeftButton);
    // The shrinking follows the mouse and not the action: the target scale changes although the
    // button never counts as down.
    EXPECT_DOUBLE_EQ(button->pressable()->targetScale(), 1.0 - ButtonBase::kPressScale);
    EXPECT_FALSE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(haptics, 0);
    delete button;
  }
}

TEST_F(ButtonFixture, KeyboardActivatesAFocusedButton) {
  ButtonBase* button = place(makeButton(Kind::primary, {.onPressed = action(std::nullopt)}, &root));
  // Keyboard focus needs an active window, so root is made active before the focus is set.
  QApplication::setActiveWindow(&root);
  button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(calls, 2);
}

TEST_F(ButtonFixture, ScreenReadersReadThePaintedLabelUnlessNamedOtherwise) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(nameOf(kind));
    ButtonBase* button = place(makeButton(kind, {.onPressed = action(std::nullopt)}, &root));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), "Continue");
    delete button;
  }
  // A new label renames it; a name of the owner's own outlives the next label.
  const auto labelled = [](const char* label) {
    PrimaryButton::Options options;
    options.label = label;
    return options;
  };
  // This button lives on the stack although it has a parent. It is destroyed at the end of the
  // test, before root, and takes itself off the parent's list, so it is not deleted twice.
  PrimaryButton button(labelled("Continue"), &root);
  button.setOptions(labelled("Done"));
  EXPECT_EQ(button.accessibleName(), "Done");
  button.setAccessibleName("Finish the set-up");
  button.setOptions(labelled("Next"));
  EXPECT_EQ(button.accessibleName(), "Finish the set-up");
}

// A rebuild keeps the rich label it is given again and deletes one it is no longer given.
template <typename Button>
void expectRichLabelTakenOver(QWidget* parent) {
  // The guarded pointer turns null when the label is deleted, so the checks below never touch
  // freed memory.
  QPointer<QLabel> first = new QLabel("first");
  typename Button::Options options;
  options.richLabel = first;
  auto* button = new Button(options, parent);
  EXPECT_EQ(first->parentWidget(), button);
  // Clicks on the text must fall through to the button beneath it.
  EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The options hold the very label the button already has. Deleting the old label without
  // comparing the two would destroy the new one as well.
  button->setOptions(options);
  ASSERT_FALSE(first.isNull()) << "the same label was deleted";
  QPointer<QLabel> second = new QLabel("second");
  options.richLabel = second;
  button->setOptions(options);
  EXPECT_TRUE(first.isNull()) << "the replaced label lives on";
  EXPECT_EQ(second->parentWidget(), button);
  delete button;
}

TEST_F(ButtonFixture, ARichLabelIsTakenOverAndAReplacedOneDeleted) {
  {
    SCOPED_TRACE("primary");
    expectRichLabelTakenOver<PrimaryButton>(&root);
  }
  {
    SCOPED_TRACE("link");
    expectRichLabelTakenOver<LinkButton>(&root);
  }
}

// Only a box asked for its own ring draws one, and only while it has the focus.
TEST_F(ButtonFixture, ACheckBoxDrawsItsOwnFocusRingOnlyWhenAsked) {
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  auto* box = new KitCheckBox(true, &root);
  box->setFocusPolicy(Qt::StrongFocus);
  box->setGeometry(10, 10, 24, 24);
  box->show();
  // Takes two pictures in the same focus state that differ in the setting alone. Comparing them
  // needs no knowledge of the ring's colour or place.
  const auto look = [box](bool ownRing) {
    box->setOwnFocusRing(ownRing);
    return box->grab().toImage();
  };
  EXPECT_EQ(look(true), look(false)) << "unfocused";
  box->setFocus();
  ASSERT_TRUE(box->hasFocus());
  EXPECT_NE(look(true), look(false)) << "focused";
  delete box;
}

TEST(ButtonMetricsTest, PlatformFamilyPicksTheSizes) {
  // The platform is passed in as a flag, true for mobile, so both sets of sizes are checked
  // wherever the tests run.
  const ButtonMetrics desktop = ButtonMetrics::forPlatform(false);
  const ButtonMetrics mobile = ButtonMetrics::forPlatform(true);
  EXPECT_EQ(desktop.padding, QMargins(16, 12, 16, 12));
  EXPECT_EQ(mobile.padding, QMargins(20, 12, 20, 12));
  EXPECT_EQ(desktop.fontSize, 14);
  EXPECT_EQ(mobile.fontSize, 16);
  EXPECT_EQ(desktop.iconSizeWithLabel, 16);
  EXPECT_EQ(mobile.iconSizeWithLabel, 20);
  EXPECT_EQ(desktop.iconButtonSize, QSize(40, 40));
  EXPECT_EQ(mobile.iconButtonSize, QSize(48, 48));
}

TEST_F(ButtonFixture, IconOnlyAndGradientOptions) {
  SecondaryButton::Options close;
  close.icon = "close";
  close.onPressed = action(std::nullopt);
  auto* icon = new SecondaryButton(close, &root);
  // With an icon and no label the button is a square of the desktop size, until iconOnlySize
  // replaces it.
  EXPECT_EQ(icon->sizeHint(), QSize(40, 40));
  close.iconOnlySize = QSize(44, 44);
  icon->setOptions(close);
  EXPECT_EQ(icon->sizeHint(), QSize(44, 44));

  PrimaryButton::Options p;
  p.label = "Go";
  p.gradientColors = {Qt::red, Qt::blue};
  p.gradientStops = {0.5};  // a different count: spread evenly
  auto* primary = new PrimaryButton(p, &root);
  // An empty list of stops stands for even spacing. One stop for two colours cannot be matched up,
  // so it is dropped.
  EXPECT_EQ(primary->backgroundGradient(300).second, QList<double>{});
  p.gradientStops = {0.2, 0.9};
  primary->setOptions(p);
  EXPECT_EQ(primary->backgroundGradient(300).second, (QList<double>{0.2, 0.9}));
  // A long label is elided, not clipped by the pill: the button shrinks to its padding.
  p.label = QString(200, 'x');
  primary->setOptions(p);
  // The side padding is 16 + 16 = 32 on desktop and 20 + 20 = 40 on mobile, so the 200 letters add
  // nothing to the minimum.
  EXPECT_LE(primary->minimumSizeHint().width(), 40);
}

TEST_F(ButtonFixture, ScreenshotOfEveryKindInEveryState) {
  // Laid out before it is shown, as a page is.
  QWidget page;
  // This page is a window of its own, outside the fixture's root, so it needs its own clock and
  // theme.
  AncestorLookup::provide(&page, &clock);
  AncestorLookup::provide(&page, &theme);
  page.resize(760, 330);
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, theme.theme().pageBackground);
  page.setPalette(palette);
  page.setAutoFillBackground(true);
  auto* grid = new QGridLayout(&page);
  grid->setSpacing(12);
  // Filled while the grid is built and used after the page is shown, when the buttons have their
  // final places.
  std::vector<ButtonBase*> pressed, hovered;
  const char* states[] = {"idle", "hovered", "pressed", "disabled", "loading"};
  // Rows follow kKinds and columns follow states, so the two bounds must change with those arrays.
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      const QString state = states[col];
      ButtonOptions common;
      if (state != "disabled") common.onPressed = action(5000);
      if (state == "loading") common.isLoading = true;
      ButtonBase* b = makeButton(kKinds[row], common, &page, "Continue", "arrow_forward");
      grid->addWidget(b, row, col, Qt::AlignCenter);
      if (state == "hovered") hovered.push_back(b);
      if (state == "pressed") pressed.push_back(b);
    }
  }
  auto* iconOnly =
      makeButton(Kind::secondary, {.onPressed = action(std::nullopt)}, &page, {}, "close");
  grid->addWidget(iconOnly, 4, 0, Qt::AlignCenter);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  for (ButtonBase* b : hovered) enter(b);
  // Pressed without a release, so these buttons are still held down when the picture is taken.
  for (ButtonBase* b : pressed) QTest::mousePress(b, Qt::LeftButton);
  // Lets the transitions started by hovering, pressing and loading move on before the picture is
  // taken.
  clock.advance(600);
  EXPECT_EQ(iconOnly->size(), QSize(40, 40));
  const QImage image = page.grab().toImage();
  test::saveScreenshot(image, "kit_buttons");
  // Takes a point relative to a button and reads it from the page's picture, by way of the
  // button's place in the grid.
  const auto pixel = [&](int row, int col, QPoint at) {
    QWidget* w = grid->itemAtPosition(row, col)->widget();
    return image.pixelColor(w->geometry().topLeft() + at);
  };
  // The disabled primary pill is the grey gradient, the idle one the primary colour.
  const QColor disabled = pixel(0, 3, {8, 20});
  // Grey has nearly equal channels; a difference below 4 leaves room for rounding in the gradient.
  EXPECT_LT(std::abs(disabled.red() - disabled.blue()), 4);
  EXPECT_GT(pixel(0, 0, {8, 20}).red(), pixel(0, 0, {8, 20}).blue() + 100);
  // A pressed pill is drawn whole, only smaller: its right end is still painted.
  QWidget* pressedPrimary = grid->itemAtPosition(0, 2)->widget();
  EXPECT_GT(pixel(0, 2, {pressedPrimary->width() - 12, 20}).red(), 150);
}

}  // namespace
}  // namespace meridale
