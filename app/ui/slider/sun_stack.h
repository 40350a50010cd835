#pragma once

#include <QRect>
#include <QWidget>
#include <cstddef>
#include <vector>

namespace meridale {

/// One widget drawing all of a slider's suns, for groups of thousands, where a widget a sun
/// costs more to make, show and place than its drawing. The renderer lays it over itself and
/// gives it each sun's box; it paints them in that order, as widgets a sun would stack.
class SunStack : public QWidget {
 public:
  using QWidget::QWidget;

  /// How many suns it draws; the renderer gives it boxes only when that is the points' count.
  virtual std::size_t sunCount() const = 0;
  /// The suns' boxes in the renderer's pixels, in the order of the points (ascending x).
  void placeSuns(std::vector<QRect> boxes) {
    if (boxes == m_boxes) return;
    m_boxes = std::move(boxes);
    update();
  }
  const std::vector<QRect>& sunBoxes() const { return m_boxes; }

 private:
  std::vector<QRect> m_boxes;
};

}  // namespace meridale
