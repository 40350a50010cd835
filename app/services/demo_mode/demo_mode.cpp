/*
 * Creates the one DemoMode on the first call to instance().
 */
#include "app/services/demo_mode/demo_mode.h"

namespace meridale {

DemoMode& DemoMode::instance() {
  static DemoMode demoMode;
  return demoMode;
}

}  // namespace meridale
