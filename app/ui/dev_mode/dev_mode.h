#pragma once

#include <QProperty>

namespace meridale {

/// Whether developer mode is on: false at start, kept for the process only.
/// User-interface thread only.
QProperty<bool>& appDevMode();

/// Prints "Toggling dev mode" to standard output and inverts `appDevMode`.
void toggleDebugMode();

/// Asks the root view to toggle developer mode; nothing in the app raises it yet.
struct DevModeIntent {};

}  // namespace meridale
