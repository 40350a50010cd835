/*
 * Moves the keyboard focus through a column of controls and measures, from grabbed pixels, whether
 * the focus ring shows where it should. The fixture provides clock, theme and locale to one window
 * and fills it in tab order. Tests compare a grab taken without focus with later grabs through
 * edgeChange, and the ring's target with the widget that holds the focus. Tab must turn the ring
 * on, a click must turn it off, and a focused widget whose policy is NoFocus gets none.
 */
#include "app/ui/elements/focus_ring.h"

#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {
namespace {

// A control outside the kit, with no focus look of its own.
class PlainFocusable : public QWidget {
 public:
  PlainFocusable() {
    // StrongFocus accepts the focus by Tab and by click, and the test uses both on this control.
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(40);
  }
};

struct FocusRingTest : ::testing::Test {
  FocusRingTest() {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    (void)FocusVisibility::instance();
    window.resize(360, 420);
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    WellOptions row;
    row.onTap = [] {};
    SecondaryButton::Options secondary;
    secondary.label = QStringLiteral("Secondary");
    secondary.onPressed = [] {};
    PrimaryButton::Options primary;
    primary.label = QStringLiteral("Primary");
    primary.onPressed = [] {};
    SettingsNavTile::Options tile;
    tile.title = QStringLiteral("Tile");
    tile.onTap = [] {};
    controls = {
        new VellWell(new QLabel(QStringLiteral("Row")), std::move(row)),
        new SecondaryButton(std::move(secondary)),
        new PrimaryButton(std::move(primary)),
        new SettingsNavTile(std::move(tile)),
        new QLineEdit,
        new PlainFocusable,
    };
    // addWidget gives the controls to the window, which deletes them; the vector keeps plain
    // pointers in tab order.
    for (QWidget* control : controls) column->addWidget(control);
    column->addStretch();
  }
  void useTheme(AppTheme next) {
    theme.setTheme(std::move(next));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
  }
  void showWindow() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The strongest change between `before` and the window now over the first four columns of
  // `control`'s start edge, half way down: where the ring's two tones lie.
  double edgeChange(QWidget* control, const QImage& before) {
    const QImage now = window.grab().toImage();
    const QPoint at = control->mapTo(&window, QPoint(0, control->height() / 2));
    // Equal colours have a contrast ratio of 1, so 1 means no change at the edge.
    double best = 1;
    for (int dx = 0; dx < 4; ++dx)
      best = std::max(best, contrastRatio(now.pixelColor(at + QPoint(dx, 0)),
                                          before.pixelColor(at + QPoint(dx, 0))));
    return best;
  }
  // The widget that takes the focus for `control`.
  static QWidget* focusTarget(QWidget* control) {
    if (auto* tile = qobject_cast<SettingsNavTile*>(control)) return tile->well();
    return control;
  }
  QWidget* focused() const { return QApplication::focusWidget(); }

  // Declared before the window, clock and theme outlive it and the controls, since members are
  // destroyed in reverse order.
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
  std::vector<QWidget*> controls;
};

TEST_F(FocusRingTest, TabShowsAReadableRingOnEveryKindOfControlInBothThemes) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    useTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    if (!window.isVisible()) showWindow();
    // The second pass starts with the focus still on a control, which would put it in the
    // reference image and start Tab in mid-column.
    if (QWidget* any = focused()) any->clearFocus();
    const QImage plain = window.grab().toImage();

    for (std::size_t i = 0; i < controls.size(); ++i) {
      // With nothing focused the key goes to the window, and the first Tab then lands on the first
      // control.
      QTest::keyClick(focused() ? focused() : &window, Qt::Key_Tab);
      QWidget* control = focusTarget(controls[i]);
      SCOPED_TRACE(control->metaObject()->className());
      ASSERT_EQ(focused(), control);
      EXPECT_EQ(FocusRing::instance().target(), control);
      // A ring, not a faint tint: 3:1 against what the edge showed without focus.
      EXPECT_GE(edgeChange(control, plain), 3.0);
      if (i == 2)
        test::saveScreenshot(window.grab().toImage(),
                             dark ? "focus_ring_dark" : "focus_ring_light");
    }

    // A click hides the ring until the focus moves by keyboard again.
    QWidget* plainControl = controls.back();
    // The last Tab already left the focus here, so the click changes how it was given, not which
    // widget has it.
    QTest::mouseClick(plainControl, Qt::LeftButton);
    ASSERT_EQ(focused(), plainControl);
    EXPECT_EQ(FocusRing::instance().target(), nullptr);
    EXPECT_LT(edgeChange(plainControl, plain), 1.5);
    QTest::keyClick(plainControl, Qt::Key_Tab);
    EXPECT_EQ(FocusRing::instance().target(), focused()) << "Tab after a click shows it again";
  }
}

TEST_F(FocusRingTest, AHolderGivenTheFocusInKeyboardModeShowsNoRing) {
  auto* holder = new QWidget(&window);
  holder->setFocusPolicy(Qt::NoFocus);
  holder->setGeometry(10, 10, 200, 100);
  // Shown after the holder is added, since a child added to a visible window stays hidden and
  // could not take the focus.
  showWindow();
  QTest::keyClick(&window, Qt::Key_Tab);
  ASSERT_NE(FocusRing::instance().target(), nullptr) << "keyboard mode";
  // NoFocus keeps Tab and clicks away, but setFocus from code still works, and keyboard mode alone
  // must not draw a ring here.
  holder->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(focused(), holder);
  EXPECT_EQ(FocusRing::instance().target(), nullptr);
}

}  // namespace
}  // namespace meridale
