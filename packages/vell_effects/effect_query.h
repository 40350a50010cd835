#pragma once

#include <QEasingCurve>

namespace meridale {

// What an animated effect publishes to the effect views below it on every frame.
struct EffectQuery {
  double value = 0.0;  // the eased progress, usually 0 to 1
  bool resetValues = false;
  qint64 durationMs = 0;
  QEasingCurve curve;
  // A view re-reads the query only when one of these differs.
  friend bool operator==(const EffectQuery&, const EffectQuery&) = default;
};

}  // namespace meridale
