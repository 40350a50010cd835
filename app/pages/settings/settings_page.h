#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/l10n/locale_preference.h"
#include "app/pages/settings/settings_page_services.h"
#include "app/ui/elements/primary_button.h"

class QVBoxLayout;

namespace meridale {

class AsyncLoadingBuilder;
class Box;
class LocaleController;
class NotificationsReminder;
class SettingsNavTile;
class AppVersionInfo;
template <class T>
class Reaction;

/// Whether the Language row carries the English word "Language" beside its title: only for a
/// chosen language whose catalogue translates the title.
bool showsLanguageBadge(LocalePreference preference, const QString& localizedTitle);

/// The settings hub at "/settings": the notification banner, the rows that open the settings
/// pages, "Report an issue", the account button and the version footer.
class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings"; `services.appManager` must be set.
  SettingsPage(Box& settings, SettingsPageServices services, QWidget* parent = nullptr);
  ~SettingsPage() override;

  /// The rows in order: account, language, time zone, reminders, app; report, changelogs,
  /// about.
  const QList<SettingsNavTile*>& rows() const { return m_rows; }
  /// The Language row's badge; null without one.
  QWidget* languageBadge() const { return m_badge; }
  NotificationsReminder* banner() const { return m_banner; }
  PrimaryButton* accountButton() const { return m_accountButton; }
  /// "Log out", or "Reset App" for an anonymous user.
  QString accountButtonLabel() const { return m_accountOptions.label; }
  AsyncLoadingBuilder* accountButtonBuilder() const { return m_accountBuilder; }
  AppVersionInfo* versionInfo() const { return m_version; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void buildSections();
  void buildAccountButton();
  void openRoute(const QString& name);
  void reportIssue();
  QCoro::Task<> onAccountButtonPressed();
  // Asks how to log out when writes still wait for the server: none to stay, else whether
  // to wait for them (false) or discard them (true).
  QCoro::Task<std::optional<bool>> askAboutUnsentChanges(size_t unsent);
  QCoro::Task<> signOutOnceSent(SignOutOptions options);

  Box& m_settings;
  SettingsPageServices m_services;
  QPointer<LocaleController> m_locale;
  QWidget* m_frame = nullptr;
  QWidget* m_centred = nullptr;
  QWidget* m_bannerHolder = nullptr;
  NotificationsReminder* m_banner = nullptr;
  QVBoxLayout* m_sectionsLayout = nullptr;
  QWidget* m_sections = nullptr;
  QList<SettingsNavTile*> m_rows;
  QWidget* m_badge = nullptr;
  QWidget* m_accountSlot = nullptr;
  AsyncLoadingBuilder* m_accountBuilder = nullptr;
  PrimaryButton* m_accountButton = nullptr;
  PrimaryButton::Options m_accountOptions;
  AppVersionInfo* m_version = nullptr;
  std::unique_ptr<Reaction<bool>> m_entitiesReaction;
  bool m_logged = false;
};

}  // namespace meridale
