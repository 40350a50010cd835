#include "app/ui/kit/kept_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace meridale {

KeptText::KeptText() = default;
KeptText::~KeptText() = default;

bool KeptText::shows(const QString& text, const QFont& font) const {
  return m_layout && m_layout->text() == text && m_font == font;
}

const QTextLayout* KeptText::laidOut(const QString& text, const QFont& font,
                                     Qt::LayoutDirection direction, bool centred) {
  if (shows(text, font) && m_direction == direction && m_centred == centred) return m_layout.get();
  m_layout.reset();
  if (text.isEmpty()) return nullptr;
  const bool oneLine = std::none_of(text.begin(), text.end(), [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
  // Spaces at the start move the text; at the end they move a centred or right-to-left line.
  const bool placedBySpaces = text.front().isSpace() ||
                              ((centred || direction == Qt::RightToLeft) && text.back().isSpace());
  if (!oneLine || placedBySpaces) return nullptr;
  // As drawText does: one line from the top of its leading, aligned by where it is drawn
  // rather than by the layout.
  m_layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  option.setWrapMode(QTextOption::NoWrap);
  m_layout->setTextOption(option);
  m_layout->setCacheEnabled(true);
  m_layout->beginLayout();
  QTextLine line = m_layout->createLine();
  line.setLineWidth(0x01000000);
  line.setPosition(QPointF(0, std::ceil(QFontMetricsF(font).leading())));
  m_layout->endLayout();
  m_font = font;
  m_direction = direction;
  m_centred = centred;
  return m_layout.get();
}

void KeptText::draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment,
                    const QString& text) {
  const bool centred = alignment == Qt::AlignCenter;
  const bool leading = alignment == (Qt::AlignLeading | Qt::AlignVCenter);
  const Qt::LayoutDirection direction = painter.layoutDirection();
  const QTextLayout* laid =
      centred || leading ? laidOut(text, painter.font(), direction, centred) : nullptr;
  if (!laid) {
    painter.drawText(box, alignment, text);
    return;
  }
  const QTextLine line = laid->lineAt(0);
  // The line's own height, not QTextLine::height(), which rounds it up.
  const double height = line.y() + line.ascent() + line.descent();
  const double top = (box.height() - height) / 2;
  const double width = line.naturalTextWidth(), advance = line.horizontalAdvance();
  double boundsLeft = 0, left = 0;
  if (centred) {
    boundsLeft = (box.width() - width) / 2;
    left = (box.width() - advance) / 2;
  } else if (direction == Qt::RightToLeft) {
    boundsLeft = box.width() - width;
    left = box.width() - advance;
  }
  const QPointF at(box.x() + left, box.y() + top);
  // Clipped to the box where the text passes it, as drawText clips.
  if (box.contains(QRectF(box.x() + boundsLeft, box.y() + top, width, height))) {
    line.draw(&painter, at);
    return;
  }
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  line.draw(&painter, at);
  painter.restore();
}

}  // namespace meridale
