#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <memory>

#include "meridale_export.h"

class QPainter;
class QTextLayout;

namespace meridale {

/// A line of text laid out once and drawn where QPainter::drawText(rect, flags, text) draws it,
/// in the painter's font and direction: drawText shapes its text again at each paint, and the
/// texts over a sky repaint unchanged at every step of a scrub. Keeps one line at the leading
/// edge or centred across, centred down; any other text or alignment is left to drawText.
class MERIDALE_EXPORT KeptText {
 public:
  KeptText();
  ~KeptText();
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;

  /// As `painter.drawText(box, alignment, text)`.
  void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text);
  /// Whether `text` in `font` is laid out already.
  bool shows(const QString& text, const QFont& font) const;

 private:
  const QTextLayout* laidOut(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                             bool centred);

  std::unique_ptr<QTextLayout> m_layout;
  QFont m_font;
  Qt::LayoutDirection m_direction = Qt::LeftToRight;
  bool m_centred = false;
};

}  // namespace meridale
