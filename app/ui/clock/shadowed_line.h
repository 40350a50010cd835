#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace meridale {

/// One shadow of a text: black at `alpha` (0 to 255), moved by `offset` and blurred by
/// `blurRadius`, in logical pixels.
struct TextShadowLayer {
  int alpha = 0;
  QPointF offset;
  double blurRadius = 0;
};

/// A line of text spans on one baseline, painted over a soft shadow. The spans form one
/// paragraph in the given direction, so a right-to-left line shows its parts in the order its
/// readers expect (an Arabic day period left of the time). The shadow is an image made once
/// per text, fonts, direction, layers and pixel ratio and kept in Qt's pixmap cache: clocks
/// repaint at every tick.
class ShadowedLine {
 public:
  struct Span {
    QString text;
    QFont font;
  };

  ShadowedLine();
  ShadowedLine(std::vector<Span> spans, std::vector<TextShadowLayer> layers,
               Qt::LayoutDirection direction = Qt::LeftToRight);
  ~ShadowedLine();
  ShadowedLine(ShadowedLine&&) noexcept;
  ShadowedLine& operator=(ShadowedLine&&) noexcept;

  /// The line's box: the spans' advances, as tall as the largest ascent plus the largest
  /// descent.
  QSizeF size() const { return m_size; }
  /// The distance from the box's top to the common baseline.
  double baseline() const { return m_baseline; }
  int spanCount() const { return int(m_spans.size()); }
  /// The text, font, left edge and advance of span `index` as shown (empty spans are dropped);
  /// the edge is measured from the box's left.
  const QString& spanText(int index) const;
  const QFont& spanFont(int index) const;
  double spanLeft(int index) const;
  double spanWidth(int index) const;

  /// Paints the shadows, then the text in `color`, with the box's top left at `topLeft`.
  void paint(QPainter& painter, QPointF topLeft, const QColor& color) const;

  /// The Gaussian sigma of a blur radius, as the toolkit converts it.
  static double sigmaOf(double blurRadius);

 private:
  struct LaidSpan {
    QString text;
    QFont font;
    double left = 0, width = 0;
  };

  QPixmap shadowOf(qreal pixelRatio) const;

  std::vector<LaidSpan> m_spans;
  std::unique_ptr<QTextLayout> m_layout;
  QString m_key;
  std::vector<TextShadowLayer> m_layers;
  QSizeF m_size;
  double m_baseline = 0;
  // The last shadow painted, so a repaint at the same pixel ratio skips even the cache lookup.
  mutable QPixmap m_shadow;
  mutable qreal m_shadowRatio = 0;
};

}  // namespace meridale
