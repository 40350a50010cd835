#include "app/ui/theme/font_preparation.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include "app/ui/theme/material_icon.h"

namespace meridale {
namespace {

TEST(FontPreparationTest, ReadiesTheIconFontOnItsWorker) {
  FontPreparation fonts;
  fonts.wait();
  EXPECT_TRUE(QFontDatabase::hasFamily(MaterialIcon::kFontFamily));
  EXPECT_TRUE(MaterialIcon::exists("home"));
  // Waiting again returns at once, and so does a preparation left without a wait.
  fonts.wait();
  { const FontPreparation unused; }
}

}  // namespace
}  // namespace meridale
