#include "app/ui/kit/painted_scale.h"

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

void setPaintedScale(QWidget* widget, double scale) {
  auto* effect = qobject_cast<TransformEffect*>(widget->graphicsEffect());
  if (!effect) {
    if (scale == 1.0) return;
    effect = new TransformEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  TransformEffect::Values values = effect->values();
  values.scale = scale;
  values.scaleOrigin = QRectF(widget->rect()).center();
  effect->setValues(values);
}

}  // namespace meridale
