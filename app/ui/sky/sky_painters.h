#pragma once

#include <QLinearGradient>
#include <QPainter>
#include <QSizeF>
#include <array>

#include "app/ui/kit/color_matrix.h"
#include "app/ui/sky/sky_frame.h"

namespace meridale {

/// The gradient as a vertical linear gradient over `rect` (top centre to bottom centre) with its
/// nine colours at the common stops, each passed through `filter` when one is given.
QLinearGradient toLinearGradient(const SkyGradient& gradient, const QRectF& rect,
                                 const ColorMatrix* filter = nullptr);

/// Paints a frame's gradient over a view, optionally over a taller band centred on it.
class SkyPainter {
 public:
  explicit SkyPainter(SkyFrame frame, bool useMinGradientHeight = false,
                      double minGradientHeight = 200)
      : m_frame(std::move(frame)),
        m_useMinGradientHeight(useMinGradientHeight),
        m_minGradientHeight(minGradientHeight) {}

  /// The band the gradient spans in a view of `size`: the view itself, or at least
  /// `minGradientHeight` tall and centred on it.
  QRectF gradientRect(const QSizeF& size) const;
  void paint(QPainter& painter, const QSizeF& size, const ColorMatrix* filter = nullptr) const;
  bool shouldRepaint(const SkyPainter& old) const;

 private:
  SkyFrame m_frame;
  bool m_useMinGradientHeight;
  double m_minGradientHeight;
};

/// One star of the field, in logical pixels; alpha from 0 to 1.
struct Star {
  QPointF centre;
  double radius = 0.0;
  double alpha = 0.0;
};

/// Paints the fixed field of 100 white stars in the upper half of a view.
class StarPainter {
 public:
  static constexpr int kStarCount = 100;
  using Field = std::array<Star, kStarCount>;

  explicit StarPainter(SkyFrame frame) : m_frame(std::move(frame)) {}

  /// The field for a view of `size`: the same draws for every paint and every view, so the
  /// positions scale with the view while the radii stay.
  static Field stars(const QSizeF& size, double starOpacity);
  /// The alpha of the field's brightest star at `starOpacity`, without making the field.
  static double brightestAlpha(double starOpacity);
  void paint(QPainter& painter, const QSizeF& size, const ColorMatrix* filter = nullptr) const;
  bool shouldRepaint(const StarPainter& old) const;

 private:
  SkyFrame m_frame;
};

}  // namespace meridale
