#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/scaffold/location_navigator.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

// The router as the page frame sees it: a stack that can or cannot pop and a current
// location, recording what the views ask of it.
class FakeRouter : public LocationNavigator {
 public:
  bool canPop() const override { return poppable; }
  void pop() override { steps.push_back("pop"); }
  void go(const QString& location) override { steps.push_back("go " + location); }
  void setSystemTitle(const std::optional<QString>& title) override {
    steps.push_back("title " + title.value_or("none"));
  }
  QString currentLocation() const override { return location; }
  void moveTo(const QString& to) {
    location = to;
    emit locationChanged();
  }

  bool poppable = false;
  QString location = "/home";
  QStringList steps;
};

// A window with the theme, an animation clock, a language, the router fake and an open
// "settings" box, for the page frame and the screens shown in it.
struct PageFixture : ::testing::Test {
  PageFixture()
      : store(dir.path()), box(*runTask(store.openBox(SettingsBox::kBoxName))), settings(box) {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &router);
    scope = new LocalizationScope(&window, AppLocale(u"en"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(400, 600);
  }

  // Puts `page` in the window and shows it.
  template <class W>
  W* show(W* page) {
    window.layout()->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    return page;
  }

  void set(const BoxSetting<bool>& setting, bool value) {
    runTask(settings.set(setting, value));
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir{tempRoot() + "/page-XXXXXX"};
  BoxStore store;
  Box& box;
  SettingsBox settings;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  FakeRouter router;
  QWidget window;
  LocalizationScope* scope;
};

}  // namespace meridale::test
