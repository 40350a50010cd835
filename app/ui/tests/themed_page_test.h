#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/l10n/app_locale.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale::test {

// A shown window in the light theme and English on a hand-driven clock, with a page that
// sheets open over.
class ThemedPageTest : public ::testing::Test {
 protected:
  explicit ThemedPageTest(QSize size) {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, *AppLocale::parse(u"en"));
    window.resize(size);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, theme.theme().colors.surface);
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new QWidget;
    layout->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Runs `ms` of animation and what it queued, deleted widgets included.
  void advanceAndSettle(qint64 ms) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget window;
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  QWidget* page;
};

}  // namespace meridale::test
