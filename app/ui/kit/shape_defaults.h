#pragma once

#include <optional>

#include "app/ui/kit/decoration.h"

namespace meridale {

// The standard outline of cards, sheets, tiles and buttons.
namespace RoundedSuperellipseBorderExt {
inline constexpr double kDefaultRadius = 16;

// A rounded-superellipse decoration without fill: corners `borderRadius` (16 each when
// absent) and the border line `side` (none when absent).
Decoration call(std::optional<CornerRadii> borderRadius = std::nullopt,
                std::optional<Decoration::Border> side = std::nullopt);
}  // namespace RoundedSuperellipseBorderExt

// Default values of settings that screens read before the user chose one.
namespace Defaults {
// The tag group's clock: the name of the first clock mode.
inline constexpr const char* tagClockMode = "average";
}  // namespace Defaults

}  // namespace meridale
