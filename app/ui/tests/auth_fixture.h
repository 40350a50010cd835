#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "app/l10n/app_locale.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/auth/embedded_auth.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

// A shown window in the dark theme and English over a temporary embedded auth, for the sign-in
// views.
class AuthViewTest : public ::testing::Test {
 protected:
  AuthViewTest() {
    root = tempRoot() + "/auth-views-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EmbeddedAuth::Options options;
    options.serverFolder = root + "/server";
    options.sessionPath = root + "/session.json";
    options.passwordIterations = 1000;
    auth = std::make_unique<EmbeddedAuth>(options);
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, *AppLocale::parse(u"en"));
    window.resize(400, 760);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
  }

  // Puts `widget` in the window and shows it.
  template <class W>
  W* show(W* widget) {
    window.layout()->addWidget(widget);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    return widget;
  }

 public:
  // Runs what the event loop has queued, the flows' answers included.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 protected:
  // Creates an account and signs out again.
  void createAccount(const std::string& email, const std::string& password) {
    runTask(auth->createUserWithEmailAndPassword(email, password));
    runTask(auth->signOut());
  }

  // Takes the messages out of the outbox: the codes of their action links.
  std::vector<std::string> takeOutbox() {
    std::vector<std::string> codes;
    const QDir outbox(auth->outboxPath());
    for (const QString& name : outbox.entryList(QDir::Files)) {
      QFile file(outbox.filePath(name));
      file.open(QIODevice::ReadOnly);
      const auto match = QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(file.readAll());
      codes.push_back(match.captured(1).toStdString());
      file.remove();
    }
    return codes;
  }

  QString root;
  std::unique_ptr<EmbeddedAuth> auth;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
};

}  // namespace meridale::test
