#include "app/ui/theme/plain_font_file.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

TEST(PlainFontFileTest, PicksThePlainFileOnlyBesideWebCopies) {
  const struct {
    QStringList files;
    QString plain;
  } cases[] = {
      {{"/f/woff/Icons.woff2", "/f/truetype/Icons.ttf", "/f/woff/Icons.WOFF"},
       "/f/truetype/Icons.ttf"},
      {{"/f/opentype/Icons.otf", "/f/woff/Icons.woff"}, "/f/opentype/Icons.otf"},
      // Web copies only: Qt keeps one of them.
      {{"/f/woff/Icons.woff2", "/f/woff/Icons.woff"}, ""},
      // Plain files only: Qt's own choice opens a plain file already.
      {{"/f/truetype/Icons.ttf", "/f/opentype/Icons.otf"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plainFileBesideWebCopies(c.files), c.plain) << c.files.join(", ").toStdString();
}

}  // namespace
}  // namespace meridale
