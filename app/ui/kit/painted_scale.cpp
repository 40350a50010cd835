#include "app/ui/kit/painted_scale.h"

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

void setPaintedScale(QWidget* widget, double scale) {
  // At rest a widget without an effect needs none.
  if (scale == 1.0 && !widget->graphicsEffect()) return;
  TransformEffect* effect = TransformEffect::of(widget);
  if (!effect) return;
  TransformEffect::Values values = effect->values();
  values.scale = scale;
  values.scaleOrigin = QRectF(widget->rect()).center();
  effect->setValues(values);
}

}  // namespace meridale
