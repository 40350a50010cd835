// The headers nearly every test file includes, parsed once per build instead of once per file.
#pragma once

#include "cmake/pch/widgets_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
