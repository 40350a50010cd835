#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale::test {

// A window with a manual clock, the dark theme, English texts and a white page to open
// sheets and dialogs over; counts haptic clicks.
struct KitSheetFixture : ::testing::Test {
  KitSheetFixture() {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    previousHaptics = setHapticBackend([this](const char*) { ++haptics; });
    window.resize(400, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    layout->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~KitSheetFixture() override { setHapticBackend(previousHaptics); }

  QList<QWidget*> entries() const { return OverlayHost::of(page)->entries(); }
  ModalEntry* topEntry() const {
    return entries().isEmpty() ? nullptr : qobject_cast<ModalEntry*>(entries().back());
  }
  // Lets queued calls and frames run without moving the clock.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
  QWidget* page = nullptr;
  HapticBackend previousHaptics;
  int haptics = 0;
};

}  // namespace meridale::test
