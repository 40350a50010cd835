#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <vector>

class QPainter;

namespace meridale {

/// A dot of one radius and colour with a blurred glow around its solid core.
class GlowingDot {
 public:
  /// The glow is a Gaussian blur of the core's disc, of the toolkit's `blurRadius`.
  GlowingDot(double radius, const QColor& color, double blurRadius);

  double radius() const { return m_radius; }
  QRgb color() const { return m_color.rgba(); }

  /// The glow, then the core, centred on `centre`; nothing when the glow lies wholly outside
  /// `within` (when not null), where the painter's clip would leave nothing of it.
  void paint(QPainter& painter, QPointF centre, const QRectF& within = {}) const;
  /// The same from one picture of glow and core, kept for each of the last few centres: for a
  /// dot that stays put from frame to frame, one blit in place of a blit and an anti-aliased
  /// disc. It is paint() but for the rounding of the two blends, within two levels; the painter
  /// is left as paint() leaves it. Paints as paint() does unless the painter maps to whole device
  /// pixels.
  void paintKept(QPainter& painter, QPointF centre);

 private:
  struct Picture {
    QPointF centre;
    qreal scale = 1;
    QPointF at;  // its top left, in the painter's coordinates
    QImage image;
  };
  static constexpr std::size_t kKeptPictures = 4;

  double m_radius;
  QColor m_color;
  QPixmap m_glow;
  QPointF m_origin;                 // the glow's top left from the centre
  std::vector<Picture> m_pictures;  // the oldest first
};

}  // namespace meridale
