/*
 * Keeps two process-wide flags as function-local statics; only the focus flag announces its
 * changes.
 */
#include "app/window/window_focus.h"

namespace meridale {

void WindowFocus::set(bool value) {
  if (m_value == value) return;
  m_value = value;
  emit changed(value);
}

WindowFocus& windowFocus() {
  static WindowFocus focus;
  return focus;
}

bool& windowTransitionSettled() {
  static bool settled = true;
  return settled;
}

}  // namespace meridale
