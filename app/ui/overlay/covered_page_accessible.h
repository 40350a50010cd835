#pragma once

#include <QString>

class QWidget;

namespace meridale {

/// Lets screen readers see only what an open layer leaves in use: while an overlay entry keeps
/// the keys (OverlayHost::coveringEntry), the window's node lists only the overlay layer and
/// the window's menu bar, and the layer's node only that entry and what lies above it. Installed once; a window whose node
/// was made before, as it was shown, keeps the ordinary node.
void keepReadersOnTheOpenLayer();

/// What readers hear a layer that holds the keys itself called: the name given to its content,
/// else the first in reading order of a part named for readers that is no control and a text
/// it shows (its title); empty when there is none.
QString layerName(const QWidget* content);

}  // namespace meridale
