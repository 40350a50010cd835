#pragma once

#include <QCoro/QCoroTask>

namespace meridale::stand_in {

/// Stands in for the tray and system manager until it lands: no tray icon, nothing to do.
class SystemManager {
 public:
  QCoro::Task<> init() { co_return; }
  /// Whether a tray icon can reveal the window; none yet.
  bool hasTrayIcon() const { return false; }
  QCoro::Task<> dispose() { co_return; }
};

}  // namespace meridale::stand_in
