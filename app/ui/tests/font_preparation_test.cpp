#include "app/ui/theme/font_preparation.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include "app/ui/theme/material_icon.h"

namespace meridale {
namespace {

TEST(FontPreparationTest, EndsWithoutTheApplicationAndReadiesTheIconFontOnceWaitedFor) {
  // Left before its application was made, the worker stops after fontconfig's part.
  { const FontPreparation unused; }

  // A wait before the application is announced does not wait forever: the wait announces it.
  FontPreparation fonts;
  fonts.wait();
  EXPECT_TRUE(QFontDatabase::hasFamily(MaterialIcon::kFontFamily));
  EXPECT_TRUE(MaterialIcon::exists("home"));
  // Waiting again returns at once.
  fonts.wait();
}

}  // namespace
}  // namespace meridale
