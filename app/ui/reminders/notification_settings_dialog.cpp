/*
 * Builds the in-app notification settings and presents the stored answer as a permission service.
 * The switch writes straight to the facility, so there is nothing to apply on closing, and it also
 * notes in a shared flag whether notifications were allowed during this visit. The show task waits
 * for the dialog to close and then reads that flag to decide on the start-at-login offer. The
 * permission service reaches the same dialog when asked to open the settings.
 */
#include "app/ui/reminders/notification_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/reminders/start_at_login_offer.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {

constexpr QMargins kSettingsDialogPadding(24, 24, 24, 20);
constexpr int kSettingsDialogWidth = 360;
constexpr int kSettingsSwitchGap = 16;
constexpr int kSettingsNoteGap = 8;
constexpr int kSettingsButtonGap = 20;
constexpr int kSettingsNoteSize = 13;

}  // namespace

NotificationSettingsDialog::NotificationSettingsDialog(QWidget* context,
                                                       LocalNotifications& facility) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  setFixedWidth(kSettingsDialogWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kSettingsDialogPadding);
  column->setSpacing(0);

  auto* title = new QLabel(texts.servicesUiNotificationSettingsTitle());
  title->setObjectName("NotificationSettingsTitle");
  title->setFont(theme.titleMedium.font(theme.fontFamily));
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, theme.titleMedium.color);
  title->setPalette(titlePalette);
  column->addWidget(title);
  column->addSpacing(kSettingsSwitchGap);

  auto* allow = new QCheckBox(texts.servicesUiAllowNotifications());
  allow->setObjectName("AllowNotifications");
  allow->setFont(theme.bodyMedium.font(theme.fontFamily));
  QPalette allowPalette = allow->palette();
  allowPalette.setColor(QPalette::WindowText, theme.colors.onSurface);
  allow->setPalette(allowPalette);
  // The box gets its state before the signal is connected, so opening the dialog neither writes
  // the permission back nor sets the flag.
  allow->setChecked(facility.permission() == NotificationPermission::allowed);
  // The facility is captured by reference and must outlive the dialog. The last toggle wins: off
  // and then on leaves the flag true, while a box that was already on and is left alone keeps it
  // false, so no offer follows.
  connect(allow, &QCheckBox::toggled, this, [this, &facility](bool on) {
    facility.setPermission(on ? NotificationPermission::allowed
                              : NotificationPermission::turnedOff);
    *m_allowedHere = on;
  });
  column->addWidget(allow);
  column->addSpacing(kSettingsNoteGap);

  auto* note = new QLabel(texts.servicesUiDesktopMaySilence());
  note->setObjectName("NotificationSettingsNote");
  note->setWordWrap(true);
  QFont noteFont(theme.fontFamily);
  noteFont.setPixelSize(kSettingsNoteSize);
  note->setFont(noteFont);
  QPalette notePalette = note->palette();
  QColor muted = theme.colors.onSurface;
  muted.setAlphaF(0.7f);
  notePalette.setColor(QPalette::WindowText, muted);
  note->setPalette(notePalette);
  column->addWidget(note);
  column->addSpacing(kSettingsButtonGap);

  PrimaryButton::Options done;
  done.label = texts.entityUiDismiss();
  done.fillWidth = true;
  done.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  auto* doneButton = new PrimaryButton(std::move(done));
  doneButton->setObjectName("NotificationSettingsDone");
  column->addWidget(doneButton);
}

// Copies the shared flag before waiting, because the dialog's own members cannot be read after it
// closes. The page is held weakly for the same wait, and the offer is skipped if it has been
// destroyed.
QCoro::Task<> NotificationSettingsDialog::show(QWidget* context, LocalNotifications& facility) {
  QPointer<QWidget> page(context);
  auto* dialog = new NotificationSettingsDialog(context, facility);
  // The dialog is gone once it closes; its answer outlives it.
  const std::shared_ptr<bool> allowedHere = dialog->m_allowedHere;
  ModalEntry::Options options;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = {16, 16, 16, 16};
  options.panel.color = ThemeProvider::themeOf(context).colors.surfaceContainerHigh;
  co_await ModalDialog::show(context, dialog, std::move(options));
  // Reminders need the app running: offer, once, to start it at login.
  if (*allowedHere && page) co_await offerStartAtLogin(page);
}

QCoro::Task<PermissionStatus> NotificationPermissionService::status() {
  // An answer of "off" maps to permanentlyDenied, while a question not yet asked maps to plain
  // denied, which keeps the two cases apart for the caller.
  switch (m_facility.permission()) {
    case NotificationPermission::allowed:
      co_return PermissionStatus::granted;
    case NotificationPermission::turnedOff:
      co_return PermissionStatus::permanentlyDenied;
    case NotificationPermission::notAsked:
      break;
  }
  co_return PermissionStatus::denied;
}

// A refusal is reported as permanentlyDenied, not denied, in line with what status() returns for
// turnedOff.
QCoro::Task<PermissionStatus> NotificationPermissionService::request() {
  const bool allowed = co_await m_facility.requestPermission();
  co_return allowed ? PermissionStatus::granted : PermissionStatus::permanentlyDenied;
}

// Returns true as soon as the dialog is started, without waiting for it to close. With no active
// window there is nothing to open it over, and the result is false.
QCoro::Task<bool> NotificationPermissionService::openAppSettings() {
  QWidget* window = QApplication::activeWindow();
  if (!window) co_return false;
  startDetached(NotificationSettingsDialog::show(window, m_facility));
  co_return true;
}

}  // namespace meridale
