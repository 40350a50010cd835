/*
 * Builds the notification permission row, the reminder sync row and the slider volume tile of the
 * application settings. The permission row takes its state from a NotificationSettingsWatcher: a
 * tap acts on the current status and then has the watcher ask again, and showNotificationStatus
 * carries the result into a row that already exists. The volume tile keeps the value under the
 * user's finger apart from the stored one. User input ends in store(), which writes to the box,
 * drops the dragged value, redraws and plays the tick, while refresh() alone turns box, theme and
 * language into what is shown.
 */
#include "app/pages/settings/app_settings_tiles.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/notification_settings_watcher.h"
#include "app/pages/settings/notifications_reminder.h"
#include "app/pages/settings/settings_rows.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_switch.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr double kDescriptionWidth = 0.95;
constexpr int kVolumeInset = 12;
constexpr int kTrackHeight = 5;
constexpr double kEnabledOpacity = 0.7;
constexpr double kDisabledOpacity = 0.35;

// An empty tag: it only names the source of the log lines as a template argument.
struct NotificationsTileLog {};

// Provisional, undetermined and not yet known (nullopt) all count as off.
bool isAuthorized(const std::optional<MessagingNotificationSettings>& settings) {
  return settings && settings->authorizationStatus == AuthorizationStatus::authorized;
}

// The permanent denial is tested first, so it wins over whatever authorizationStatus holds beside
// it.
std::string statusName(const std::optional<MessagingNotificationSettings>& settings) {
  if (!settings) return "null";
  if (settings->permanentlyDenied) return "AuthorizationStatus.permanentlyDenied";
  switch (settings->authorizationStatus) {
    case AuthorizationStatus::notDetermined:
      return "AuthorizationStatus.notDetermined";
    case AuthorizationStatus::denied:
      return "AuthorizationStatus.denied";
    case AuthorizationStatus::authorized:
      return "AuthorizationStatus.authorized";
    case AuthorizationStatus::provisional:
      return "AuthorizationStatus.provisional";
  }
  return "null";
}

// The description keeps a twentieth of the row free at its end.
class ShareOfWidthLabel : public QLabel {
 public:
  ShareOfWidthLabel(const QString& text, double share) : QLabel(text), m_share(share) {
    setWordWrap(true);
  }

 protected:
  // Turns the share into a right margin: 400 px wide with a share of 0.95 leaves 20 px free. The
  // margin is set only when it differs, so that a resize does not set off needless layout work.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const int end = int(std::round(width() * (1 - m_share)));
    if (contentsMargins().right() != end) setContentsMargins(0, 0, end, 0);
  }

 private:
  double m_share;
};

}  // namespace

namespace {

// The tap's request or settings dialog is answered inside the app, with no return to the
// foreground: the watcher asks again itself, so the switch shows the answer at once.
QCoro::Task<> tapThenAskAgain(QPointer<QWidget> context,
                              std::optional<MessagingNotificationSettings> now,
                              const SettingsPageServices& services,
                              QPointer<NotificationSettingsWatcher> watcher) {
  // Both pointers are guarded because the row or the watcher may be destroyed during the wait.
  // `services` is a plain reference and has to outlive the whole task.
  co_await actOnNotificationTap(context, now, services);
  if (watcher) watcher->refresh();
}

}  // namespace

// The tap handler keeps a reference to `services`, which must therefore outlive the row; the
// watcher is held by a QPointer and may go earlier.
SettingsNavTile* notificationsTile(const QWidget* context, NotificationSettingsWatcher& watcher,
                                   const SettingsPageServices& services) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  auto* toggle = new SettingsSwitch(isAuthorized(watcher.settings()), theme.badge);
  toggle->setObjectName("notificationsSwitch");
  // The tap handler is needed to construct the row, before the row's own address exists. It shares
  // this holder, which is filled right after construction; the QPointer inside keeps nothing alive
  // and reads null once the row is gone.
  auto self = std::make_shared<QPointer<QWidget>>();
  auto* row = new SettingsNavTile(
      {.title = texts.settingsNotificationsTitle(),
       .leading = bellPicture(kBellPictureHeight, theme.colors.onSurface, theme.badge),
       .onTap =
           [self, source = QPointer<NotificationSettingsWatcher>(&watcher), &services] {
             // Read at the tap and not when the row is built, so a status that changed in between
             // counts. A watcher that is gone gives the same nullopt as a status not yet known.
             const std::optional<MessagingNotificationSettings> now =
                 source ? source->settings() : std::nullopt;
             qDebug().noquote() << "Notifications tile tapped, current status: " +
                                       QString::fromStdString(statusName(now));
             // These branches only log; the same `now` goes on to actOnNotificationTap, which does
             // the acting.
             if (!now)
               VellLogger::debug<NotificationsTileLog>(
                   "Notification settings are null, requesting permission");
             else if (now->permanentlyDenied)
               VellLogger::debug<NotificationsTileLog>(
                   "Notification settings are denied permanently, opening app settings");
             startDetached(tapThenAskAgain(*self, now, services, source));
           },
       .trailing = toggle,
       .subtitle = new ShareOfWidthLabel(texts.settingsNotificationsRemindersDescription(),
                                         kDescriptionWidth),
       .checked = toggle->value()});
  *self = row;
  return row;
}

// Finds the switch by the object name given in notificationsTile, so the two strings must stay
// equal. The switch and the row hold the state separately, and both have to be set.
void showNotificationStatus(SettingsNavTile* tile, const NotificationSettingsWatcher& watcher) {
  const bool on = isAuthorized(watcher.settings());
  if (auto* toggle = tile->findChild<SettingsSwitch*>("notificationsSwitch")) toggle->setValue(on);
  tile->setChecked(on);
}

// A box without the key counts as on. The handler keeps a reference to the box, which must outlive
// the row.
SettingsNavTile* cloudNotificationsTile(const QWidget* context, Box& settings) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  return settingsCheckRow(
      texts.settingsSyncRemindersTitle(), texts.settingsSyncRemindersDescription(),
      SettingsBox(settings).get(SettingsBox::kCloudNotifications, true), [&settings](bool on) {
        startDetached(SettingsBox(settings).set(SettingsBox::kCloudNotifications, on));
      });
}

SliderSoundVolumeTile::SliderSoundVolumeTile(Box& settings, std::function<void(double)> playTick,
                                             QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_playTick(std::move(playTick)),
      m_title(new QLabel),
      m_percent(new QLabel),
      m_slider(new QSlider(Qt::Horizontal)) {
  auto* column = new QVBoxLayout(this);
  // The left inset is doubled: 24 px against 12 on the other sides.
  column->setContentsMargins(kVolumeInset * 2, kVolumeInset, kVolumeInset, kVolumeInset);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(m_title, 1);
  top->addWidget(m_percent);
  column->addLayout(top);
  m_percent->setObjectName("volumePercent");
  // The slider works in whole steps while the box stores a fraction: step 13 of 20 is 0.65.
  m_slider->setRange(0, kDivisions);
  m_slider->setObjectName("volumeSlider");
  m_slider->setCursor(Qt::PointingHandCursor);
  column->addWidget(m_slider);

  connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
    // Keys, the wheel and a click on the track move it in one step: stored at once.
    if (!m_slider->isSliderDown()) return startDetached(store(double(step) / kDivisions));
    feedback(HapticFeedbackType::slide);
    // During a drag the value stays in the tile, so the box is not written at every step; value()
    // prefers it, and the percentage follows the handle.
    m_dragged = double(step) / kDivisions;
    refresh();
  });
  // A page scrolled under the pointer keeps scrolling: only a focused slider takes the wheel.
  m_slider->setFocusPolicy(Qt::StrongFocus);
  m_slider->installEventFilter(this);
  // Qt has already cleared the slider's down state when this signal arrives, so the refresh at the
  // end of store() may place the handle again.
  connect(m_slider, &QSlider::sliderReleased, this, [this] {
    const double volume = double(m_slider->value()) / kDivisions;
    startDetached(store(volume));
  });
  settings.listen({SettingsBox::kSliderSoundEffects.key, SettingsBox::kSliderSoundVolume.key}, this,
                  [this] { refresh(); });
  // Does nothing while no localization scope lies above the tile; showEvent then makes up for it.
  refresh();
}

// Returning true keeps the wheel from the slider, and ignoring the event lets Qt offer it to the
// parent, where a scroll area can use it.
bool SliderSoundVolumeTile::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_slider && event->type() == QEvent::Wheel && !m_slider->hasFocus()) {
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

double SliderSoundVolumeTile::value() const {
  if (m_dragged) return *m_dragged;
  return SettingsBox(m_settings).get(SettingsBox::kSliderSoundVolume, 0.5);
}

// The dragged value is dropped only after the write, or the tile could fall back to the old stored
// volume for a moment. The tile may be destroyed during the wait, so no member is touched before
// `self` is checked.
QCoro::Task<> SliderSoundVolumeTile::store(double volume) {
  const QPointer<SliderSoundVolumeTile> self(this);
  SettingsBox box(m_settings);
  auto write = box.set(SettingsBox::kSliderSoundVolume, volume);
  co_await std::move(write);
  if (!self) co_return;
  m_dragged.reset();
  refresh();
  if (m_playTick) m_playTick(volume);
}

void SliderSoundVolumeTile::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void SliderSoundVolumeTile::refresh() {
  if (!LocalizationScope::find(this)) return;
  const SettingsBox box(m_settings);
  const bool enabled = box.get(SettingsBox::kSliderSoundEffects, true);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const double shown = value();
  // Rounded and not cut off, since a fraction such as 0.55 has no exact binary form and its
  // product with 100 can miss 55 slightly.
  const QString percent =
      AppNumberFormat::of(this, &box).percentOfHundred(std::llround(shown * 100));

  m_title->setText(texts.settingsSoundVolumeTitle());
  applyTextStyle(m_title, {14, 400, 0, 1.0, theme.colors.onSurface}, theme.fontFamily);
  QFont figures(theme.fontFamily);
  figures.setPixelSize(12);
  m_percent->setFont(figures);
  // This Qt has no tabular figures: the widest value's width keeps the slider still.
  m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_percent->setMinimumWidth(QFontMetrics(figures).horizontalAdvance(
      AppNumberFormat::of(this, &box).percentOfHundred(100)));
  applyTextColor(m_percent,
                 withOpacity(theme.colors.onSurface, enabled ? kEnabledOpacity : kDisabledOpacity));
  m_percent->setText(percent);
  m_slider->setToolTip(percent);
  m_slider->setAccessibleName(texts.settingsSoundVolumeTitle());
  // While the user holds the handle its position is theirs. Otherwise it goes to the nearest step:
  // a stored 0.33 gives 6.6, so step 7, while the label still says 33.
  if (!m_slider->isSliderDown()) {
    // Without the blocker, setValue would reach the valueChanged handler with the slider not down,
    // which would store the rounded value and play a tick for a mere redraw.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(shown * kDivisions)));
  }
  m_title->setEnabled(enabled);
  m_slider->setEnabled(enabled);
  const QString track = withOpacity(theme.colors.onSurface, 0.15).name(QColor::HexArgb);
  const QColor active = enabled ? theme.colors.primary : withOpacity(theme.colors.onSurface, 0.3);
  // The first arg() fills %1; the second fills %2 and %3 together, and %3 colours both the filled
  // part and the handle.
  m_slider->setStyleSheet(
      QString("QSlider::groove:horizontal { height: %1px; background: %2; border-radius: 2px; }"
              "QSlider::sub-page:horizontal { background: %3; border-radius: 2px; }"
              "QSlider::handle:horizontal { background: %3; width: 16px; height: 16px;"
              " margin: -6px 0; border-radius: 8px; }")
          .arg(kTrackHeight)
          .arg(track, active.name(QColor::HexArgb)));
}

}  // namespace meridale
