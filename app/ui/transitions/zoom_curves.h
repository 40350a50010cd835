#pragma once

namespace meridale::zoom {

/// Which of the two movements draws a page.
enum class Kind { enter, exit };

/// Progress along the two-segment scale sequence at animation value `t`: 0 → 0.4 over the
/// first 0.166666 on one cubic, 0.4 → 1 over the rest on another.
double scaleCurveSequence(double t);
/// 0 → 1 linearly within 0.125–0.25 of the animation.
double fadeIn(double t);
/// 1 → 0 linearly within 0.0825–0.2075 of the animation.
double fadeOut(double t);

/// How one movement draws its page at the value `t` of its own animation.
struct Look {
  double scale = 1.0;
  double opacity = 1.0;
};
/// The movement's look; `snapshot` tells the snapshot path (a revealed page is opaque there)
/// from live painting (it fades in).
Look lookOf(Kind kind, bool reverse, double t, bool snapshot);

/// Whether a movement may draw from a snapshot at this look: not once it has no visible
/// effect (scale exactly 1 and opacity exactly 0 or 1).
bool snapshotUseful(const Look& look);

}  // namespace meridale::zoom
