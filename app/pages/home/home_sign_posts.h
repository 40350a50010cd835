#pragma once

#include <QEasingCurve>
#include <cmath>

#include "app/ui/sign_post/sign.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/vell_effects/effect_extensions.h"

// The home page's two tutorial sign posts.
namespace meridale::home_signs {

inline constexpr const char* kAddNew = "add_new";
inline constexpr const char* kSlider = "slider";
inline constexpr qint64 kBobMs = 1000;
inline constexpr int kBobPixels = 8;

/// Ease-in-out in whole-pixel steps of the bob: between two steps the eased value stays the
/// same, so the effect below neither re-reads it nor repaints, and a sign left on screen costs
/// a repaint of its pop-over per pixel moved, not one per frame.
inline qreal bobCurve(qreal progress) {
  static const QEasingCurve smooth = Curves::easeInOut();
  return std::round(smooth.valueForProgress(progress) * kBobPixels) / kBobPixels;
}

/// The pop-over's endless bob from `kBobPixels` off its place (below when `direction` is 1,
/// above when -1) and back; it keeps running when the platform asks for reduced motion, or
/// the sign would sit still and go unnoticed.
inline Sign::EffectBuilder bobbing(int direction) {
  return [direction](QWidget*, QWidget* box) -> QWidget* {
    QEasingCurve curve;
    curve.setCustomType(&bobCurve);
    return oneShot(translateY(box, 0, direction * kBobPixels), kBobMs,
                   {.curve = curve,
                    .repeat = -1,
                    .reverse = true,
                    .animationBehavior = AnimationBehavior::preserve});
  };
}

}  // namespace meridale::home_signs
