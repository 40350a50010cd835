#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QWidget>

#include "app/ui/entity_card/header_labels.h"

namespace meridale::entity_card {
namespace {

// A name ends short of a sun only where the sun crosses its letters, not the line's spare
// height below them.
TEST(ElidedLabelTest, EndsShortOfASunOnlyWhereItCrossesTheInk) {
  QFont font;
  font.setPixelSize(14);
  const QFontMetricsF metrics(font);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    QWidget frame;
    frame.setLayoutDirection(direction);
    frame.resize(300, 60);
    auto* label = new ElidedLabel(&frame);
    label->setStyle(font, Qt::white);
    label->setText("Auckland");
    label->setGeometry(0, 10, 300, label->sizeHint().height());
    const double baseline = 10 + (label->height() - metrics.height()) / 2 + metrics.ascent();
    ASSERT_LT(baseline + 2, label->geometry().bottom()) << "the line has room below the letters";
    const double radius = 6;
    const double nameWidth = metrics.horizontalAdvance("Auckland");
    const double x = direction == Qt::LeftToRight ? nameWidth / 2 : 300 - nameWidth / 2;
    struct Case {
      const char* name;
      double centreY;
      bool cut;
    };
    for (const Case& c : {Case{"under the letters, in the line", baseline + 2 + radius, false},
                          Case{"over the letters", baseline - 4, true},
                          Case{"above the line", 10 - radius - 1, false}}) {
      SCOPED_TRACE(c.name);
      label->setKeepClearOf(&frame, {QRectF(x - radius, c.centreY - radius, 2 * radius, 2 * radius)});
      EXPECT_EQ(label->shownText() != "Auckland", c.cut) << label->shownText().toStdString();
    }
  }
}

}  // namespace
}  // namespace meridale::entity_card
