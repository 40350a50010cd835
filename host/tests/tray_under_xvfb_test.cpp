// The tray on a real X server: starts its own Xvfb and tray host, shows the icon, opens the
// tray window with a click on it and takes screenshots of both window modes. Without Xvfb or
// a tray host the tests are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "app/main/main_window.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/settings_boxes/general_box.h"
#include "app/settings_boxes/settings_box.h"
#include "app/tray/system_manager.h"
#include "app/window/app_window_listener.h"
#include "app/window/platform_tray_helper.h"
#include "app/window/window_drag_handle.h"
#include "app/window/window_drag_strip.h"
#include "app/window/window_operations.h"
#include "platform/box_store/box_store.h"
#include "tests/support/missing_tool.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::runTask;

// The tray host's panel, along the top right of a 1280 x 800 screen.
constexpr int kPanelHeight = 28;
constexpr int kPanelWidth = 120;

// Why the tray tests cannot run here; empty when they can.
QString& skipReason() {
  static QString reason;
  return reason;
}

QString screenshotPath(const QString& name) {
  QDir().mkpath(MERIDALE_SCREENSHOT_DIR);
  return QString(MERIDALE_SCREENSHOT_DIR) + "/" + name + ".png";
}

class TrayUnderXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!skipReason().isEmpty()) MERIDALE_SKIP_WITHOUT_TOOL(skipReason().toStdString());
    boxes = std::make_unique<BoxStore>(folder.path());
    runTask(boxes->openBox(SettingsBox::kBoxName));
    GeneralBox general(*runTask(boxes->openBox(GeneralBox::kBoxName)));
    runTask(general.set(GeneralBox::kIsFirstRun, false));

    router = std::make_unique<Router>(appRouterConfig(kHomeLocation, [] {
      RouteGuardValues signedIn;
      signedIn.onboarded = signedIn.isAuthenticated = true;
      signedIn.hasAccount = signedIn.hasUser = signedIn.isAnonymous = true;
      return signedIn;
    }));
    window = std::make_unique<MainWindow>();
    window->setTheme(getDarkTheme(0));
    auto* root = new RouterView(*router);
    // The root view's strip, over the page as the application lays it out.
    strip = new WindowDragStrip(*runTask(boxes->openBox(SettingsBox::kBoxName)), root);
    strip->setGeometry(0, 0, 400, 34);
    window->setRootView(root);
    window->setWindowFlags(WindowOperations::regularWindowFlags());
    window->resize(400, 760);
    operations = std::make_unique<WindowOperations>(
        *window, *boxes, screens,
        WindowOperations::Options{.animation = std::chrono::milliseconds(0)});
    listener = std::make_unique<AppWindowListener>(*operations, [] { return true; });
    manager = std::make_unique<SystemManager>(*operations, *boxes, SystemManager::Options{});
    runTask(manager->init());
  }

  QTemporaryDir folder;
  QtScreenInfo screens;
  std::unique_ptr<BoxStore> boxes;
  std::unique_ptr<Router> router;
  std::unique_ptr<MainWindow> window;
  WindowDragStrip* strip = nullptr;
  std::unique_ptr<WindowOperations> operations;
  std::unique_ptr<AppWindowListener> listener;
  std::unique_ptr<SystemManager> manager;
};

QWidget* trayIconWidget() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys") return widget;
  return nullptr;
}

// The window is on the screen where it says: the screen shows its pixels there.
void expectOnScreen(QWidget& window) {
  QTest::qWait(200);
  const QImage own = window.grab().toImage();
  const QImage screen = window.screen()->grabWindow(0).toImage();
  const QPoint inside(window.width() / 2, window.height() - 20);
  EXPECT_EQ(screen.pixelColor(window.pos() + inside), own.pixelColor(inside));
}

TEST_F(TrayUnderXvfbTest, IconShowsAndAClickInTrayModeOpensTheWindowUnderIt) {
  // The icon reads its place from the embedding, which lands a moment after it shows.
  const QRectF panel(1280 - kPanelWidth, 0, kPanelWidth, kPanelHeight);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto icon = manager->trayIconPosition();
        return icon && panel.contains(*icon);
      },
      5000))
      << "the tray host never placed the icon";
  runTask(manager->toggleSystemTrayMode(true));
  operations->closeWindow();
  ASSERT_FALSE(window->isVisible());

  QWidget* icon = trayIconWidget();
  ASSERT_NE(icon, nullptr);
  QTest::mouseClick(icon, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 3000));

  // The icon sits at the right end of the panel: the window stops 8 px short of the screen's
  // right edge, directly under the panel.
  const QPoint expected(1280 - 8 - 400, kPanelHeight);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->pos() == expected; }, 2000))
      << window->pos().x() << "," << window->pos().y();
  EXPECT_TRUE(operations->hasTrayStyle());
  EXPECT_EQ(strip->handle(), nullptr);
  expectOnScreen(*window);

  // The panel, the icon and the window hanging from it.
  window->screen()->grabWindow(0, 1280 - 560, 0, 560, 800).save(screenshotPath("tray_mode"));
}

TEST_F(TrayUnderXvfbTest, SwitchingToTrayModeLeavesTheWindowShownAndFocused) {
  operations->revealWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return operations->isFocused(); }, 3000));
  // The switch ends by dropping the on-top it borrowed: in place, as a new native window
  // would come without the focus.
  const WId native = window->winId();
  operations->setAlwaysOnTop(true);
  operations->setAlwaysOnTop(false);
  EXPECT_EQ(window->winId(), native);
  runTask(manager->toggleSystemTrayMode(true));
  // The styles recreate the native window; a focus it lost to that would hide it once the
  // window system reports the loss, within Qt's grace for a focus to come back.
  QTest::qWait(800);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(operations->isFocused());
  EXPECT_TRUE(operations->hasTrayStyle());
  EXPECT_FALSE(operations->isAlwaysOnTop());
}

TEST_F(TrayUnderXvfbTest, RegularModeKeepsTheDragStrip) {
  runTask(manager->toggleSystemTrayMode(false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 3000));
  EXPECT_FALSE(operations->hasTrayStyle());
  ASSERT_NE(strip->handle(), nullptr);
  EXPECT_TRUE(strip->handle()->isVisible());
  EXPECT_EQ(strip->handle()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(strip->handle()->size(), QSize(400, 34));
  expectOnScreen(*window);
  window->grab().save(screenshotPath("regular_mode"));
}

// Starts Xvfb and a tray host for this process, or says why not.
class DesktopSession {
 public:
  DesktopSession() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (xvfb.isEmpty() || trayer.isEmpty()) {
      skipReason() = "Xvfb or trayer (the tray host) is not installed";
      return;
    }
    const QString display = freeDisplay();
    m_xvfb.start(xvfb, {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const QString socket = "/tmp/.X11-unix/X" + display.mid(1);
    if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) {
      skipReason() = "Xvfb did not start";
      return;
    }
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    m_trayer.start(trayer, {"--edge",
                            "top",
                            "--align",
                            "right",
                            "--widthtype",
                            "pixel",
                            "--width",
                            QString::number(kPanelWidth),
                            "--height",
                            QString::number(kPanelHeight),
                            "--SetDockType",
                            "true",
                            "--SetPartialStrut",
                            "true",
                            "--transparent",
                            "true",
                            "--alpha",
                            "0",
                            "--tint",
                            "0xdcdcdc",
                            "--expand",
                            "false"});
    m_started = m_trayer.waitForStarted(5000);
    if (!m_started) skipReason() = "the tray host did not start";
    // No window manager runs to publish the area the panel leaves free, so it is set by hand.
    const QString xprop = QStandardPaths::findExecutable("xprop");
    if (!xprop.isEmpty())
      QProcess::execute(xprop,
                        {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                         QString("0, %1, 1280, %2").arg(kPanelHeight).arg(800 - kPanelHeight)});
  }
  ~DesktopSession() {
    for (QProcess* process : {&m_trayer, &m_xvfb}) {
      process->terminate();
      if (!process->waitForFinished(3000)) process->kill();
    }
  }

  /// Once the application exists: waits until the tray host answers.
  void waitForTray() {
    if (!skipReason().isEmpty()) return;
    if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
      skipReason() = "the tray host never took the tray";
  }

 private:
  static QString freeDisplay() {
    for (int number = 90 + QCoreApplication::applicationPid() % 50; number < 400; ++number)
      if (!QFile::exists(QString("/tmp/.X%1-lock").arg(number))) return QString(":%1").arg(number);
    return ":399";
  }

  QProcess m_xvfb;
  QProcess m_trayer;
  bool m_started = false;
};

}  // namespace
}  // namespace meridale

int main(int argc, char** argv) {
  QTemporaryDir home;
  for (const char* sub : {"/.config", "/.local/share", "/.cache", "/Documents", "/.runtime"})
    QDir().mkpath(home.path() + sub);
  QFile::setPermissions(home.path() + "/.runtime",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/.runtime").toLocal8Bit());

  meridale::DesktopSession session;
  if (!meridale::skipReason().isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  session.waitForTray();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
