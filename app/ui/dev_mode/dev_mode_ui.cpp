#include "app/ui/dev_mode/dev_mode_ui.h"

#include "app/ui/dev_mode/dev_mode.h"

namespace meridale {

DevModeUI::DevModeUI(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(0, 0);
  if (m_child) m_child->setParent(this);
  m_devModeChanged = appDevMode().addNotifier([this] { rebuild(); });
  rebuild();
}

void DevModeUI::rebuild() {
  // The control stays out of sight whatever the mode says.
  if (m_child) m_child->hide();
}

}  // namespace meridale
