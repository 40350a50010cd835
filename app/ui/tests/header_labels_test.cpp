/*
 * Compares the header widgets pixel by pixel with references painted by QPainter::drawText, and
 * the label's shortened text with QFontMetrics. The widgets keep a prepared form of their text, so
 * they are painted twice at a scale: the first pass may build that form and the second can reuse
 * it, and both must equal the reference. The last test sets areas to keep clear and checks when
 * the name is cut.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "app/ui/entity_card/header_labels.h"
#include "app/ui/theme/app_theme.h"

namespace meridale::entity_card {
namespace {

// The label as drawText painted it: the shown text at the leading edge, centred in the line.
QImage drawnAsText(const ElidedLabel& label, const QColor& ink, qreal scale) {
  QImage image((QSizeF(label.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  // The widget's image starts from the same colour, since smoothed glyph edges blend with what
  // lies beneath.
  image.fill(QColor(0x1B2A4A));
  QPainter p(&image);
  p.scale(scale, scale);
  p.setFont(label.textFont());
  p.setPen(ink);
  // Right to left, AlignLeading means the right edge.
  p.setLayoutDirection(label.layoutDirection());
  p.drawText(label.rect(), Qt::AlignLeading | Qt::AlignVCenter, label.shownText());
  return image;
}

TEST(ElidedLabelTest, KeptLineLooksAsDrawnText) {
  // Latin, Arabic, a cut text, spaces at the ends, in both directions, lines of odd and even
  // height, painted twice (the second from the kept line) and scaled.
  const struct {
    const char* text;
    int pixelSize, width, height;
  } cases[] = {{"Person 12", 14, 300, 17},
               {"القاهرة الجديدة", 17, 300, 20},
               {"Reykjavík höfuðborgarsvæðið", 14, 90, 16},
               {" Lima ", 13, 200, 15},
               {"Paris ", 13, 200, 15},
               {"Tōkyō", 9, 200, 8}};
  for (const auto& c : cases)
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      ElidedLabel label;
      label.setLayoutDirection(direction);
      QFont font;
      font.setPixelSize(c.pixelSize);
      const QColor ink(0xF4E9C8);
      label.setStyle(font, ink);
      label.setText(QString::fromUtf8(c.text));
      label.resize(c.width, c.height);
      // Returning to 1 after 2 shows that a line kept for one scale is not reused at another.
      for (const qreal scale : {1.0, 2.0, 1.0})
        for (int paint = 0; paint < 2; ++paint) {
          QImage shown((QSizeF(label.size()) * scale).toSize(),
                       QImage::Format_ARGB32_Premultiplied);
          // At ratio 2 a label of 300 by 17 fills the 600 by 34 pixels of the image, as the
          // reference's scaled painter does.
          shown.setDevicePixelRatio(scale);
          shown.fill(QColor(0x1B2A4A));
          // Without DrawWindowBackground the filled colour stays behind the text.
          label.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
          shown.setDevicePixelRatio(1);
          EXPECT_EQ(shown, drawnAsText(label, ink, scale))
              << c.text << (direction == Qt::RightToLeft ? " right to left" : "") << " scale "
              << scale << " paint " << paint;
        }
    }
}

TEST(DifferenceBadgeTest, KeptTextLooksAsDrawnText) {
  // Signs, Arabic digits and a space at the end, which drawText centres itself. Right to left
  // is the label's case above: the same kept text.
  QFont font;
  font.setPixelSize(11);
  for (const char* text : {"+3h", "−2h 30m", "+٣ س", "+1d "}) {
    DifferenceBadge badge;
    badge.setContent(QString::fromUtf8(text), QColor(0x66BB6A), font);
    // One pixel more than the hint leaves spare width that centring has to split.
    badge.resize(badge.sizeHint() + QSize(1, 0));
    for (const qreal scale : {1.0, 2.0})
      for (int paint = 0; paint < 2; ++paint) {
        QImage shown((QSizeF(badge.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(scale);
        shown.fill(QColor(0x1B2A4A));
        badge.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        shown.setDevicePixelRatio(1);
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(QColor(0x1B2A4A));
        QPainter p(&drawn);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The reference badge is a rounded box in the badge colour at opacity 0.25 with white text
        // at 0.7 over it. Both are translucent, so the order affects the pixels.
        p.setBrush(withOpacity(badge.color(), 0.25));
        p.drawRoundedRect(QRectF(badge.rect()), 4, 4);
        p.setFont(font);
        p.setPen(withOpacity(Qt::white, 0.7));
        p.drawText(badge.rect(), Qt::AlignCenter, badge.text());
        p.end();
        EXPECT_EQ(shown, drawn) << text << " scale " << scale << " paint " << paint;
      }
  }
}

TEST(ElidedLabelTest, CutsAsTheFontMetricsCutAroundTheWholeWidth) {
  // Rooms a pixel either side of the text's advance, Latin and Arabic, and far narrower.
  QFont font;
  font.setPixelSize(15);
  for (const char* text : {"Wellington", "القاهرة الجديدة", "W"}) {
    ElidedLabel label;
    label.setStyle(font, Qt::white);
    label.setText(QString::fromUtf8(text));
    // Rounded up, this is the smallest whole width the advance fits in, so whole - 1 is the first
    // width below the advance.
    const int whole = int(std::ceil(QFontMetricsF(font).horizontalAdvance(label.text())));
    for (const int width : {whole + 1, whole, whole - 1, whole - 2, whole / 2, 1}) {
      label.resize(width, 20);
      EXPECT_EQ(label.shownText(),
                QFontMetrics(font).elidedText(label.text(), Qt::ElideRight, width))
          << text << " in " << width;
    }
  }
}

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
    // The baseline in the frame's coordinates: label top, half the spare height, then the ascent.
    // A label 20 high with metrics of 16 and an ascent of 13 gives 10 + 2 + 13 = 25.
    const double baseline = 10 + (label->height() - metrics.height()) / 2 + metrics.ascent();
    ASSERT_LT(baseline + 2, label->geometry().bottom()) << "the line has room below the letters";
    const double radius = 6;
    const double nameWidth = metrics.horizontalAdvance("Auckland");
    // The middle of the name, which sits at the right end of the label when right to left.
    const double x = direction == Qt::LeftToRight ? nameWidth / 2 : 300 - nameWidth / 2;
    struct Case {
      const char* name;
      double centreY;
      bool cut;
    };
    // Auckland has no letter below the baseline, so a sun whose top lies 2 pixels under it touches
    // no ink. The second sun reaches from 10 above the baseline to 2 below. The third spans -3 to
    // 9 and ends a pixel above the label's top at 10.
    for (const Case& c : {Case{"under the letters, in the line", baseline + 2 + radius, false},
                          Case{"over the letters", baseline - 4, true},
                          Case{"above the line", 10 - radius - 1, false}}) {
      SCOPED_TRACE(c.name);
      // A new list replaces the last, so the third case is whole again after the second was cut.
      label->setKeepClearOf(&frame,
                            {QRectF(x - radius, c.centreY - radius, 2 * radius, 2 * radius)});
      EXPECT_EQ(label->shownText() != "Auckland", c.cut) << label->shownText().toStdString();
    }
  }
}

}  // namespace
}  // namespace meridale::entity_card
