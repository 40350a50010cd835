// Google sign-in on the real program: the app opens the provider's page in "the browser" (a
// script the desktop's xdg-open runs, which hands the address to this test), the test follows
// it as a browser would, and the account then signs in on a second device too.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/fake_openid_provider.h"

namespace meridale::e2e {
namespace {

// A browser for xdg-open: it writes each address it is given to `pages`.
QString writeBrowserScript(const QString& folder, const QString& pages) {
  const QString path = folder + "/browser";
  QFile script(path);
  script.open(QIODevice::WriteOnly);
  script.write("#!/bin/sh\necho \"$1\" >> '" + pages.toUtf8() + "'\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

class GoogleJourney : public ::testing::Test {
 protected:
  AppProcess::Options options() {
    return {.cloudFolder = cloudFolder.path(),
            .environment = {{"MERIDALE_GOOGLE_CLIENT_ID", test::FakeOpenIdProvider::kClientId},
                            {"MERIDALE_GOOGLE_DISCOVERY_URL", provider.discoveryUrl().toString()},
                            {"BROWSER", browserScript}}};
  }

  // Taps the Google button on the sign-in page and plays the browser's part.
  bool signInWithGoogle(AppProcess& app) {
    if (!app.reaches("/welcome")) return false;
    if (!app.tapTo({{"class", "meridale::LinkButton"}}, "/sign-in")) return false;
    QFile::remove(pages);
    QByteArray opened;
    // A tap while the page still slides in lands nowhere; once one takes, the spinning
    // button ignores the others.
    if (!app.tapUntil({{"name", "google.com"}}, [&] {
          QFile file(pages);
          if (file.open(QIODevice::ReadOnly)) opened = file.readAll().trimmed();
          return !opened.isEmpty();
        })) {
      ADD_FAILURE() << "the app opened no page in the browser";
      return false;
    }
    browser.opener()(QUrl(QString::fromUtf8(opened)));
    if (!eventually([&] { return !browser.lastPage().isEmpty(); })) {
      ADD_FAILURE() << "the app's listener never answered the browser";
      return false;
    }
    return true;
  }

  QTemporaryDir scratch;
  QTemporaryDir cloudFolder;
  QString pages = scratch.path() + "/opened-pages";
  QString browserScript = writeBrowserScript(scratch.path(), pages);
  test::FakeOpenIdProvider provider;
  test::FakeBrowser browser;
};

TEST_F(GoogleJourney, SignsUpWithGoogleAndSignsInOnASecondDevice) {
  Device firstDevice;
  AppProcess first(firstDevice, options(), "first");
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(signInWithGoogle(first));
  EXPECT_TRUE(browser.lastPage().contains("You can close this tab")) << browser.lastPage().data();
  // The provider verified the address: no verification page, straight to the setup.
  ASSERT_TRUE(first.reaches("/setup", 30000)) << first.describeScreen();
  first.snapshot("google-setup");
  ASSERT_TRUE(finishSetup(first));
  first.quit();

  Device secondDevice;
  AppProcess second(secondDevice, options(), "second");
  ASSERT_TRUE(second.start());
  ASSERT_TRUE(signInWithGoogle(second));
  // The account is set up already: only the tray question stands before the home page.
  ASSERT_TRUE(second.reaches("/accessibility", 30000)) << second.describeScreen();
  EXPECT_EQ(provider.tokenExchanges(), 2);
  second.quit();
}

}  // namespace
}  // namespace meridale::e2e
