// A place's details page as a screen reader and a keyboard find it.
#include <gtest/gtest.h>

#include "app/pages/entity/details/tests/details_page_fixture.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

using namespace details_page_test;

TEST_F(DetailsPageTest, EveryControlIsNamedAndReachedWithTab) {
  test::AccessibilityOn on;
  open("/entity/a");
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
}

}  // namespace
}  // namespace meridale
