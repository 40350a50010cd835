#pragma once

#include <functional>

#include "app/ui/location_selector/location_search_view.h"

namespace meridale {

class AppManager;
class AuthService;
class Box;
class TimerSource;

/// What the sign-in and setup pages take from around them. Every pointer must outlive the
/// page.
struct SessionPageServices {
  /// The open "settings" box.
  Box* settings = nullptr;
  AuthService* auth = nullptr;
  /// The account store registered now; asked on first use, as a sign-out replaces it.
  std::function<AppManager&()> appManager;
  /// The clock of the anonymous sign-in's time-out; null means Qt's timers.
  TimerSource* timers = nullptr;
  /// Given to the setup page's location search.
  LocationSearchOptions locationSearch = {};
};

}  // namespace meridale
