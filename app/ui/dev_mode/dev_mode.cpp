#include "app/ui/dev_mode/dev_mode.h"

#include <cstdio>

namespace meridale {

QProperty<bool>& appDevMode() {
  static QProperty<bool> devMode(false);
  return devMode;
}

void toggleDebugMode() {
  std::fputs("Toggling dev mode\n", stdout);
  std::fflush(stdout);
  appDevMode() = !appDevMode().value();
}

}  // namespace meridale
