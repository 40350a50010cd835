/*
 * Shows a dismissible card asking for notifications, driven by two asynchronous inputs: the
 * watcher's settings and the stored banner flag. Each input ends in follow(), which builds the
 * card if it is wanted and then shows or hides the whole widget. Building needs a localization
 * scope, so showEvent() tries again where follow() could not, and a language change replaces the
 * card.
 */
#include "app/pages/settings/notifications_reminder.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/notification_settings_watcher.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/reminders/svg_id_color_mapper.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_storage/vell_storage.h"

namespace meridale {

namespace {

constexpr double kCardRadius = 16;
constexpr int kCardPadding = 12;
constexpr int kBannerGap = 12;
constexpr double kBannerCloseSize = 24;
constexpr int kBottomGap = 16;

class PictureView : public QWidget {
 public:
  PictureView(const QByteArray& svg, double height) : m_renderer(svg) {
    const QSizeF natural = m_renderer.defaultSize();
    // Keeps the picture's proportions: a 20 x 25 picture at height 16 gets width 20 * 16 / 25 =
    // 12.8, rounded to 13. A picture that failed to load has no positive height and gets a square.
    const double width =
        natural.height() > 0 ? natural.width() * height / natural.height() : height;
    setFixedSize(QSizeF(width, height).toSize());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer.render(&painter, QRectF(rect()));
  }

 private:
  QSvgRenderer m_renderer;
};

}  // namespace

// The colours go into the SVG data before PictureView parses it, so a change of colour needs a new
// widget.
QWidget* bellPicture(double height, const QColor& ink, const QColor& badge) {
  QFile file(QStringLiteral(":/meridale/ui/vectors/bell.svg"));
  file.open(QIODevice::ReadOnly);
  const SvgIdColorMapper colours({{QStringLiteral("bell"), ink},
                                  {QStringLiteral("clapper"), ink},
                                  {QStringLiteral("badge"), badge}});
  return new PictureView(colours.apply(file.readAll()), height);
}

NotificationsReminder::NotificationsReminder(const SettingsPageServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_watcher(new NotificationSettingsWatcher(services, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  connect(m_watcher, &NotificationSettingsWatcher::changed, this, [this] { follow(); });
  startDetached(readFlag());
  // Hides the banner until both inputs are there. It also picks up an answer that the watcher got
  // before the connection above was made.
  follow();
}

QCoro::Task<> NotificationsReminder::readFlag() {
  const QPointer<NotificationsReminder> self(this);
  auto read = VellStorage::instance().getBool(kBannerKey);
  const std::optional<bool> flag = co_await std::move(read);
  if (!self) co_return;
  // A close tap that came first stays.
  if (!m_flagRead) m_flag = flag;
  m_flagRead = true;
  follow();
}

// Both inputs must have arrived, so the banner does not flash up and vanish at start. Authorized
// settings win over the flag, and a flag that was never stored counts as true.
bool NotificationsReminder::wanted() const {
  const auto& settings = m_watcher->settings();
  if (!settings || !m_flagRead) return false;
  if (settings->authorizationStatus == AuthorizationStatus::authorized) return false;
  return m_flag.value_or(true);
}

void NotificationsReminder::follow() {
  // The card is built before the widget becomes visible; once built it is kept while hidden and
  // reused.
  if (wanted() && !m_card) build();
  setVisible(wanted());
}

void NotificationsReminder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // build() does nothing without a localization scope, so a banner that had none earlier gets its
  // card here.
  if (wanted() && !m_card) build();
}

void NotificationsReminder::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && m_card) build();
}

// Makes a complete card from the current theme and texts and puts it in place of the old one, if
// there is one. m_close and m_card then point to the new widgets, so pointers from card() and
// closeControl() do not outlast a rebuild.
void NotificationsReminder::build() {
  if (!LocalizationScope::find(this)) return;
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  const AppLocalizations& texts = AppLocalizations::of(this);

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  row->setSpacing(kBannerGap);
  row->addWidget(bellPicture(kBellPictureHeight, colors.onTertiaryContainer, theme.badge), 0,
                 Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* title = new QLabel(texts.servicesUiEnableNotifications());
  applyTextStyle(title, {14, 500, 0, 1.0, colors.onTertiaryContainer}, theme.fontFamily);
  auto* description = new QLabel(texts.settingsNotificationsBannerRemindersDescription());
  description->setWordWrap(true);
  applyTextStyle(description, {12, 300, 0, 1.0, colors.onTertiaryContainer}, theme.fontFamily);
  text->addWidget(title);
  text->addWidget(description);
  // The stretch gives the text the spare width, which keeps the divider and the close control at
  // the far edge.
  row->addLayout(text, 1);
  auto* divider = new QWidget;
  divider->setFixedWidth(1);
  // A plain QWidget paints its Window colour only with this set; without it the divider would be
  // invisible.
  divider->setAutoFillBackground(true);
  QPalette line = divider->palette();
  line.setColor(QPalette::Window, withOpacity(colors.onTertiaryContainer, 0.2));
  divider->setPalette(line);
  row->addWidget(divider);

  VellWell::Options closeOptions;
  closeOptions.onTap = [this] {
    // The choice is set in memory first, so follow() hides the banner at once without waiting for
    // the write. Setting m_flagRead keeps a read still under way from putting the old value back.
    m_flag = false;
    m_flagRead = true;
    startDetached(VellStorage::instance().setBool(kBannerKey, false));
    follow();
  };
  // 24 / 2 + 4 = 16.
  closeOptions.borderRadius = allCorners(kBannerCloseSize / 2 + 4);
  closeOptions.tooltip = texts.entityUiDismiss();
  auto* closeIcon = new KitIcon("close", kBannerCloseSize, colors.onTertiaryContainer);
  m_close = new VellWell(closeIcon, std::move(closeOptions));
  m_close->setObjectName("closeBanner");
  m_close->setAccessibleName(texts.entityUiDismiss());
  row->addWidget(m_close, 0, Qt::AlignVCenter);

  VellWell::Options cardOptions;
  cardOptions.onTap = [this] {
    // The settings are read at the time of the tap, so an answer that came after the card was
    // built counts.
    startDetached(actOnNotificationTap(this, m_watcher->settings(), m_services));
  };
  cardOptions.borderRadius = allCorners(kCardRadius);
  cardOptions.color = colors.tertiaryContainer;
  auto* card = new VellWell(content, std::move(cardOptions));
  card->setObjectName("notificationsBanner");
  card->setCursor(Qt::PointingHandCursor);

  auto* holder = static_cast<QVBoxLayout*>(layout());
  if (m_card) {
    // Replacing keeps the card's place above the bottom gap, which is added with the first card
    // alone. The old card is deleted later so that a handler running in it can return.
    holder->replaceWidget(m_card, card);
    m_card->deleteLater();
  } else {
    holder->addWidget(card);
    holder->addSpacing(kBottomGap);
  }
  m_card = card;
}

}  // namespace meridale
