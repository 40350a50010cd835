/*
 * Builds the kit's standard outline as a Decoration, filling in default corners when the caller
 * gives none.
 */
#include "app/ui/kit/shape_defaults.h"

namespace meridale {

Decoration RoundedSuperellipseBorderExt::call(std::optional<CornerRadii> borderRadius,
                                              std::optional<Decoration::Border> side) {
  Decoration decoration;
  decoration.shape = Decoration::Shape::roundedSuperellipse;
  decoration.radii = borderRadius.value_or(
      CornerRadii{kDefaultRadius, kDefaultRadius, kDefaultRadius, kDefaultRadius});
  // An absent side stays an empty optional, which means no border line.
  decoration.border = side;
  return decoration;
}

}  // namespace meridale
