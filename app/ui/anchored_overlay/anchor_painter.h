#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace meridale {

// The body edge that carries the arrow.
enum class AnchorEdge { top, bottom, left, right };

// An outline's colour and width.
struct BorderSide {
  QColor color;
  double width = 1.0;
  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

// A blurred shadow behind the outline; offset and spread are not drawn.
struct AnchorShadow {
  QColor color;
  double blurRadius = 0;
  QPointF offset;
};
using AnchorShadows = std::shared_ptr<const std::vector<AnchorShadow>>;

// Paints a pop-over body: a rounded box with an arrow out of one edge, its shadow and
// an optional outline. Coordinates are the body box's; the arrow lies outside it.
class AnchorPainter {
 public:
  AnchorEdge anchorEdge = AnchorEdge::top;
  std::optional<BorderSide> border;
  QColor color = Qt::white;
  // Start of the arrow along the edge; absent centres it, negative counts from the end.
  std::optional<double> anchorOffset;
  AnchorShadows shadows;
  double borderRadius = 0;
  double anchorHeight = 7;
  double anchorWidth = 11;

  // One shadow: black at 10 %, blur 16, offset (0, 4).
  static AnchorShadows defaultShadows();

  void paint(QPainter& painter, const QSizeF& size) const;
  // False only when nothing drawn would differ (the shadow list compared by identity).
  bool shouldRepaint(const AnchorPainter& previous) const;

  QPainterPath getOuterPath(const QRectF& rect) const;
  QPainterPath getInnerPath(const QRectF& rect) const;
  QPainterPath getAnchorPath(const QSizeF& size, bool inner = false) const;
  QRectF getAnchorRect(const QSizeF& size) const;
};

}  // namespace meridale
