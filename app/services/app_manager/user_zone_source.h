#pragma once

#include <functional>

#include "packages/zones/zone.h"

namespace meridale {

class AppManager;

/// The signed-in user's zone as `store` shows it, null while nobody is signed in. It reads the
/// store's user observable, so a reaction over it follows the user; `store` must outlive it.
std::function<ZonePtr()> userZoneSource(const AppManager& store);

}  // namespace meridale
