#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <optional>

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

// How a box is painted: a fill or a linear gradient, an optional border, shadows,
// in one of the screens' shapes. A value; lerp() animates between two.
struct Decoration {
  enum class Shape { rectangle, roundedSuperellipse, circle };
  enum class BorderPosition { inside, center, outside };

  struct Gradient {
    // Ends as fractions of the box (0,0 top left, 1,1 bottom right).
    QPointF begin{0.5, 0.0};
    QPointF end{0.5, 1.0};
    QList<QColor> colors;
    QList<double> stops;  // empty: evenly spaced
    friend bool operator==(const Gradient&, const Gradient&) = default;
  };
  struct Border {
    QColor color;
    double width = 1.0;
    BorderPosition position = BorderPosition::inside;
    friend bool operator==(const Border&, const Border&) = default;
  };
  struct Shadow {
    QColor color{0, 0, 0, 64};
    QPointF offset;
    double blurRadius = 0.0;
    double spreadRadius = 0.0;
    friend bool operator==(const Shadow&, const Shadow&) = default;
  };

  QColor color = Qt::transparent;
  std::optional<Gradient> gradient;
  std::optional<Border> border;
  QList<Shadow> shadows;
  Shape shape = Shape::rectangle;
  CornerRadii radii;

  friend bool operator==(const Decoration&, const Decoration&) = default;

  // The outline of this decoration's shape over `rect`.
  QPainterPath outline(const QRectF& rect) const;
  // Paints shadows, fill and border for a box at `rect`. Shadows and an outside
  // border reach beyond `rect`.
  void paint(QPainter& painter, const QRectF& rect) const;
  // The decoration t of the way from `a` to `b`: colours, radii, border and shadows
  // blend (a missing border or shadow fades from transparent); shape and gradient
  // ends come from `b` once t passes one half.
  static Decoration lerp(const Decoration& a, const Decoration& b, double t);
};

}  // namespace meridale
