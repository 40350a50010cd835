#pragma once

#include <QObject>

namespace meridale {

class FocusRing;

// Whether keyboard focus is shown: after keyboard input it is (traditional mode),
// after pointer input it is not (touch mode). One tracker watches the whole
// application's input, so every well agrees.
class FocusVisibility : public QObject {
  Q_OBJECT
 public:
  enum class Mode { traditional, touch };

  // The tracker, made and installed on the application at the first call.
  static FocusVisibility& instance();

  Mode mode() const { return m_mode; }
  // The ring that shows the keyboard focus on every control while the mode is traditional.
  FocusRing& ring() const { return *m_ring; }
  // Emits modeChanged when it differs; input sets it too.
  void setMode(Mode mode);

 signals:
  void modeChanged(FocusVisibility::Mode mode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusVisibility();
  Mode m_mode = Mode::traditional;
  FocusRing* m_ring = nullptr;
};

}  // namespace meridale
