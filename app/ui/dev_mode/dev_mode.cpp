/*
 * Holds the flag in a function-local static and flips it by assignment, which notifies its
 * observers.
 */
#include "app/ui/dev_mode/dev_mode.h"
#include "packages/vell_logger/standard_output.h"

namespace meridale {

QProperty<bool>& appDevMode() {
  static QProperty<bool> devMode(false);
  return devMode;
}

void toggleDebugMode() {
  debugPrint("Toggling dev mode");
  appDevMode() = !appDevMode().value();
}

}  // namespace meridale
