#include "app/utils/window_toolbar.h"

#include <QWidget>
#include <iostream>

namespace meridale {

namespace {
int g_toolbarHeight = 0;
}

int cacheWindowToolbarHeight(const QWidget& window) {
  const bool frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
  g_toolbarHeight =
      frameless ? 0 : std::max(0, window.geometry().top() - window.frameGeometry().top());
  std::cout << "Window toolbar height: " << g_toolbarHeight << std::endl;
  return g_toolbarHeight;
}

int cachedWindowToolbarHeight() { return g_toolbarHeight; }

}  // namespace meridale
