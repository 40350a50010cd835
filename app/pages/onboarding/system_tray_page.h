#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QWidget>
#include <functional>

#include "app/settings_boxes/settings_box.h"

namespace meridale {

class PrimaryButton;
class SecondaryButton;

/// The last first-run page: offers to move the window into the system tray, lets the user try
/// it and undo it, then leads to the home screen. The backdrop takes its alternative look while
/// tray mode is on.
class SystemTrayPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kPictureDelayMs = 300;
  static constexpr qint64 kPictureMs = 500;
  static constexpr const char* kPictureAsset = "assets/system_tray_mode_macos.png";

  struct Options {
    /// The open box "settings".
    Box* settings = nullptr;
    /// Switches the window mode; fails by throwing.
    std::function<QCoro::Task<>(bool enable)> toggleSystemTrayMode;
    /// Whether the user's own entity and the account both exist.
    std::function<bool()> hasUserAndAccount;
  };

  explicit SystemTrayPage(Options options, QWidget* parent = nullptr);

  bool inTrayMode() const { return m_inTrayMode; }
  bool hasAnswered() const { return m_hasAnswered; }
  bool isBusy() const { return m_busy; }

  /// Switches the mode; ignored while a switch runs.
  QCoro::Task<> setTrayMode(bool enable);
  /// Leaves for "/home", or for "/setup" without user or account.
  void next();

  QLabel* message() const { return m_message; }
  PrimaryButton* primaryButton() const { return m_primary; }
  SecondaryButton* secondaryButton() const { return m_secondary; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setBackdropAlt(bool alt);
  void rebuild();

  Options m_options;
  SettingsBox m_settings;
  bool m_opened = false;
  bool m_inTrayMode = false;
  bool m_hasAnswered = false;
  bool m_busy = false;
  QLabel* m_eyebrow = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_message = nullptr;
  QLabel* m_note = nullptr;
  PrimaryButton* m_primary = nullptr;
  SecondaryButton* m_secondary = nullptr;
};

}  // namespace meridale
