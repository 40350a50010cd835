#pragma once

#include <QColor>
#include <QList>
#include <optional>

#include "app/ui/kit/decoration.h"

namespace meridale {

// A decoration handed to a well or a kit button: each field that is set wins over the
// well's own look. A box decoration keeps corner radii apart from its shape (a circle
// takes none); a shape decoration is taken over as a whole.
struct WellDecoration {
  enum class Kind { box, shape };
  Kind kind = Kind::box;
  // Its own colour hides every state colour of the well.
  std::optional<QColor> color;
  std::optional<Decoration::Gradient> gradient;
  std::optional<Decoration::Border> border;
  std::optional<QList<Decoration::Shadow>> shadows;
  std::optional<Decoration::Shape> shape;
  std::optional<CornerRadii> radii;

  // A copy of `base` with every field this decoration sets laid over it.
  WellDecoration mergedOver(WellDecoration base) const;
  friend bool operator==(const WellDecoration&, const WellDecoration&) = default;
};

// Colours of a well's states; a missing colour falls back to the theme's.
struct WellStateColors {
  std::optional<QColor> overlay, pressed, focus, hover;
};

// The state colour by priority pressed, focus, hover; transparent without an action.
QColor wellStateColor(bool hasAction, bool pressed, bool focusShown, bool hovering,
                      const WellStateColors& colors, const QColor& themeSplash,
                      const QColor& themeFocus, const QColor& themeHover);

// The surface colour: without a base `color` the state colour itself; with one, the
// base alone for a transparent state colour, else the state colour at opacity 0.25
// composited over the base.
QColor wellSurfaceColor(const QColor& stateColor, const std::optional<QColor>& color);

// The decoration the well paints: the given one filled with `surface` where it brings
// no colour of its own, or a rounded superellipse with `borderRadius` when none is given.
Decoration wellSurfaceDecoration(const std::optional<WellDecoration>& decoration,
                                 const QColor& surface, const CornerRadii& borderRadius);

// Equal radii on all four corners.
inline CornerRadii allCorners(double radius) { return {radius, radius, radius, radius}; }

}  // namespace meridale
