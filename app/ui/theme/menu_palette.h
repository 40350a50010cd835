#pragma once

class QMenu;

namespace meridale {

struct ColorScheme;

/// Gives a context menu the scheme's colours: a pop-up window takes no palette from the page it
/// opens over, and the style's default (white) would hold text chosen for the scheme.
void applyMenuPalette(QMenu* menu, const ColorScheme& colors);

}  // namespace meridale
