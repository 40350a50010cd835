#pragma once

#include <QObject>

namespace meridale {

/// An observable bool: whether the window has keyboard focus, as the window listener last
/// heard. True at start.
class WindowFocus : public QObject {
  Q_OBJECT
 public:
  bool value() const { return m_value; }
  /// Stores value and emits changed when it differs.
  void set(bool value);

 signals:
  void changed(bool value);

 private:
  bool m_value = true;
};

/// The process's one focus flag.
WindowFocus& windowFocus();

/// False while a tray-mode switch runs, so that a focus loss the switch causes does not hide
/// the window; true otherwise.
bool& windowTransitionSettled();

}  // namespace meridale
