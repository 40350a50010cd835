/*
 * Computes what a well paints, in three steps without stored state. The flags pick a state colour,
 * that colour is combined with the base colour, and the result fills the caller's decoration or
 * the default shape.
 */
#include "app/ui/elements/well_decoration.h"

#include "app/ui/theme/app_theme.h"

namespace meridale {

WellDecoration WellDecoration::mergedOver(WellDecoration base) const {
  // The kind is taken over unconditionally, as it has no unset value; the other fields replace the
  // base only where set.
  base.kind = kind;
  if (color) base.color = color;
  if (gradient) base.gradient = gradient;
  if (border) base.border = border;
  if (shadows) base.shadows = shadows;
  if (shape) base.shape = shape;
  if (radii) base.radii = radii;
  return base;
}

QColor wellStateColor(bool hasAction, bool pressed, bool focusShown, bool hovering,
                      const WellStateColors& colors, const QColor& themeSplash,
                      const QColor& themeFocus, const QColor& themeHover) {
  if (!hasAction) return Qt::transparent;
  // The overlay colour beats the state's own colour, which beats the theme's.
  if (pressed) return colors.overlay.value_or(colors.pressed.value_or(themeSplash));
  if (focusShown) return colors.overlay.value_or(colors.focus.value_or(themeFocus));
  if (hovering) return colors.overlay.value_or(colors.hover.value_or(themeHover));
  return Qt::transparent;
}

QColor wellSurfaceColor(const QColor& stateColor, const std::optional<QColor>& color) {
  if (!color) return stateColor;
  // Qt::transparent has the value 0, so a well at rest gets its base colour back unblended.
  if (stateColor.rgba() == 0) return *color;
  // Source-over in floating point; both are sRGB here (wide-gamut colours are converted).
  const QColor src = withOpacity(stateColor.toRgb(), 0.25);
  const QColor dst = color->toRgb();
  const double sa = src.alphaF(), da = dst.alphaF();
  // Over an opaque base, a = 0.25 + 1 * 0.75 = 1. A black state on white then gives each channel
  // (0 * 0.25 + 1 * 1 * 0.75) / 1 = 0.75. The division by a turns the weighted sum back into a
  // plain colour, hence the check for zero first.
  const double a = sa + da * (1 - sa);
  if (a <= 0) return Qt::transparent;
  auto channel = [&](double s, double d) { return (s * sa + d * da * (1 - sa)) / a; };
  return QColor::fromRgbF(float(channel(src.redF(), dst.redF())),
                          float(channel(src.greenF(), dst.greenF())),
                          float(channel(src.blueF(), dst.blueF())), float(a));
}

Decoration wellSurfaceDecoration(const std::optional<WellDecoration>& decoration,
                                 const QColor& surface, const CornerRadii& borderRadius) {
  Decoration out;
  if (!decoration) {
    out.color = surface;
    out.shape = Decoration::Shape::roundedSuperellipse;
    out.radii = borderRadius;
    return out;
  }
  out.color = decoration->color.value_or(surface);
  out.gradient = decoration->gradient;
  out.border = decoration->border;
  out.shadows = decoration->shadows.value_or(QList<Decoration::Shadow>{});
  // A given decoration without a shape becomes a plain rectangle, not the superellipse used when
  // there is no decoration.
  out.shape = decoration->shape.value_or(Decoration::Shape::rectangle);
  out.radii = decoration->radii.value_or(CornerRadii{});
  if (decoration->kind == WellDecoration::Kind::box && out.shape == Decoration::Shape::circle)
    out.radii = {};
  return out;
}

}  // namespace meridale
