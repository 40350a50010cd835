#pragma once

#include <QImage>
#include <QRect>
#include <utility>
#include <vector>

namespace meridale {

/// The day line's glow around one sun: the pixels of the stroked day line under a ramp across a
/// band, from transparent at the band's edges up to `peak` at its middle. The pixels are the ones
/// QPainter writes when it fills the band with that linear gradient in DestinationIn mode over a
/// copy of the line. The images are kept between calls, so a drag allocates none, and only the
/// rows each column of the line inks are multiplied.
class DayLineGlow {
 public:
  /// The glow of `line`'s pixels in `source` (in its own pixels) under the ramp over the device
  /// columns from `left` to `left + width`. Only the image's top left `source.size()` holds it,
  /// at `line`'s pixel ratio; it stays valid until the next call.
  const QImage& make(const QImage& line, const QRect& source, double left, double width,
                     double peak);

 private:
  void readColumns(const QImage& line);

  QImage m_ramp;  // one row of the gradient
  QImage m_glow;
  // For each column of the line last read, its first inked row and the row after its last.
  std::vector<std::pair<int, int>> m_columns;
  qint64 m_lineKey = 0;
};

}  // namespace meridale
