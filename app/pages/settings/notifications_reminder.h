#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/pages/settings/settings_page_services.h"

class QLabel;

namespace meridale {

class NotificationSettingsWatcher;
class VellWell;

/// The banner that asks for the notification permission. It takes no space while the
/// notification settings have not arrived, once notifications are authorized, or after its
/// close control stored "show_notification_banner" false.
class NotificationsReminder : public QWidget {
  Q_OBJECT
 public:
  /// The preferences key of the close control's choice.
  static constexpr const char* kBannerKey = "show_notification_banner";

  /// `services` must outlive the banner.
  explicit NotificationsReminder(const SettingsPageServices& services, QWidget* parent = nullptr);

  /// Whether the banner shows its card, whatever its parent does.
  bool wanted() const;
  VellWell* card() const { return m_card; }
  VellWell* closeControl() const { return m_close; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> readFlag();
  void build();
  void follow();

  const SettingsPageServices& m_services;
  NotificationSettingsWatcher* m_watcher;
  std::optional<bool> m_flag;  // none until read
  bool m_flagRead = false;
  VellWell* m_card = nullptr;
  VellWell* m_close = nullptr;
};

/// The height of the bell on the banner and on the notifications row.
inline constexpr double kBellPictureHeight = 16;

/// The bell picture drawn `height` high: the bell in `ink` (the text colour of what it sits on:
/// the picture's own white vanishes on a light surface), its badge in `badge`.
QWidget* bellPicture(double height, const QColor& ink, const QColor& badge);

}  // namespace meridale
