#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

namespace meridale::test {

/// Whether this run is the continuous integration's (CI=true), which installs every tool a test
/// needs: there a missing one is a fault of the set-up, not a reason to skip.
inline bool inContinuousIntegration() {
  return qEnvironmentVariable("CI").compare("true", Qt::CaseInsensitive) == 0;
}

}  // namespace meridale::test

/// Skips the test because a tool it needs is missing; fails it instead in the continuous
/// integration.
#define MERIDALE_SKIP_WITHOUT_TOOL(reason)                                     \
  do {                                                                         \
    if (::meridale::test::inContinuousIntegration())                           \
      GTEST_FAIL() << (reason) << " (the continuous integration installs it)"; \
    GTEST_SKIP() << (reason);                                                  \
  } while (false)
