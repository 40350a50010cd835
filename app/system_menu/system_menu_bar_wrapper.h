#pragma once

#include <QWidget>

#include "app/settings_boxes/settings_box.h"

class QAction;
class QMenu;
class QMenuBar;

namespace meridale {

/// Puts the application's menu bar above `child`: the desktop's global menu where it offers
/// one, else a bar in the window, hidden in tray mode. Its items raise the shell intents for
/// the nearest action map up the view tree; the shortcuts work application-wide, also while
/// the bar is hidden. Labels come from the catalogue of the localization scope above and
/// follow its language.
class SystemMenuBarWrapper : public QWidget {
  Q_OBJECT
 public:
  /// The items that depend on this build's configuration; a item that could not answer is
  /// left out.
  struct Items {
    /// An update feed is configured: "Check for updates...".
    bool checkForUpdates = true;
    /// A support address is configured: "Report an Issue".
    bool reportIssue = true;
  };

  /// `settings` is the box "settings", whose "show_in_system_tray" hides the bar.
  SystemMenuBarWrapper(QWidget* child, Box& settings, Items items, QWidget* parent = nullptr);
  SystemMenuBarWrapper(QWidget* child, Box& settings) : SystemMenuBarWrapper(child, settings, {}) {}

  QMenuBar* menuBar() const { return m_bar; }
  QWidget* child() const { return m_child; }

 protected:
  bool event(QEvent* event) override;

 private:
  QAction* addItem(QMenu* menu, const QKeySequence& shortcut, std::function<void()> run);
  void openAbout();
  void applyLabels();
  void applyTrayMode();
  void applyTheme();

  SettingsBox m_settings;
  QWidget* m_child;
  QMenuBar* m_bar;
  QMenu* m_appMenu;
  QMenu* m_fileMenu;
  QMenu* m_windowMenu;
  QMenu* m_helpMenu;
  QAction* m_about;
  QAction* m_checkForUpdates = nullptr;
  QAction* m_settingsItem;
  QAction* m_quit;
  QAction* m_newPersonOrPlace;
  QAction* m_minimize;
  QAction* m_reportIssue = nullptr;
  QAction* m_whatsNew;
  QMetaObject::Connection m_themeChanges;
};

}  // namespace meridale
