#pragma once

#include <QPointF>
#include <QString>
#include <optional>

namespace meridale {

/// A sun of a sunlight slider. `T` is a fraction of the day (0.5 is noon) for the points a
/// slider is given, and a position on the curve for the points it computes.
template <typename T>
struct SunPoint {
  T value{};
  /// Carried along unchanged (a member's name on group sliders); never drawn.
  std::optional<QString> label{};
  /// Where the drawn sun sits relative to `value`: zero, or (0, 2 × sun radius) when it would
  /// overlap an earlier point.
  QPointF displayOffset{};

  friend bool operator==(const SunPoint&, const SunPoint&) = default;
};

using SunTime = SunPoint<double>;
using SunPosition = SunPoint<QPointF>;

}  // namespace meridale
