#pragma once

#include <QWidget>

#include "app/settings_boxes/settings_box.h"
#include "meridale_export.h"

namespace meridale {

class WindowDragHandle;

/// The title-bar strip along the top of the window: a drag handle of its size in the regular
/// mode, empty in tray mode, rebuilt whenever "show_in_system_tray" changes. It never takes
/// pointer events itself.
class MERIDALE_EXPORT WindowDragStrip : public QWidget {
  Q_OBJECT
 public:
  WindowDragStrip(Box& settings, QWidget* parent = nullptr);

  /// The handle; null in tray mode.
  WindowDragHandle* handle() const { return m_handle; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  SettingsBox m_settings;
  WindowDragHandle* m_handle = nullptr;
};

}  // namespace meridale
