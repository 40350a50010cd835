#pragma once

#include <QWidget>

namespace meridale {

// Draws `widget` scaled by `scale` about its centre through its TransformEffect
// (one is made when it has none). Only the painting changes: the widget keeps its
// layout size and input area.
void setPaintedScale(QWidget* widget, double scale);

}  // namespace meridale
