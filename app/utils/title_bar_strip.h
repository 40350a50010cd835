#pragma once

namespace meridale {

/// Whether the system's major version is 26 or later; written once by start-up. On this
/// desktop it stays false.
inline bool& macOS26OrLater() {
  static bool value = false;
  return value;
}

/// Height of the title-bar strip every screen keeps free at the top, in logical pixels.
inline int titleBarStripHeight() { return macOS26OrLater() ? 42 : 34; }

}  // namespace meridale
