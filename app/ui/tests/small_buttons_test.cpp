/*
 * Drives the loading, icon, text and back buttons with direct hover and click events and checks
 * their width, cursor, decoration and navigation calls. The fixture offers a manual clock, a dark
 * theme, a recording navigator and English texts on one root widget, and the buttons find them
 * once they stand under it. Animations move only when a test advances the clock, so states halfway
 * through can be measured exactly.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {
namespace {

// Writes each navigation call as text into one list, so a test can compare the order of calls as
// well as their content.
class FakeNavigator : public BackNavigator {
 public:
  bool canPop() const override { return poppable; }
  void pop() override { steps.push_back("pop"); }
  void go(const QString& location) override { steps.push_back("go " + location); }
  // An absent title is recorded as "title none", which keeps it apart from a call that was never
  // made.
  void setSystemTitle(const std::optional<QString>& title) override {
    steps.push_back("title " + title.value_or("none"));
  }
  bool poppable = false;
  QStringList steps;
};

struct SmallButtonFixture : ::testing::Test {
  SmallButtonFixture() {
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    AncestorLookup::provide(&root, &navigator);
    new LocalizationScope(&root, AppLocale(u"en"));
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    root.setPalette(palette);
    root.setAutoFillBackground(true);
    root.resize(360, 200);
  }
  // The assertion leaves only this method, not the calling test. Focus is put on the root so that
  // no button starts out with it.
  void show() {
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    root.setFocusPolicy(Qt::ClickFocus);
    root.setFocus();
  }
  // Sends the event straight to the widget, so hovering doesn't depend on where the real pointer
  // is. It is handled before this returns.
  static void enter(QWidget* w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &event);
  }
  static void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
  }

  // Root is declared after the clock, theme and navigator it refers to, so it is destroyed before
  // them and its child buttons go while those still exist.
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  FakeNavigator navigator;
  QWidget root;
  int taps = 0;
  std::function<void()> tap = [this] { ++taps; };
};

TEST_F(SmallButtonFixture, LoadingButtonSlidesItsSpinnerInAndTurnsInert) {
  auto* button = new VellLoadingButton(new QLabel("Save"), {.onPressed = tap}, &root);
  button->move(10, 10);
  show();
  VellWell* well = button->well();
  const int idle = well->sizeHint().width();
  EXPECT_EQ(well->cursor().shape(), Qt::PointingHandCursor);

  // The handler stays set while loading, so the missing action checked below comes from the
  // loading state alone.
  button->setOptions({.loading = true, .onPressed = tap});
  // Half of the 150 ms slide: the width must lie strictly between idle and idle + 24, which a jump
  // to either end would fail.
  clock.advance(75);
  EXPECT_GT(well->sizeHint().width(), idle);
  EXPECT_LT(well->sizeHint().width(), idle + 24);
  clock.advance(75);
  EXPECT_EQ(well->sizeHint().width(), idle + 24);
  EXPECT_TRUE(button->findChild<Spinner*>("loading"));
  EXPECT_FALSE(well->hasAction());
  EXPECT_EQ(well->cursor().shape(), Qt::ArrowCursor);
  enter(well);
  EXPECT_FALSE(well->isHovering());
  QTest::mouseClick(well, Qt::LeftButton);
  EXPECT_EQ(taps, 0);

  // Ends the first hover, so that the later enter starts a new one on the enabled button.
  leave(well);
  button->setOptions({.loading = false, .onPressed = tap});
  clock.advance(150);
  EXPECT_EQ(well->sizeHint().width(), idle);
  EXPECT_EQ(well->cursor().shape(), Qt::PointingHandCursor);
  enter(well);
  EXPECT_TRUE(well->isHovering());
  QTest::mouseClick(well, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(SmallButtonFixture, GivenDecorationsMergeOverTheDefaults) {
  WellDecoration bordered;
  bordered.border = Decoration::Border{Qt::red, 2};
  // Only a border is given, so the corner radii of 16 must come from the button's defaults.
  auto* loading =
      new VellLoadingButton(new QLabel("Save"), {.onPressed = tap, .decoration = bordered}, &root);
  EXPECT_EQ(loading->well()->targetDecoration().radii, allCorners(16));
  EXPECT_EQ(loading->well()->targetDecoration().border, bordered.border);

  WellDecoration circle;
  circle.shape = Decoration::Shape::circle;
  // Choosing a circle must also drop the default radii instead of keeping them beside the new
  // shape.
  auto* icon = new VellIconButton({.icon = "add", .onPressed = tap, .decoration = circle}, &root);
  EXPECT_EQ(icon->well()->targetDecoration().shape, Decoration::Shape::circle);
  EXPECT_TRUE(icon->well()->targetDecoration().radii.isZero());
}

TEST_F(SmallButtonFixture, DisabledIconAndTextButtonsAreGreyed) {
  auto* layout = new QVBoxLayout(&root);
  // Without onPressed a button counts as disabled. The red icon colour is given to show that the
  // disabled grey wins over it.
  auto* icon = new VellIconButton({.icon = "settings", .iconColor = QColor(Qt::red)});
  auto* enabledIcon = new VellIconButton({.icon = "settings", .onPressed = tap});
  auto* text = new VellTextButton(new QLabel("Retry"), {.icon = "refresh"});
  auto* enabledText =
      new VellTextButton(new QLabel("Retry"), {.icon = "refresh", .onPressed = tap});
  // Made without a parent: adding it to the root's layout reparents it, which puts it under the
  // fixture's providers.
  auto* back = new VellBackButton;
  for (QWidget* w : std::initializer_list<QWidget*>{icon, enabledIcon, text, enabledText, back})
    layout->addWidget(w, 0, Qt::AlignLeft);
  show();
  EXPECT_EQ(icon->icon()->color(), withOpacity(QColor(0x9E9E9E), 0.5));
  enter(icon->well());
  clock.advance(100);
  EXPECT_EQ(icon->well()->shownDecoration().color.alpha(), 0) << "no hover colour";
  EXPECT_EQ(text->well()->targetDecoration().color, theme.theme().disabled);
  EXPECT_EQ(text->findChild<QLabel*>()->palette().color(QPalette::WindowText),
            theme.theme().colors.surface);
  EXPECT_EQ(back->well()->toolTip(), "Back");
  EXPECT_EQ(back->well()->targetDecoration().radii, (CornerRadii{0, 12, 12, 0}));
  // The back button with its hover colour shows its shape.
  enter(back->well());
  // Gives the hover colour time to fade in before the picture is taken.
  clock.advance(100);
  test::saveScreenshot(root.grab().toImage(), "small_buttons");
}

TEST_F(SmallButtonFixture, BackButtonPopsOrGoesToItsTarget) {
  const struct {
    const char* name;
    bool poppable;
    std::optional<PopTarget> target;
    QStringList steps;
  } cases[] = {
      {"pushed page", true, PopTarget{"/settings", "Settings"}, {"pop"}},
      {"reached directly, with target",
       false,
       PopTarget{"/settings", "Settings"},
       {"title Settings", "go /settings"}},
      {"reached directly, no target", false, std::nullopt, {"title Home", "go /home"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    navigator.steps.clear();
    navigator.poppable = c.poppable;
    auto* back = new VellBackButton({.popTarget = c.target}, &root);
    QTest::mouseClick(back->well(), Qt::LeftButton);
    // Where nothing can be popped, the title is set before the navigation, and a missing target
    // falls back to Home at /home.
    EXPECT_EQ(navigator.steps, c.steps);
    delete back;
  }
  bool own = false;
  // Lives on the stack with root as parent: it is destroyed first and leaves root's children by
  // itself, so it isn't deleted twice.
  VellBackButton custom({.onPressed = [&] { own = true; }}, &root);
  QTest::mouseClick(custom.well(), Qt::LeftButton);
  EXPECT_TRUE(own);
  // The last case left two steps, "title Home" and "go /home". Still two means the custom handler
  // replaced the navigation.
  EXPECT_TRUE(navigator.steps.isEmpty() || navigator.steps.size() == 2);
}

}  // namespace
}  // namespace meridale
