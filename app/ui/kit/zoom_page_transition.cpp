/*
 * Turns the progress of two animations into one opacity and scale on the child's graphics effect.
 * A change in either one runs apply, which recomputes both values from scratch, so the order in
 * which the animations tick does not matter.
 */
#include "app/ui/kit/zoom_page_transition.h"

#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

ZoomPageTransition::ZoomPageTransition(AnimationController* primary, AnimationController* secondary,
                                       bool allowSnapshots, QWidget* child)
    : QObject(child), m_primary(primary), m_secondary(secondary), m_child(child) {
  // The effect always paints through a cached picture, which is what snapshots allow.
  Q_UNUSED(allowSnapshots);
  // The child owns the effect; setGraphicsEffect deletes the one it replaces, and the destructor
  // relies on the same to drop this one.
  child->setGraphicsEffect(new TransformEffect(child));
  for (AnimationController* animation : {primary, secondary})
    if (animation)
      connect(animation, &AnimationController::valueChanged, this, [this] { apply(); });
  apply();
}

ZoomPageTransition::~ZoomPageTransition() {
  if (m_child) m_child->setGraphicsEffect(nullptr);
}

void ZoomPageTransition::apply() {
  auto* effect = m_child ? qobject_cast<TransformEffect*>(m_child->graphicsEffect()) : nullptr;
  if (!effect) return;
  // A missing primary animation counts as fully entered and a missing secondary one as not
  // covered, so with neither the page is drawn plain.
  const double entered =
      m_primary ? Curves::fastOutSlowIn().valueForProgress(m_primary->value()) : 1.0;
  const double covered =
      m_secondary ? Curves::fastOutSlowIn().valueForProgress(m_secondary->value()) : 0.0;
  TransformEffect::Values values;
  values.opacity = entered;
  // Half way in and uncovered gives 0.85 + 0.15 * 0.5 = 0.925; fully in and fully covered gives
  // 1.05.
  values.scale =
      (kEnterScale + (1.0 - kEnterScale) * entered) * (1.0 + (kCoveredScale - 1.0) * covered);
  values.scaleOrigin = QRectF(m_child->rect()).center();
  effect->setValues(values);
}

}  // namespace meridale
