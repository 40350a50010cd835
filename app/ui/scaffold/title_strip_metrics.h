#pragma once

#include "app/utils/title_bar_strip.h"

namespace meridale {

/// Height of the title strip a page scaffold paints at its top, in logical pixels: one less
/// than the strip the window keeps free, 33 or 41. It stays put while pages change, so a page
/// transition moves only what lies below it.
inline int scaffoldTitleStripHeight() { return titleBarStripHeight() - 1; }

}  // namespace meridale
