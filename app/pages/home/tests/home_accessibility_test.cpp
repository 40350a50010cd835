#include <gtest/gtest.h>

#include "app/pages/home/tests/home_page_fixture.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

using namespace home_test;

TEST_F(HomePageTest, ProbeAccessibility) {
  test::AccessibilityOn on;
  open();
  const auto objects = test::interactiveObjects(&window);
  const auto missing = test::unnamed(objects);
  std::printf("interactive %zu unnamed %zu\n", objects.size(), missing.size());
  for (const auto& c : objects)
    std::printf("  %s name=\"%s\" value=\"%s\"\n", c.describe().toLocal8Bit().constData(),
                c.name.toLocal8Bit().constData(), c.value.toLocal8Bit().constData());
  const QList<QWidget*> cycle = test::tabCycle(&window);
  std::printf("tab cycle %lld\n", (long long)cycle.size());
  for (QWidget* w : cycle)
    std::printf("  %s '%s' %s\n", w->metaObject()->className(), w->objectName().toLocal8Bit().constData(),
                w->toolTip().toLocal8Bit().constData());
}

}  // namespace
}  // namespace meridale
