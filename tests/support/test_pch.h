// The headers nearly every test file includes, parsed once per build instead of once per file.
// Kept to these: a larger header costs small test files more to load than it saves, and
// <QTest> reads QT_TESTCASE_BUILDDIR, which differs for every test target.
#pragma once

#include "cmake/pch/module_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
