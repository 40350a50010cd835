/*
 * Lays out a paragraph of text runs and framed chips as one flow of boxes and paints it. A single
 * layout routine serves both measuring and painting, so the height reported for a width matches
 * what is drawn at that width. It works from left to right throughout, and painting mirrors the
 * boxes for right-to-left languages.
 */
#include "app/pages/entity/details/coordinates/chip_flow_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

#include "app/ui/theme/app_theme.h"

namespace meridale {

namespace {

constexpr double kChipInsetX = 4;
constexpr double kChipInsetY = 2;
constexpr double kChipBorder = 1;
constexpr double kChipRadius = 16;
// What a chip adds around its text on each side.
constexpr double kChipPadX = kChipInsetX + kChipBorder;
constexpr double kChipPadY = kChipInsetY + kChipBorder;

}  // namespace

ChipFlowText::ChipFlowText(QList<ChipFlowPiece> pieces, QFont font, QColor textColor,
                           QColor chipColor, QWidget* parent)
    : QWidget(parent),
      m_pieces(std::move(pieces)),
      m_font(std::move(font)),
      m_textColor(textColor),
      m_chipColor(chipColor) {
  // Layouts ask for a height that depends on the width only if the size policy says so.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QString ChipFlowText::plainText() const {
  QString out;
  for (const ChipFlowPiece& piece : m_pieces) out += piece.text;
  return out;
}

QFont ChipFlowText::fontOf(const ChipFlowPiece& piece) const {
  QFont font = m_font;
  if (piece.bold) font.setWeight(QFont::Bold);
  return font;
}

QList<ChipFlowText::Box> ChipFlowText::layoutFor(int width, double* height) const {
  QList<Box> boxes;
  // At least 1, so a width of zero or less still gives a usable line.
  const double room = std::max(1, width);
  double x = 0;
  double y = 0;
  double lineHeight = QFontMetricsF(m_font).height();
  int lineStart = 0;
  // Centres the boxes of the finished line in its height and starts the next.
  const auto newLine = [&] {
    // Tops are set only now, when the tallest box of the line is known. Text 16 high beside a chip
    // 22 high moves down by 3.
    for (int i = lineStart; i < boxes.size(); ++i)
      boxes[i].rect.moveTop(y + (lineHeight - boxes[i].rect.height()) / 2);
    y += lineHeight;
    x = 0;
    lineHeight = QFontMetricsF(m_font).height();
    lineStart = int(boxes.size());
  };
  for (int p = 0; p < m_pieces.size(); ++p) {
    const ChipFlowPiece& piece = m_pieces[p];
    const QFontMetricsF metrics(fontOf(piece));
    if (piece.chip) {
      const double natural = metrics.horizontalAdvance(piece.text) + 2 * kChipPadX;
      // A box at the start of a line is never pushed on, however wide, which would only leave an
      // empty line behind.
      if (x > 0 && x + natural > room) newLine();
      QSizeF size(natural, metrics.height() + 2 * kChipPadY);
      if (natural > room) {
        // The height of 1e6 is in effect no limit: the text wraps within the inner width and
        // reports the height it needs.
        const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, room - 2 * kChipPadX, 1e6),
                                                    Qt::TextWordWrap, piece.text);
        size = QSizeF(room, wrapped.height() + 2 * kChipPadY);
      }
      boxes.append({QRectF(QPointF(x, 0), size), piece.text, p, true});
      x += size.width();
      lineHeight = std::max(lineHeight, size.height());
      continue;
    }
    const QStringList lines = piece.text.split('\n');
    for (int l = 0; l < lines.size(); ++l) {
      // Each break closes a line even if it holds no box, so two in a row leave a blank line of
      // the base font's height.
      if (l > 0) newLine();
      // Words keep their trailing blanks, so runs join as one text.
      static const QRegularExpression word(QStringLiteral("\\S*\\s*"));
      auto it = word.globalMatch(lines[l]);
      while (it.hasNext()) {
        const QString part = it.next().captured();
        // The pattern also matches nothing at the end of the text; that match gives no box.
        if (part.isEmpty()) continue;
        const double advance = metrics.horizontalAdvance(part);
        // Only the word without its blanks has to fit. With room 100 and x at 70, a word of 28
        // that advances 33 stays, and its blank hangs over the edge.
        const double inked = metrics.horizontalAdvance(part.trimmed());
        if (x > 0 && x + inked > room) newLine();
        boxes.append({QRectF(x, 0, advance, metrics.height()), part, p, false});
        x += advance;
        lineHeight = std::max(lineHeight, metrics.height());
      }
    }
  }
  // Closes the last line if it holds anything. No pieces give height 0, and a final line break
  // adds no empty line.
  if (x > 0 || lineStart < boxes.size()) newLine();
  if (height) *height = y;
  return boxes;
}

int ChipFlowText::heightForWidth(int width) const {
  double height = 0;
  layoutFor(width, &height);
  return int(std::ceil(height));
}

QSize ChipFlowText::sizeHint() const {
  const int width = 320;
  return {width, heightForWidth(width)};
}

void ChipFlowText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // Each box is a copy, so mirroring leaves its size alone: in a width of 300, a box from 0 to 50
  // moves to 250.
  for (Box box : layoutFor(width())) {
    // Lines run from the right edge in right-to-left languages.
    if (rightToLeft) box.rect.moveLeft(width() - box.rect.right());
    const ChipFlowPiece& piece = m_pieces[box.piece];
    painter.setFont(fontOf(piece));
    if (box.chip) {
      // The pen is centred on its path, so half a pixel inwards keeps the 1-pixel border inside
      // the box.
      const QRectF frame = box.rect.adjusted(0.5, 0.5, -0.5, -0.5);
      painter.setPen(QPen(withOpacity(m_chipColor, 0.5), kChipBorder));
      painter.setBrush(withOpacity(m_chipColor, 0.1));
      // Capped at half the height: a frame 21 high gets 10.5, which makes fully round ends.
      const double radius = std::min(kChipRadius, frame.height() / 2);
      painter.drawRoundedRect(frame, radius, radius);
      painter.setPen(piece.color.isValid() ? piece.color : m_chipColor);
      painter.drawText(box.rect.adjusted(kChipPadX, kChipPadY, -kChipPadX, -kChipPadY),
                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, box.text);
      continue;
    }
    painter.setPen(piece.color.isValid() ? piece.color : m_textColor);
    painter.drawText(box.rect, Qt::AlignLeft | Qt::AlignVCenter, box.text);
  }
}

}  // namespace meridale
