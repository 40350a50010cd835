/*
 * Measures a window's title bar and keeps the height in one process-wide variable, so later
 * readers need no window.
 */
#include "app/utils/window_toolbar.h"

#include <QWidget>
#include <string>

#include "packages/vell_logger/standard_output.h"

namespace meridale {

namespace {
int g_toolbarHeight = 0;
}

int cacheWindowToolbarHeight(const QWidget& window) {
  const bool frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
  // Both tops are screen coordinates: a client top of 130 under a frame top of 100 gives 30.
  g_toolbarHeight =
      frameless ? 0 : std::max(0, window.geometry().top() - window.frameGeometry().top());
  debugPrint("Window toolbar height: " + std::to_string(g_toolbarHeight));
  return g_toolbarHeight;
}

int cachedWindowToolbarHeight() { return g_toolbarHeight; }

}  // namespace meridale
