#pragma once

#include <QPointF>
#include <QSizeF>
#include <memory>

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

// How an effect view shows its child: the painted look, and where the child sits.
struct EffectLook {
  TransformEffect::Values paint;
  // Alignment box: the child at `alignment` (-1..1 per axis, centre 0), the box
  // taking the child's size times the factors.
  bool aligned = false;
  QPointF alignment;
  double widthFactor = 1.0;
  double heightFactor = 1.0;
};

// An immutable value that says how a child is transformed. Effects compare by
// value; effects of different kinds are never equal.
class Effect {
 public:
  virtual ~Effect() = default;
  // Distinguishes kinds: lerp and equality only meet effects of one kind.
  virtual int kind() const = 0;
  // Adds this effect to `look` for a child of `childSize`.
  virtual void apply(EffectLook& look, const QSizeF& childSize) const = 0;
  // The effect `t` of the way from this one to `other` (same kind); t is not clamped
  // unless the kind says so.
  virtual std::shared_ptr<const Effect> lerp(const Effect& other, double t) const = 0;
  // The identity form of this kind.
  virtual std::shared_ptr<const Effect> idle() const = 0;
  virtual bool equals(const Effect& other) const = 0;

  bool sameKind(const Effect& other) const { return kind() == other.kind(); }
};

using EffectPtr = std::shared_ptr<const Effect>;

// The point of `alignment` (-1..1 per axis) within a box of `size`.
inline QPointF alignmentPoint(const QPointF& alignment, const QSizeF& size) {
  return {(alignment.x() + 1.0) / 2.0 * size.width(), (alignment.y() + 1.0) / 2.0 * size.height()};
}

}  // namespace meridale
