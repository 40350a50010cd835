#pragma once

#include "app/ui/sign_post/sign.h"
#include "packages/vell_effects/effect_extensions.h"

// The home page's two tutorial sign posts.
namespace meridale::home_signs {

inline constexpr const char* kAddNew = "add_new";
inline constexpr const char* kSlider = "slider";
inline constexpr qint64 kBobMs = 1000;

/// The pop-over's endless bob from `offset` pixels off its place and back; it keeps running
/// when the platform asks for reduced motion, or the sign would sit still and go unnoticed.
inline Sign::EffectBuilder bobbing(double offset) {
  return [offset](QWidget*, QWidget* box) -> QWidget* {
    return oneShot(translateY(box, 0, offset), kBobMs,
                   {.curve = Curves::easeInOut(),
                    .repeat = -1,
                    .reverse = true,
                    .animationBehavior = AnimationBehavior::preserve});
  };
}

}  // namespace meridale::home_signs
