#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace meridale {

/// The backdrop's glowing sun: a filled circle as wide as the sun box, blurred outwards with a
/// solid blur of sigma 30. The blur is computed once per size and the tint once per colour;
/// painting only draws the cached image.
class BlurredSun : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSigma = 30;
  /// How far the glow reaches beyond the circle, on each side.
  static constexpr int kMargin = 3 * static_cast<int>(kSigma);

  explicit BlurredSun(QWidget* parent = nullptr);

  /// Places the circle's box (in the parent's coordinates); the widget covers it and its glow.
  /// A moving sun is drawn from the blur it had when the move began, scaled; a resting one
  /// gets the exact blur of its size.
  void setSunRect(const QRectF& box, bool moving = false);
  /// The side of the blur drawn now.
  int blurredSide() const { return m_maskSide; }
  QRectF sunRect() const { return m_box; }
  /// Repaints only when the colour differs.
  void setColor(const QColor& color);
  QColor color() const { return m_color; }

  /// The blurred alpha mask of a circle of diameter `side` with the margin around it, at half
  /// size (drawn scaled up).
  static QImage blurredDisc(int side);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage& tinted();

  QRectF m_box;
  QColor m_color;
  int m_maskSide = -1;
  QImage m_mask;
  QImage m_tinted;
  QRgb m_tintedColor = 0;
  bool m_tintValid = false;
};

}  // namespace meridale
