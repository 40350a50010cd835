#pragma once

#include <QString>

namespace meridale {

/// Where the open menu sits horizontally against its button.
enum class DropdownDirection {
  /// Follow the reading direction: left edges aligned left to right, right edges otherwise.
  textDirection,
  /// The menu's left edge on the button's left edge.
  leftEdge,
  /// The menu's right edge on the button's right edge.
  rightEdge,
};

/// "DropdownDirection." followed by the value's name.
QString toString(DropdownDirection direction);

}  // namespace meridale
