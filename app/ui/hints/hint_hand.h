#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace meridale {

/// The hand picture of the gesture hints. It is a raised, transparent sibling of its hint (a
/// child of the hint only while the hint has no parent) that ignores input, so the hand can
/// reach outside the hint's area without being clipped to it and never takes a click.
class HintHand : public QWidget {
 public:
  /// Follows `hint`'s position, stacking, visibility and parent; the hint owns the hand.
  explicit HintHand(QWidget* hint);
  ~HintHand() override;

  /// Shows the hand with its box at `rect` (in the hint's coordinates), at `opacity` and scaled
  /// by `scale` about the box's top-left corner.
  void place(const QRectF& rect, double opacity, double scale = 1.0);
  /// Takes the hand away.
  void clear();

  /// Whether the hand is placed; it is on screen when its hint is too.
  bool isPlaced() const { return m_placed; }
  QRectF rectInHint() const { return m_rect; }
  double handOpacity() const { return m_opacity; }
  double handScale() const { return m_scale; }

  /// The picture's height at a width, in logical pixels.
  static double heightFor(double width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  QPointer<QWidget> m_hint;
  QRectF m_rect;
  double m_opacity = 1.0;
  double m_scale = 1.0;
  bool m_placed = false;
};

}  // namespace meridale
