/*
 * Calls the window diagnostics plugin through its method channel and checks the collection
 * behaviour value it keeps, along with the timer chain that puts a temporary change back. Time is
 * virtual and moves only when a test advances it, so the chain can be checked step by step without
 * waiting. Some tests inject a probe that decides whether the window counts as being on the active
 * desktop.
 */
#include "host/window_diagnostics_plugin.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "packages/channels/channel_error.h"
#include "packages/channels/channel_registry.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::runTask;

class WindowDiagnosticsPluginTest : public ::testing::Test {
 protected:
  WindowDiagnosticsPluginTest() {
    window = std::make_unique<QWidget>();
    plugin = std::make_unique<WindowDiagnosticsPlugin>(channel(), timers);
    plugin->setWindow(window.get());
  }

  MethodChannel& channel() { return channels.methodChannel("meridale/window_diagnostics"); }
  // Runs the asynchronous call to its end, so a test gets the result directly, or the error as an
  // exception.
  QVariant call(const QString& method, QVariant arguments = {}) {
    return runTask(channel().invokeMethod(method, std::move(arguments)));
  }

  // The channels and timers are handed to the plugin, so they are declared before it and outlive
  // it.
  ChannelRegistry channels;
  VirtualTimerSource timers;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<WindowDiagnosticsPlugin> plugin;
};

TEST_F(WindowDiagnosticsPluginTest, SpacesBehaviourFromItsArguments) {
  struct Case {
    const char* what;
    QVariant arguments;
    qint64 behaviour;
  };
  // Only a boolean true under the right key selects 0x40102; the string "true" and a bare true
  // outside a map both give 0.
  for (const Case& c :
       {Case{"tray mode", QVariantMap{{"trayMode", true}}, 0x40102},
        Case{"regular mode", QVariantMap{{"trayMode", false}}, 0},
        Case{"no arguments", QVariant(), 0}, Case{"no key", QVariantMap{{"other", true}}, 0},
        Case{"a string", QVariantMap{{"trayMode", "true"}}, 0},
        Case{"not a map", QVariant(true), 0}}) {
    // Each round sets tray mode first, so an expected 0 has to be written and cannot be left over.
    // Both calls advance the counter, malformed arguments included, hence the 2.
    const qint64 generation = plugin->activeSpaceMove();
    EXPECT_FALSE(call("setSpacesBehaviour", QVariantMap{{"trayMode", true}}).isValid());
    EXPECT_EQ(call("setSpacesBehaviour", c.arguments), QVariant()) << c.what;
    EXPECT_EQ(plugin->collectionBehaviour(), c.behaviour) << c.what;
    EXPECT_EQ(plugin->activeSpaceMove(), generation + 2) << c.what;
  }
}

TEST_F(WindowDiagnosticsPluginTest, BringToActiveSpaceRestoresTheBehaviour) {
  bool onActiveSpace = false;
  // The flag is captured by reference, so assigning it later changes what the next check sees.
  plugin->setActiveSpaceProbe([&](const QWidget&) { return onActiveSpace; });
  call("setSpacesBehaviour", QVariantMap{{"trayMode", false}});

  // Never on the active desktop: the saved behaviour comes back on attempt 11.
  call("bringToActiveSpace");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(plugin->collectionBehaviour(), 0x2);
  // Nine intervals leave the temporary 0x2 in place; the tenth, advanced separately, brings back
  // the saved 0.
  timers.advance(WindowDiagnosticsPlugin::kRestoreInterval * 9);
  EXPECT_EQ(plugin->collectionBehaviour(), 0x2);
  timers.advance(WindowDiagnosticsPlugin::kRestoreInterval);
  EXPECT_EQ(plugin->collectionBehaviour(), 0);
  EXPECT_EQ(timers.pendingCount(), 0);

  // Arriving there ends the chain at the next check.
  call("bringToActiveSpace");
  onActiveSpace = true;
  timers.advance(WindowDiagnosticsPlugin::kRestoreInterval);
  EXPECT_EQ(plugin->collectionBehaviour(), 0);
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(WindowDiagnosticsPluginTest, ANewerRequestWinsOverAPendingRestore) {
  plugin->setActiveSpaceProbe([](const QWidget&) { return false; });
  call("bringToActiveSpace");
  timers.advance(std::chrono::milliseconds(200));
  call("setSpacesBehaviour", QVariantMap{{"trayMode", true}});
  // Time enough for a restore that was still pending to run; it would replace 0x40102 with the
  // value saved before tray mode was set.
  timers.advance(std::chrono::seconds(1));
  EXPECT_EQ(plugin->collectionBehaviour(), 0x40102);

  // The bit already set: nothing to restore, nothing scheduled.
  call("bringToActiveSpace");
  // 0x40102 is 0x40000 + 0x100 + 0x2, so it already contains the 0x2 that the call would add.
  EXPECT_EQ(plugin->collectionBehaviour(), 0x40102);
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(WindowDiagnosticsPluginTest, WindowState) {
  call("setSpacesBehaviour", QVariantMap{{"trayMode", true}});
  // Never shown, the window has no native window and so no screen.
  QVariantMap state = call("windowState").toMap();
  EXPECT_EQ(state.size(), 11);
  EXPECT_EQ(state.value("screen"), "none");
  EXPECT_EQ(state.value("collectionBehaviour").toLongLong(), 0x40102);
  EXPECT_EQ(state.value("moveToActiveSpace"), true);
  EXPECT_EQ(state.value("canJoinAllSpaces"), false);
  EXPECT_EQ(state.value("onActiveSpace"), false);

  window->show();
  state = call("windowState").toMap();
  EXPECT_EQ(state.value("onActiveSpace"), true);
  const QString name = window->windowHandle()->screen()->name();
  // A platform may give its screen an empty name, which is reported as "none" too.
  EXPECT_EQ(state.value("screen"), name.isEmpty() ? "none" : name);
  EXPECT_GE(state.value("screenCount").toInt(), 1);
}

TEST_F(WindowDiagnosticsPluginTest, UnknownMethodsAndAGoneWindow) {
  EXPECT_THROW(call("resize"), MissingHandlerError);
  window.reset();
  // The plugin is not told that the window is gone. Even the unknown method, which threw above,
  // now returns an empty value, so a missing window takes precedence over a missing handler.
  for (const char* method : {"setSpacesBehaviour", "bringToActiveSpace", "windowState", "resize"})
    EXPECT_EQ(call(method), QVariant()) << method;
  EXPECT_EQ(plugin->collectionBehaviour(), 0);
}

}  // namespace
}  // namespace meridale
