#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

#include "app/ui/kit/color_matrix.h"

namespace meridale {

/// The star field of a view, blended from each star's coverage, which is rasterised once per
/// size and pixel ratio. A sky whose star opacity moves on every frame of a scrub then costs a
/// fill and a hundred small blends instead of a hundred anti-aliased ellipses. The pixels are
/// the ones StarPainter paints onto a transparent image of the same size.
class StarField {
 public:
  /// The field of a view of `size` at device pixel ratio `scale` (a whole number), on an image
  /// of the view's width and `rows` logical rows.
  StarField(QSize size, int scale, int rows);

  QSize viewSize() const { return m_size; }
  int scale() const { return m_scale; }
  int rows() const { return m_rows; }

  /// The stars at `starOpacity`, white passed through `filter` when given, on a transparent
  /// image of the field's size.
  QImage paint(double starOpacity, const ColorMatrix* filter = nullptr) const;

 private:
  // One star's anti-aliasing coverage, 0 to 255, over its device pixels.
  struct Patch {
    QRect rect;
    std::vector<uchar> coverage;
  };

  QSize m_size;
  int m_scale;
  int m_rows;
  std::vector<Patch> m_patches;  // in the painter's order
};

}  // namespace meridale
