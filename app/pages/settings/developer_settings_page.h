#pragma once

#include <QWidget>

#include "app/pages/settings/settings_page_services.h"
#include "app/ui/kit/settings_box_listener_mixin.h"

class QVBoxLayout;

namespace meridale {

class Box;
class PrimaryButton;
class SettingsNavTile;

/// The developer options at "/settings/developer", reached only by typing the location: window
/// resizing, the theme bubble, the URL bar, the demo cast, copying the user id and wiping the
/// local storage.
class DeveloperSettingsPage : public QWidget, public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings".
  DeveloperSettingsPage(Box& settings, SettingsPageServices services, QWidget* parent = nullptr);
  ~DeveloperSettingsPage() override;

  /// The check rows in order: resizable window, theme bubble, URL bar, fake people.
  const QList<SettingsNavTile*>& checkRows() const { return m_checkRows; }
  SettingsNavTile* copyUserIdRow() const { return m_copyRow; }
  PrimaryButton* clearStorageButton() const { return m_clearButton; }

  /// Copies the account's id and tells so; nothing without an account.
  QCoro::Task<> copyUserId();
  /// The confirmation and, on "Clear", the wipe.
  QCoro::Task<> confirmClearStorage();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void onSettingsChanged() override;

 private:
  void build();
  void rebuildChecks();

  Box& m_settings;
  SettingsPageServices m_services;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_checksLayout = nullptr;
  QList<SettingsNavTile*> m_checkRows;
  SettingsNavTile* m_copyRow = nullptr;
  PrimaryButton* m_clearButton = nullptr;
};

}  // namespace meridale
