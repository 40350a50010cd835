#pragma once

#include "meridale_export.h"
#include "packages/local_timezone_watcher/local_timezone_event.h"
#include "packages/local_timezone_watcher/local_timezone_listener.h"

namespace meridale {

/// Tells listeners when the device zone changes. While it has listeners it re-reads the zone on
/// each host zone-change signal and each return of the application to the foreground, and
/// reports only a result that differs from the last one seen; the first reading after start is
/// not reported. Class-level state only; user-interface thread only.
class MERIDALE_EXPORT LocalTimezoneWatcher {
 public:
  LocalTimezoneWatcher() = delete;

  /// Appends the listener (the same one may be added more than once) and starts the watcher
  /// when it is idle. An error other than an unreadable zone passes to the caller; the listener
  /// stays added and the next call tries to start again.
  static void addListener(LocalTimezoneListener listener);

  /// Removes the first entry equal to the listener, if any; the watcher stops and forgets the
  /// last zone when no listener is left.
  static void removeListener(const LocalTimezoneListener& listener);
};

}  // namespace meridale
