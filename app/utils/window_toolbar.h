#pragma once

class QWidget;

namespace meridale {

/// Reads the title-bar height of `window` (0 when it has no frame), keeps it and writes
/// "Window toolbar height: " and the height to the console. Returns the height.
int cacheWindowToolbarHeight(const QWidget& window);

/// The height kept by the last cacheWindowToolbarHeight, 0 before it.
int cachedWindowToolbarHeight();

}  // namespace meridale
