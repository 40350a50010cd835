// The journeys' main: one desktop session for the whole run. A passing test's screenshots are
// dropped unless MERIDALE_E2E_SCREENSHOTS is set; a failing test keeps them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "tests/e2e/app_process.h"
#include "tests/e2e/desktop_session.h"

namespace {

class ScreenshotKeeper : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const QString folder = meridale::e2e::testOutputFolder();
    if (info.result()->Failed()) {
      std::printf("screenshots of the failed test: %s\n", folder.toLocal8Bit().constData());
    } else if (qEnvironmentVariableIsEmpty("MERIDALE_E2E_SCREENSHOTS")) {
      QDir(folder).removeRecursively();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  meridale::e2e::DesktopSession desktop;
  if (!desktop.problem().isEmpty()) {
    std::fprintf(stderr, "end-to-end journeys cannot run: %s\n",
                 desktop.problem().toLocal8Bit().constData());
    return 1;
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotKeeper);
  return RUN_ALL_TESTS();
}
