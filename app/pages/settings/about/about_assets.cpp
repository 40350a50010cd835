/*
 * Registers the about page's compiled-in pictures on the first call; later calls do nothing.
 */
#include "app/pages/settings/about/about_assets.h"

#include <QtGlobal>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must be found in
// the global one.
static void initAboutResources() { Q_INIT_RESOURCE(about_resources); }

namespace meridale {

void registerAboutAssets() {
  static const bool registered = [] {
    initAboutResources();
    return true;
  }();
  (void)registered;
}

}  // namespace meridale
