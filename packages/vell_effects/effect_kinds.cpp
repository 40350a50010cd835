/*
 * Defines how each effect kind changes a look, how two effects of one kind blend, and when they
 * count as equal. For a frame, an effect view lerps from its start to its end and applies the
 * result to a fresh EffectLook. The values are immutable, so lerp and idle return new objects.
 * lerp casts `other` unchecked, so callers must compare kinds first, while equals makes that check
 * itself.
 */
#include "packages/vell_effects/effect_kinds.h"

#include <algorithm>

namespace meridale {

namespace {
// t is not clamped here, so an overshooting curve carries past the end: 0 to 100 at 1.1 gives 110.
// Kinds that must stay between their ends clamp for themselves.
double mix(double a, double b, double t) { return a + (b - a) * t; }
QPointF mix(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
template <class T>
const T& as(const Effect& e) {
  return static_cast<const T&>(e);
}
}  // namespace

void TranslateEffect::apply(EffectLook& look, const QSizeF& size) const {
  look.paint.translation +=
      fractional ? QPointF(offset.x() * size.width(), offset.y() * size.height()) : offset;
}
// The offsets are mixed as plain numbers and the result takes the unit of `other`, so both ends
// must share one unit for a continuous path.
EffectPtr TranslateEffect::lerp(const Effect& other, double t) const {
  const auto& o = as<TranslateEffect>(other);
  return std::make_shared<TranslateEffect>(mix(offset, o.offset, t), o.fractional);
}
EffectPtr TranslateEffect::idle() const {
  return std::make_shared<TranslateEffect>(QPointF(), fractional);
}
bool TranslateEffect::equals(const Effect& other) const {
  // Has to come before the cast, which would otherwise read another kind's fields.
  if (!sameKind(other)) return false;
  const auto& o = as<TranslateEffect>(other);
  return offset == o.offset && fractional == o.fractional;
}

void ScaleEffect::apply(EffectLook& look, const QSizeF& size) const {
  // The factor multiplies what the look already holds, but the origin below replaces the earlier
  // one.
  look.paint.scale *= scale;
  look.paint.scaleOrigin = alignmentPoint(alignment, size) + origin;
}
EffectPtr ScaleEffect::lerp(const Effect& other, double t) const {
  const auto& o = as<ScaleEffect>(other);
  return std::make_shared<ScaleEffect>(mix(scale, o.scale, t), mix(alignment, o.alignment, t),
                                       mix(origin, o.origin, t));
}
EffectPtr ScaleEffect::idle() const { return std::make_shared<ScaleEffect>(1.0); }
bool ScaleEffect::equals(const Effect& other) const {
  if (!sameKind(other)) return false;
  const auto& o = as<ScaleEffect>(other);
  return scale == o.scale && alignment == o.alignment && origin == o.origin;
}

void RotationEffect::apply(EffectLook& look, const QSizeF& size) const {
  look.paint.rotationRadians += angle;
  look.paint.rotationOrigin = alignmentPoint(alignment, size) + origin;
}
EffectPtr RotationEffect::lerp(const Effect& other, double t) const {
  const auto& o = as<RotationEffect>(other);
  // The constructor takes origin before alignment, the reverse of ScaleEffect; both are points, so
  // a swap would still compile.
  return std::make_shared<RotationEffect>(mix(angle, o.angle, t), mix(origin, o.origin, t),
                                          mix(alignment, o.alignment, t));
}
EffectPtr RotationEffect::idle() const { return std::make_shared<RotationEffect>(0.0); }
bool RotationEffect::equals(const Effect& other) const {
  if (!sameKind(other)) return false;
  const auto& o = as<RotationEffect>(other);
  return angle == o.angle && origin == o.origin && alignment == o.alignment;
}

void OpacityEffect::apply(EffectLook& look, const QSizeF&) const {
  look.paint.opacity *= std::clamp(opacity, 0.0, 1.0);
}
// Clamping t holds an overshooting curve at the end: 0.2 to 0.8 at 1.2 stays 0.8. apply clamps
// too, for an opacity built outside 0 to 1.
EffectPtr OpacityEffect::lerp(const Effect& other, double t) const {
  return std::make_shared<OpacityEffect>(
      mix(opacity, as<OpacityEffect>(other).opacity, std::clamp(t, 0.0, 1.0)));
}
EffectPtr OpacityEffect::idle() const { return std::make_shared<OpacityEffect>(1.0); }
bool OpacityEffect::equals(const Effect& other) const {
  return sameKind(other) && opacity == as<OpacityEffect>(other).opacity;
}

void ClipEffect::apply(EffectLook& look, const QSizeF&) const {
  look.paint.clip = true;
  look.paint.clipRadii = borderRadius;
}
EffectPtr ClipEffect::lerp(const Effect& other, double t) const {
  // Past the end a radius could turn negative: 8 to 0 at 1.25 would give -2.
  t = std::clamp(t, 0.0, 1.0);
  const CornerRadii& a = borderRadius;
  const CornerRadii& b = as<ClipEffect>(other).borderRadius;
  return std::make_shared<ClipEffect>(
      CornerRadii{mix(a.topLeft, b.topLeft, t), mix(a.topRight, b.topRight, t),
                  mix(a.bottomRight, b.bottomRight, t), mix(a.bottomLeft, b.bottomLeft, t)});
}
// Still clips, with zero radii, so a reset starts from a plain rectangle and not from an unclipped
// child.
EffectPtr ClipEffect::idle() const { return std::make_shared<ClipEffect>(); }
bool ClipEffect::equals(const Effect& other) const {
  return sameKind(other) && borderRadius == as<ClipEffect>(other).borderRadius;
}

void AlignEffect::apply(EffectLook& look, const QSizeF&) const {
  look.aligned = true;
  look.alignment = alignment;
  look.widthFactor = std::max(0.0, widthFactor);
  look.heightFactor = std::max(0.0, heightFactor);
}
EffectPtr AlignEffect::lerp(const Effect& other, double t) const {
  const auto& o = as<AlignEffect>(other);
  // The alignment may overshoot, but the factors stop at 0: 1 to 0 at 1.1 gives 0, not -0.1.
  return std::make_shared<AlignEffect>(mix(alignment, o.alignment, t),
                                       std::max(0.0, mix(widthFactor, o.widthFactor, t)),
                                       std::max(0.0, mix(heightFactor, o.heightFactor, t)));
}
// Factors of 1 ask for the child's own size, yet the look still counts as aligned, so the child is
// laid out at its size hint.
EffectPtr AlignEffect::idle() const { return std::make_shared<AlignEffect>(kTopStart, 1.0, 1.0); }
bool AlignEffect::equals(const Effect& other) const {
  if (!sameKind(other)) return false;
  const auto& o = as<AlignEffect>(other);
  return alignment == o.alignment && widthFactor == o.widthFactor && heightFactor == o.heightFactor;
}

// The directions are enum values held as ints, so a number between two of them would not be a
// direction between them.
EffectPtr RollEffect::lerp(const Effect& other, double) const {
  const auto& o = as<RollEffect>(other);
  return std::make_shared<RollEffect>(o.enterDirection, o.exitDirection, o.distanceFactor);
}
EffectPtr RollEffect::idle() const {
  return std::make_shared<RollEffect>(enterDirection, exitDirection, distanceFactor);
}
bool RollEffect::equals(const Effect& other) const {
  if (!sameKind(other)) return false;
  const auto& o = as<RollEffect>(other);
  return enterDirection == o.enterDirection && exitDirection == o.exitDirection &&
         distanceFactor == o.distanceFactor;
}

}  // namespace meridale
