#pragma once

#include <QSize>

namespace meridale {

/// The window's size at first launch, and the size of the tray window.
inline constexpr QSize defaultWindowSize(400, 760);
/// The smallest size the window can be made.
inline constexpr QSize defaultMinWindowSize(400, 700);
inline constexpr QSize systemTrayDefaultWindowSize = defaultWindowSize;

}  // namespace meridale
