/*
 * Checks MeridaleApplication::notify() with a real widget whose mouse handler throws: each click
 * must give one error entry and one report file, and the next click must still arrive. The
 * application object made by the test main has to be a MeridaleApplication, since its notify() is
 * what catches the exception.
 */
#include "app/services/crash_reporting/meridale_application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "app/services/crash_reporting/crash_reporting_setup.h"
#include "packages/tamsel/unhandled_error.h"
#include "platform/crash_reporting/embedded_crash_reporting.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

class ThrowingButton : public QPushButton {
 protected:
  void mousePressEvent(QMouseEvent*) override {
    // Counted before the throw, so the count shows that the handler was entered.
    ++presses;
    throw std::runtime_error("handler failed");
  }

 public:
  int presses = 0;
};

TEST(MeridaleApplication, AThrowingMouseHandlerIsLoggedReportedOnceAndTheAppRunsOn) {
  test::LogCapture log;
  QTemporaryDir dir;
  installErrorHooks();
  startCrashReporting({}, std::make_shared<EmbeddedCrashReporting>(
                              EmbeddedCrashReporting::Options{.folder = dir.path()}));

  ThrowingButton button;
  button.resize(80, 30);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(&button, Qt::LeftButton);

  EXPECT_EQ(button.presses, 1);
  // Qt Test also warns that the press was not accepted; only errors count here.
  const auto errors = [&] {
    // Reads the whole log anew at each call, so after the second click it holds both errors.
    std::vector<LogEntry> out;
    for (const LogEntry& entry : log.entries)
      if (entry.level >= LogLevel::error) out.push_back(entry);
    return out;
  };
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].message, "handler failed");
  EXPECT_EQ(errors()[0].loggerName, "MeridaleApplication");
  EXPECT_EQ(QDir(dir.path()).entryList({"*.json"}, QDir::Files).size(), 1);

  // The event loop still serves the widget.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.presses, 2);
  EXPECT_EQ(errors().size(), 2u);
  EXPECT_EQ(QDir(dir.path()).entryList({"*.json"}, QDir::Files).size(), 2);

  // The observer and the service are process-wide, and this service writes into a folder that goes
  // away with the test.
  setUnhandledErrorObserver({});
  CrashReporting::install(nullptr);
}

}  // namespace
}  // namespace meridale
