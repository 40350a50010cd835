/*
 * Puts QSystemTrayIcon behind the TrayIconBackend interface. init() builds the menu and the icon;
 * clicks on the icon come back through one handler as left or right, while menu entries run their
 * own actions. The icon does not own the menu it is given, so the backend keeps both and releases
 * them in destroy().
 */
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/tray/tray_icon_backend.h"

namespace meridale {

const char* trayIconClickName(TrayIconClick click) {
  return click == TrayIconClick::left ? "left" : "right";
}

namespace {

class QtTrayIconBackend : public TrayIconBackend {
 public:
  bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void init(QIcon icon, std::vector<TrayMenuEntry> entries, ClickHandler onClick,
            QString toolTip) override {
    m_onClick = std::move(onClick);
    m_menu = std::make_unique<QMenu>();
    for (TrayMenuEntry& entry : entries)
      QObject::connect(m_menu->addAction(entry.label), &QAction::triggered,
                       [action = std::move(entry.action)] { action(); });
    m_icon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    // Trays that draw the menu themselves (status notifier hosts) need it handed over.
    m_icon->setContextMenu(m_menu.get());
    m_icon->show();
  }

  std::optional<QRectF> getIconBounds() const override {
    if (!m_icon) return std::nullopt;
    const QRect bounds = m_icon->geometry();
    // An empty rectangle says nothing about where the icon is, so callers get none and can use a
    // fallback.
    if (bounds.isEmpty()) return std::nullopt;
    return QRectF(bounds);
  }

  void popUpContextMenu() override {
    // A right click on some trays has already opened it.
    if (m_menu && !m_menu->isVisible()) m_menu->popup(QCursor::pos());
  }

  void destroy() override {
    // The handler goes first, so an activation during the teardown finds none. The icon goes
    // before the menu it points to. A second call finds all three empty and does nothing.
    m_onClick = nullptr;
    if (m_icon) m_icon->hide();
    m_icon.reset();
    m_menu.reset();
  }

 private:
  void activated(QSystemTrayIcon::ActivationReason reason) {
    if (!m_onClick) return;
    // Other reasons, such as a double or middle click, are not passed on.
    if (reason == QSystemTrayIcon::Trigger) m_onClick(TrayIconClick::left);
    if (reason == QSystemTrayIcon::Context) m_onClick(TrayIconClick::right);
  }

  ClickHandler m_onClick;
  std::unique_ptr<QMenu> m_menu;
  std::unique_ptr<QSystemTrayIcon> m_icon;
};

}  // namespace

std::unique_ptr<TrayIconBackend> createTrayIconBackend() {
  return std::make_unique<QtTrayIconBackend>();
}

}  // namespace meridale
