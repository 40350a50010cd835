/*
 * Drives SystemManager through a fake tray, virtual timers and the window from WindowFixture, so
 * no desktop tray is needed and the manager's waits end when a test says so. The fake writes what
 * it is told into a State kept by the test, which can click the icon, change its bounds or read
 * the menu while the manager owns the backend. Tests store a mode, run one manager call and
 * compare the window, the settings and the recorded calls. Where a switch pauses on a timer,
 * startSwitch leaves it running and the test advances the clock.
 */
#include "app/tray/system_manager.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "app/window/tests/window_fixture.h"
#include "app/window/window_focus.h"
#include "packages/tamsel/timer_source.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

using test::runTask;

// The offscreen platform gives decorated windows a 2 px frame that it reports late, so a
// regular window may read its position shifted by it.
bool near(QPoint a, QPoint b) { return (a - b).manhattanLength() <= 4; }

// Holds only a pointer to its State, because the manager owns the backend while the test goes on
// reading and changing the State, which must therefore outlive the manager.
class FakeTray : public TrayIconBackend {
 public:
  struct State {
    bool available = true;
    std::optional<QRectF> bounds;
    std::vector<TrayMenuEntry> entries;
    ClickHandler onClick;
    QString toolTip;
    int menuPopUps = 0;
    bool destroyed = false;
  };
  explicit FakeTray(State& state) : m_state(&state) {}
  bool isAvailable() const override { return m_state->available; }
  void init(QIcon, std::vector<TrayMenuEntry> entries, ClickHandler onClick,
            QString toolTip) override {
    m_state->entries = std::move(entries);
    m_state->onClick = std::move(onClick);
    m_state->toolTip = std::move(toolTip);
  }
  std::optional<QRectF> getIconBounds() const override { return m_state->bounds; }
  void popUpContextMenu() override { ++m_state->menuPopUps; }
  void destroy() override { m_state->destroyed = true; }

 private:
  State* m_state;
};

class SystemManagerTest : public ::testing::Test, public test::WindowFixture {
 protected:
  SystemManagerTest() {
    manager = std::make_unique<SystemManager>(
        *operations, boxes,
        SystemManager::Options{.backend = std::make_unique<FakeTray>(tray),
                               .timers = &timers,
                               .navigate = [this](const QString& to) { routes.push_back(to); }});
    runTask(general().set(GeneralBox::kIsFirstRun, false));
    runTask(manager->init());
  }
  // Puts the flag back to the value of a finished switch, in case a test ends in the middle of
  // one.
  ~SystemManagerTest() override { windowTransitionSettled() = true; }

  // Stores the two settings as opposites: tray mode on means the position is not preserved. The
  // window's style and on-top state are left alone.
  void setTrayMode(bool tray) {
    runTask(settings().set(SettingsBox::kShowInSystemTray, tray));
    runTask(settings().set(SettingsBox::kShouldPreserveWindowPosition, !tray));
  }

  /// Starts the mode switch; it runs until its first wait for the foreground.
  void startSwitch(bool enable) {
    // The lambda captures nothing and takes its values as parameters: a coroutine copies
    // parameters into its frame, while the captures of a temporary lambda would dangle after the
    // first suspension.
    [](SystemManager* manager, bool enable, bool* done) -> QCoro::Task<> {
      try {
        co_await manager->toggleSystemTrayMode(enable);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "the switch failed: " << error.what();
      }
      *done = true;
    }(manager.get(), enable, &switched);
  }

  // Declared before manager, so that manager is destroyed first; its backend and options refer to
  // the tray, the timers and the routes.
  FakeTray::State tray;
  VirtualTimerSource timers;
  std::vector<QString> routes;
  std::unique_ptr<SystemManager> manager;
  bool switched = false;
};

TEST_F(SystemManagerTest, MenuInTheStoredLanguageAndToolTip) {
  ScopedPreferredLocales english(QList<AppLocale>{AppLocale(u"en")});
  EXPECT_EQ(tray.toolTip, "Meridale");
  ASSERT_EQ(tray.entries.size(), 3u);
  EXPECT_EQ(tray.entries[0].label, "Toggle Window");
  EXPECT_EQ(tray.entries[1].label, "Preferences");
  EXPECT_EQ(tray.entries[2].label, "Quit");

  runTask(settings().set(SettingsBox::kLocalePreference, QString("ar")));
  // The labels reach the tray through init(), so the stored language is checked with a second
  // manager. Its state comes first in order to outlive it.
  FakeTray::State arabicTray;
  SystemManager arabic(*operations, boxes, {.backend = std::make_unique<FakeTray>(arabicTray)});
  runTask(arabic.init());
  EXPECT_EQ(arabicTray.entries[2].label,
            lookupAppLocalizationsFor(AppLocale(u"ar"))->servicesUiQuit());
}

// Only a left click in tray mode toggles the window; the other three combinations open the menu
// once and leave the window hidden.
TEST_F(SystemManagerTest, ClicksOpenTheMenuOrToggleTheWindow) {
  struct Case {
    bool trayMode;
    TrayIconClick click;
    bool menu;
  };
  for (const Case& c :
       {Case{false, TrayIconClick::left, true}, Case{false, TrayIconClick::right, true},
        Case{true, TrayIconClick::left, false}, Case{true, TrayIconClick::right, true}}) {
    setTrayMode(c.trayMode);
    window->hide();
    tray.menuPopUps = 0;
    tray.onClick(c.click);
    const auto what = ::testing::Message()
                      << "tray " << c.trayMode << ", " << trayIconClickName(c.click);
    EXPECT_EQ(tray.menuPopUps, c.menu ? 1 : 0) << what;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() == !c.menu; }));
  }
}

TEST_F(SystemManagerTest, ToggleWindow) {
  struct Case {
    const char* what;
    bool trayMode;
    bool firstRun;
    bool shown;
    bool focused;
    std::optional<QRectF> iconBounds;
    bool visibleAfter;
    QPoint position;
  };
  const QPoint kept(30, 40);
  // The expected x values fit a 400 px window on a 1200 px display. The icon at 590, 20 wide, has
  // its centre at 600, and 600 - 200 = 400. The icon at 990 would give 1000 - 200 = 800, but the
  // window is held 8 px off the right edge: 1200 - 400 - 8 = 792.
  for (const Case& c : {
           Case{"visible and focused hides", true, false, true, true, {}, false, kept},
           Case{"visible, unfocused: under the icon", true, false, true, false,
                QRectF(590, 2, 20, 20), true, QPoint(400, 25)},
           Case{"hidden: under the icon", true, false, false, false, QRectF(990, 2, 20, 20), true,
                QPoint(792, 25)},
           Case{"no icon bounds: the cursor's x",
                true,
                false,
                false,
                false,
                {},
                true,
                QPoint(400, 25)},
           Case{"bounds off every display: the cursor's x", true, false, false, false,
                QRectF(5000, 5000, 20, 20), true, QPoint(400, 25)},
           Case{"first run centres", true, true, false, false, {}, true, QPoint(400, 45)},
           Case{"regular mode stays put", false, false, false, false, QRectF(590, 2, 20, 20), true,
                kept},
       }) {
    setTrayMode(c.trayMode);
    runTask(general().set(GeneralBox::kIsFirstRun, c.firstRun));
    tray.bounds = c.iconBounds;
    screens.cursor = QPointF(600, 10);
    // Each row starts hidden at kept, whatever the row before it left behind.
    window->hide();
    window->move(kept);
    if (c.shown) {
      showActive();
      if (!c.focused) focusElsewhere();
    }
    windowFocus().set(c.focused);
    // The real screen is not the fake laptop, so the centring on the screen is checked
    // against the window's own screen.
    runTask(manager->onToggleWindow());
    EXPECT_EQ(window->isVisible(), c.visibleAfter) << c.what;
    if (c.firstRun)
      EXPECT_TRUE(near(window->geometry().center(), window->screen()->availableGeometry().center()))
          << c.what;
    else
      EXPECT_EQ(window->pos(), c.position) << c.what;
  }
}

TEST_F(SystemManagerTest, PreferencesShowsTheWindowAndTheSettings) {
  window->hide();
  runTask(manager->onShowPreferences());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(routes, std::vector<QString>{"/settings"});
}

// While the switch waits for the window to reach the foreground, it borrows on-top and counts as
// unsettled. If the window is active when the wait ends, on-top is dropped; if not, the window is
// revealed again, and after a second wait on-top stays. When the user already has on-top there is
// nothing to borrow, so there is no wait either.
TEST_F(SystemManagerTest, SwitchToTrayPlacesTheWindowAndDropsTheBorrowedOnTop) {
  struct Case {
    const char* what;
    bool userOnTop;
    bool everFocused;
    bool onTopAfter;
    int reveals;
  };
  for (const Case& c : {Case{"dropped once focused", false, true, false, 1},
                        Case{"never focused: kept after two waits", false, false, true, 2},
                        Case{"the user's own on top is never dropped", true, true, true, 1}}) {
    test::LogCapture log;
    setTrayMode(false);
    runTask(settings().set(SettingsBox::kAlwaysOnTop, c.userOnTop));
    operations->setTrayStyle(false);
    operations->setAlwaysOnTop(c.userOnTop);
    tray.bounds.reset();
    showActive();
    // Cleared after the preparation, so that the first call and the number of reveals below belong
    // to the switch alone.
    calls.clear();
    switched = false;
    startSwitch(true);
    const bool borrows = !c.userOnTop;
    EXPECT_TRUE(QTest::qWaitFor([&] { return borrows ? timers.pendingCount() == 1 : switched; }))
        << c.what;
    EXPECT_EQ(windowTransitionSettled(), !borrows) << c.what;
    EXPECT_TRUE(operations->isAlwaysOnTop()) << c.what;
    EXPECT_TRUE(operations->hasTrayStyle()) << c.what;
    // No icon bounds on the switch: 8 px from the right edge, under the top panel.
    EXPECT_EQ(window->pos(), QPoint(792, 25)) << c.what;
    EXPECT_EQ(manager->lastTrayPosition(), QPointF(792, 25)) << c.what;
    // setTrayMode(false) stored the opposite of both values, so these come from the switch, and a
    // borrowing switch has written them before its wait ends.
    EXPECT_TRUE(settings().get(SettingsBox::kShowInSystemTray, false)) << c.what;
    EXPECT_FALSE(settings().get(SettingsBox::kShouldPreserveWindowPosition, true)) << c.what;

    if (borrows) {
      if (c.everFocused) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
      } else {
        focusElsewhere();
      }
      timers.advance(SystemManager::kForegroundWait);
      if (!c.everFocused) {
        // The second reveal activates the window again; keep it in the background.
        focusElsewhere();
        timers.advance(SystemManager::kForegroundWait);
      }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return switched; })) << c.what;
    EXPECT_TRUE(windowTransitionSettled()) << c.what;
    EXPECT_EQ(operations->isAlwaysOnTop(), c.onTopAfter) << c.what;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "bringToActiveSpace"), c.reveals) << c.what;
    EXPECT_EQ(calls.front(), "setSpacesBehaviour") << c.what;
    EXPECT_EQ(spacesArguments.toMap().value("trayMode"), QVariant(true)) << c.what;
  }
}

// The task finishes without the clock being advanced, so a hidden window is shown with no
// foreground wait.
TEST_F(SystemManagerTest, SwitchWhileHiddenBorrowsNothing) {
  setTrayMode(false);
  window->hide();
  runTask(manager->toggleSystemTrayMode(true));
  EXPECT_EQ(timers.pendingCount(), 0);
  EXPECT_FALSE(operations->isAlwaysOnTop());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(SystemManagerTest, SwitchBackToRegularCentresAndLeavesOnTopOff) {
  setTrayMode(true);
  // Style and on-top are turned on by hand, so the checks below see the switch remove them.
  operations->setTrayStyle(true);
  operations->setAlwaysOnTop(true);
  showActive();
  runTask(manager->toggleSystemTrayMode(false));
  EXPECT_FALSE(operations->hasTrayStyle());
  EXPECT_FALSE(operations->isAlwaysOnTop());
  EXPECT_TRUE(near(window->pos(), QPoint(400, 45)))
      << window->pos().x() << "," << window->pos().y();
  EXPECT_TRUE(settings().get(SettingsBox::kShouldPreserveWindowPosition, false));
  EXPECT_TRUE(windowTransitionSettled());
}

TEST_F(SystemManagerTest, NoTrayRefusesTrayModeAndChangesNothing) {
  // Changed after init() has run, so the manager has to ask the backend again instead of relying
  // on an earlier answer.
  tray.available = false;
  setTrayMode(false);
  window->show();
  EXPECT_FALSE(manager->hasTrayIcon());
  // The refusal must come before any change: the checks that follow expect the stored mode, style,
  // visibility and transition flag as they were.
  EXPECT_THROW(runTask(manager->toggleSystemTrayMode(true)), TrayUnavailableError);
  EXPECT_FALSE(settings().get(SettingsBox::kShowInSystemTray, true));
  EXPECT_FALSE(operations->hasTrayStyle());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(windowTransitionSettled());
  // Leaving tray mode still works without a tray.
  EXPECT_NO_THROW(runTask(manager->toggleSystemTrayMode(false)));
}

TEST_F(SystemManagerTest, DisposeRemovesTheIcon) {
  runTask(manager->dispose());
  EXPECT_TRUE(tray.destroyed);
}

}  // namespace
}  // namespace meridale
