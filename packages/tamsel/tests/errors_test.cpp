/*
 * Checks that a bad-state error can be caught as std::logic_error with its message intact.
 */
#include <gtest/gtest.h>

#include "packages/tamsel/errors.h"

TEST(Errors, CarryTheirMessageAndAreLogicErrors) {
  try {
    throw meridale::BadStateError("Storage is not initialised");
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Storage is not initialised");
  }
}
