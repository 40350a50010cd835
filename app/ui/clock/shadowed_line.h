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
  friend bool operator==(const TextShadowLayer&, const TextShadowLayer&) = default;
};

/// A line of text spans laid out left to right on one baseline, in every locale, and painted
/// over a soft shadow. Each span's shadow is an image made once per text, font, layers and
/// pixel ratio and kept among the recently painted shadows: clocks repaint at every tick, and
/// a scrub shows the same times again.
class ShadowedLine {
 public:
  struct Span {
    QString text;
    QFont font;
  };

  ShadowedLine();
  ShadowedLine(std::vector<Span> spans, std::vector<TextShadowLayer> layers);
  ~ShadowedLine();
  ShadowedLine(ShadowedLine&&) noexcept;
  ShadowedLine& operator=(ShadowedLine&&) noexcept;

  /// Whether this line lays out `spans` with `layers`: a clock rebuilt with the same text keeps
  /// its line rather than shape it again.
  bool shows(const std::vector<Span>& spans, const std::vector<TextShadowLayer>& layers) const;

  /// The line's box: the spans' advances side by side, as tall as the largest ascent plus the
  /// largest descent.
  QSizeF size() const { return m_size; }
  /// The distance from the box's top to the common baseline.
  double baseline() const { return m_baseline; }
  int spanCount() const { return int(m_spans.size()); }
  /// The text, font, left edge and advance of span `index` (empty spans are dropped); the
  /// edge is measured from the box's left.
  const QString& spanText(int index) const;
  const QFont& spanFont(int index) const;
  double spanLeft(int index) const;
  double spanWidth(int index) const;

  /// Paints the shadows, then the text in `color`, with the box's top left at `topLeft`.
  void paint(QPainter& painter, QPointF topLeft, const QColor& color) const;

  /// The Gaussian sigma of a blur radius, as the toolkit converts it.
  static double sigmaOf(double blurRadius);

 private:
  struct LaidSpan;

  QPixmap shadowOf(const LaidSpan& span, qreal pixelRatio) const;

  std::vector<std::unique_ptr<LaidSpan>> m_spans;
  std::vector<TextShadowLayer> m_layers;
  QSizeF m_size;
  double m_baseline = 0;
};

}  // namespace meridale
