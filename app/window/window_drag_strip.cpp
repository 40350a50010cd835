/*
 * Holds a WindowDragHandle only while the tray-mode setting is off. The constructor and the
 * settings listener both call rebuild, and resizeEvent keeps the handle as large as the strip.
 */
#include "app/window/window_drag_strip.h"

#include "app/window/window_drag_handle.h"

namespace meridale {

WindowDragStrip::WindowDragStrip(Box& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_settings.listen({SettingsBox::kShowInSystemTray.key}, this, [this] { rebuild(); });
  rebuild();
}

void WindowDragStrip::rebuild() {
  const bool trayMode = m_settings.get(SettingsBox::kShowInSystemTray, false);
  // True when the handle already fits the mode: none in tray mode, one in regular mode.
  if (trayMode == (m_handle == nullptr)) return;
  if (trayMode) {
    // The tray window is not dragged.
    delete m_handle;
    m_handle = nullptr;
    return;
  }
  m_handle = new WindowDragHandle(this);
  m_handle->setGeometry(rect());
  m_handle->show();
}

void WindowDragStrip::resizeEvent(QResizeEvent*) {
  if (m_handle) m_handle->setGeometry(rect());
}

}  // namespace meridale
