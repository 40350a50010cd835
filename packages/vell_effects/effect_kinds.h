#pragma once

#include <QPointF>

#include "packages/tamsel_ui/transform_effect.h"
#include "packages/vell_effects/effect.h"

namespace meridale {

// The effect kinds: small immutable values, so they share this header.

// Moves the child by `offset` pixels, or by `offset` times its size when
// `fractional`. Hit testing stays at the unmoved position.
class TranslateEffect : public Effect {
 public:
  TranslateEffect(QPointF offset, bool fractional) : offset(offset), fractional(fractional) {}
  const QPointF offset;
  const bool fractional;
  int kind() const override { return 1; }
  void apply(EffectLook& look, const QSizeF& childSize) const override;
  EffectPtr lerp(const Effect& other, double t) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

// Scales the child uniformly about `alignment` shifted by `origin` pixels.
class ScaleEffect : public Effect {
 public:
  explicit ScaleEffect(double scale, QPointF alignment = {}, QPointF origin = {})
      : scale(scale), alignment(alignment), origin(origin) {}
  const double scale;
  const QPointF alignment;
  const QPointF origin;
  int kind() const override { return 2; }
  void apply(EffectLook& look, const QSizeF& childSize) const override;
  EffectPtr lerp(const Effect& other, double t) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

// Turns the child by `angle` radians about `alignment` shifted by `origin` pixels.
class RotationEffect : public Effect {
 public:
  explicit RotationEffect(double angle, QPointF origin = {}, QPointF alignment = {})
      : angle(angle), origin(origin), alignment(alignment) {}
  const double angle;
  const QPointF origin;
  const QPointF alignment;
  int kind() const override { return 3; }
  void apply(EffectLook& look, const QSizeF& childSize) const override;
  EffectPtr lerp(const Effect& other, double t) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

// Paints the child at `opacity` (0 to 1); interpolation clamps t first.
class OpacityEffect : public Effect {
 public:
  explicit OpacityEffect(double opacity) : opacity(opacity) {}
  const double opacity;
  int kind() const override { return 4; }
  void apply(EffectLook& look, const QSizeF& childSize) const override;
  EffectPtr lerp(const Effect& other, double t) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

// Clips the child, always anti-aliased: to its rectangle when every radius is
// zero, else to the rounded rectangle.
class ClipEffect : public Effect {
 public:
  explicit ClipEffect(CornerRadii borderRadius = {}) : borderRadius(borderRadius) {}
  const CornerRadii borderRadius;
  int kind() const override { return 5; }
  void apply(EffectLook& look, const QSizeF& childSize) const override;
  EffectPtr lerp(const Effect& other, double t) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

// Places the child at `alignment` in a box of the child's size times the factors
// (a negative factor counts as 0).
class AlignEffect : public Effect {
 public:
  AlignEffect(QPointF alignment, double widthFactor, double heightFactor)
      : alignment(alignment), widthFactor(widthFactor), heightFactor(heightFactor) {}
  const QPointF alignment;
  const double widthFactor;
  const double heightFactor;
  // The top of the leading edge (left to right text).
  static constexpr QPointF kTopStart{-1.0, -1.0};
  int kind() const override { return 6; }
  void apply(EffectLook& look, const QSizeF& childSize) const override;
  EffectPtr lerp(const Effect& other, double t) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

// Rolls between children: shown by a RollingEffectWidget; it does not interpolate,
// so lerp gives the other roll and idle gives itself.
class RollEffect : public Effect {
 public:
  RollEffect(int enterDirection, int exitDirection, double distanceFactor)
      : enterDirection(enterDirection),
        exitDirection(exitDirection),
        distanceFactor(distanceFactor) {}
  const int enterDirection;
  const int exitDirection;
  const double distanceFactor;
  int kind() const override { return 7; }
  void apply(EffectLook&, const QSizeF&) const override {}
  EffectPtr lerp(const Effect& other, double) const override;
  EffectPtr idle() const override;
  bool equals(const Effect& other) const override;
};

}  // namespace meridale
