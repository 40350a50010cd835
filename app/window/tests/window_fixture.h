#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/settings_boxes/general_box.h"
#include "app/settings_boxes/settings_box.h"
#include "app/window/tests/fake_screens.h"
#include "app/window/window_operations.h"
#include "packages/channels/channel_registry.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"

namespace meridale::test {

/// A real window offscreen, open "settings" and "general" boxes in a temporary folder, the
/// laptop display and a window channel that records what it is asked.
class WindowFixture {
 public:
  WindowFixture() : boxes(folder.path()) {
    runTask(boxes.openBox(SettingsBox::kBoxName));
    runTask(boxes.openBox(GeneralBox::kBoxName));
    screens.displays = {laptop()};
    screens.cursor = QPointF(600, 10);
    channels.methodChannel(WindowOperations::kWindowChannel)
        .setMethodCallHandler(
            [this](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
              calls.push_back(method);
              if (method == "setSpacesBehaviour") spacesArguments = arguments;
              co_return QVariant();
            });
    window = std::make_unique<QWidget>();
    window->resize(400, 760);
    operations = std::make_unique<WindowOperations>(
        *window, boxes, screens,
        WindowOperations::Options{
            .channel = &channels.methodChannel(WindowOperations::kWindowChannel),
            .animation = std::chrono::milliseconds(0)});
  }

  SettingsBox settings() const { return SettingsBox(boxes.box(SettingsBox::kBoxName)); }
  GeneralBox general() const { return GeneralBox(boxes.box(GeneralBox::kBoxName)); }

  /// Shows the window and waits until it is the active one.
  void showActive() {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  /// Makes another window the active one, so the app's loses focus.
  void focusElsewhere() {
    if (!other) other = std::make_unique<QWidget>();
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
  }

  QTemporaryDir folder;
  BoxStore boxes;
  FakeScreens screens;
  ChannelRegistry channels;
  std::vector<QString> calls;
  QVariant spacesArguments;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<QWidget> other;
  std::unique_ptr<WindowOperations> operations;
};

}  // namespace meridale::test
