#include "tests/e2e/headless_browser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace meridale::e2e {
namespace {

// The processes whose command line names `text`.
QStringList processesNaming(const QString& text) {
  QStringList found;
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile cmdline("/proc/" + pid + "/cmdline");
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
      found << pid;
  }
  return found;
}

// The browser runs through a wrapper script: ending it must end the browser too.
TEST(HeadlessBrowserTest, LeavesNoProcessOfItsProfileBehind) {
  QString profile;
  {
    HeadlessBrowser browser;
    ASSERT_TRUE(browser.ready());
    profile = browser.profilePath();
    ASSERT_FALSE(processesNaming(profile).isEmpty());
  }
  EXPECT_EQ(processesNaming(profile), QStringList());
}

}  // namespace
}  // namespace meridale::e2e
