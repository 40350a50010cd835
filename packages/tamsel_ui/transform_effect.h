#pragma once

#include <QGraphicsEffect>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

namespace meridale {

// Corner radii in logical pixels, clockwise from the top left.
struct CornerRadii {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
  bool isZero() const {
    return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0;
  }
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// One effect for every look a widget animates through: painted at `opacity` × `fade`,
// scaled about `scaleOrigin`, turned about `rotationOrigin`, moved by `translation`
// (in this order, innermost first), optionally clipped with anti-aliasing to its
// own rectangle with `clipRadii`, or to `clipPath` when that is not empty. Points are
// in the widget's own coordinates.
class TransformEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  struct Values {
    double opacity = 1.0;
    // A second opacity for whoever shows and hides the widget from outside, so that the
    // widget's own look (a button dimmed while loading) stays apart from it.
    double fade = 1.0;
    double scale = 1.0;
    QPointF scaleOrigin;
    double rotationRadians = 0.0;
    QPointF rotationOrigin;
    QPointF translation;
    bool clip = false;
    CornerRadii clipRadii;
    QPainterPath clipPath;
    friend bool operator==(const Values&, const Values&) = default;
  };

  explicit TransformEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

  // The effect `widget` paints through, made on first use. A widget has one effect slot,
  // so every look is written here, each writer changing only its own values and keeping no
  // pointer: a replaced effect would leave it writing to a deleted one. Null when the
  // widget carries an effect of another kind; that one stays with its owner.
  static TransformEffect* of(QWidget* widget);
  // Takes this kind of effect off `widget` once it changes nothing (drawn straight through
  // again); another kind, or one still in use, stays.
  static void release(QWidget* widget);

  const Values& values() const { return m_values; }
  // Changes the look and repaints when it differs.
  void setValues(const Values& values);
  // The painter transform for the current values.
  QTransform transform() const;
  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  static bool isIdentity(const Values& values);

  Values m_values;
};

}  // namespace meridale
