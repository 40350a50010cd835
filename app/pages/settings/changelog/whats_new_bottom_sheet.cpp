/*
 * Builds the sheet that presents one release: a sky card with the version, the release date, a
 * short divider and the notes, all scrolling beneath a fixed header with the close button. Its
 * show function opens it as a modal sheet and finishes once that is closed. The sky's hour comes
 * from a generator seeded with the release date, so a release keeps its hour. Resizing places the
 * scroll area and the header over each other and rebuilds the mask that fades the content out
 * under the header.
 */
#include "app/pages/settings/changelog/whats_new_bottom_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/settings/changelog/markdown_style_sheet.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/sky/sky.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"

namespace meridale {

namespace {

constexpr int kWhatsNewIconSize = 24;
constexpr QRgb kHeaderIconColor = 0xFF2196F3;
constexpr double kReleaseNotesSize = 16;
constexpr double kReleaseNotesSpacing = 2;
constexpr double kVersionSize = 48;
constexpr double kReleasedOnOpacity = 0.7;
constexpr int kSkyCardSideInset = 16;
constexpr int kWhatsNewSectionGap = 16;
// The fade: opacities at 0, ¼, ½, ¾ and all of the header's height from the sheet's top.
constexpr double kFadeOpacities[] = {0, 0.15, 0.4, 0.7, 1};

// The label is made without a parent; the layout it is added to gives it one.
QLabel* sheetLabel(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

// The seed is the date in microseconds, so one second after the epoch gives 1,000,000. Dates
// before 1970 are negative and wrap into the unsigned seed, which is well defined. How the
// distribution maps the draw is up to the standard library, so the hour may differ between
// platforms.
int WhatsNewBottomSheet::randomHourFor(const QDateTime& date) {
  std::mt19937_64 random(static_cast<std::uint64_t>(date.toMSecsSinceEpoch() * 1000));
  return std::uniform_int_distribution<int>(0, 23)(random);
}

int WhatsNewBottomSheet::randomHour() {
  if (!m_randomHour) {
    // Same seed and range as randomHourFor, and this is the generator's first draw; both must stay
    // so for the two to agree. The hour is then kept, so later calls do not draw again.
    m_random.emplace(static_cast<std::uint64_t>(m_changelog.date.toMSecsSinceEpoch() * 1000));
    m_randomHour = std::uniform_int_distribution<int>(0, 23)(*m_random);
  }
  return *m_randomHour;
}

QCoro::Task<> WhatsNewBottomSheet::show(QWidget* context, Box& settings, Changelog changelog) {
  QCoro::Task<QVariant> closed = showStupidBottomSheet(
      [&settings, changelog, context] {
        return new WhatsNewBottomSheet(settings, changelog, context);
      },
      context);
  co_await std::move(closed);
}

WhatsNewBottomSheet::WhatsNewBottomSheet(Box& settings, Changelog changelog, const QWidget* context,
                                         QWidget* parent)
    : QWidget(parent), m_changelog(std::move(changelog)) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);

  m_content = new QWidget;
  auto* column = new QVBoxLayout(m_content);
  // The top inset equals the header's height, so before any scrolling the sky card starts just
  // below the header.
  column->setContentsMargins(0, kContentInset, 0, kContentInset);
  column->setSpacing(0);
  column->addWidget(buildSkyCard(context));
  column->addSpacing(kWhatsNewSectionGap);

  const AppDateFormat dates = AppDateFormat::of(context, SettingsBox(settings));
  // The release is a moment in time; the day shown is the one it falls on in the device's zone.
  const QString date = dates.longDate(deviceZone()->at(m_changelog.date.toMSecsSinceEpoch()));
  auto* releasedOn =
      sheetLabel(l10n.changelogReleasedOn(date), theme.bodyMedium.font(theme.fontFamily),
                 withOpacity(theme.colors.onSurface, kReleasedOnOpacity));
  releasedOn->setAlignment(Qt::AlignHCenter);
  releasedOn->setWordWrap(true);
  m_releasedOn = releasedOn;
  column->addWidget(releasedOn);
  column->addSpacing(kWhatsNewSectionGap);

  auto* divider = new QWidget;
  // resizeEvent finds the divider by this name, so the two must match.
  divider->setObjectName("quarterDivider");
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dividerColour = divider->palette();
  dividerColour.setColor(QPalette::Window, theme.divider);
  divider->setPalette(dividerColour);
  column->addWidget(divider, 0, Qt::AlignHCenter);
  column->addSpacing(kWhatsNewSectionGap);

  // Without scrolling of its own the view takes its full height, and the notes move together with
  // the card and the date.
  m_notes = new ChangelogMarkdownView(QString::fromStdString(m_changelog.body),
                                      {.selectable = false, .scrolls = false});
  auto* notesRow = new QHBoxLayout;
  notesRow->setContentsMargins(kBodyInset, 0, kBodyInset, 0);
  notesRow->addWidget(m_notes);
  column->addLayout(notesRow);
  column->addStretch();

  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_scroll->setWidget(m_content);
  makeClearScrollArea(m_scroll, context);
  m_fade = new QGraphicsOpacityEffect(m_scroll->viewport());
  // The effect starts out at 0.7 in Qt, which would dim the whole content; at 1 only the mask has
  // a say.
  m_fade->setOpacity(1.0);
  m_scroll->viewport()->setGraphicsEffect(m_fade);

  m_header = new QWidget(this);
  auto* header = new QHBoxLayout(m_header);
  header->setContentsMargins(kBodyInset, 0, 16, 0);
  header->setSpacing(8);
  header->addWidget(
      new KitIcon("auto_awesome", kWhatsNewIconSize, QColor::fromRgba(kHeaderIconColor)));
  header->addWidget(sheetLabel(l10n.changelogWhatsNew(), theme.titleMedium.font(theme.fontFamily),
                               theme.colors.onSurface));
  header->addStretch();
  SecondaryButton::Options close;
  close.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  close.fixedSize = QSize(kCloseSize, kCloseSize);
  close.icon = "close";
  close.iconOnlySize = QSize(kCloseSize, kCloseSize);
  m_close = new SecondaryButton(std::move(close));
  header->addWidget(m_close);
  // The header overlaps the scroll area and has to stay on top for its button to get the clicks.
  m_header->raise();
}

WhatsNewBottomSheet::~WhatsNewBottomSheet() = default;

QWidget* WhatsNewBottomSheet::buildSkyCard(const QWidget* context) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);

  auto* overlay = new QWidget;
  auto* texts = new QVBoxLayout(overlay);
  texts->addStretch();
  // Upper-cased first, so the letter spacing is worked out for the very text that is shown.
  const QString releaseNotesText = l10n.changelogReleaseNotes().toUpper();
  QFont caps(theme.fontFamily);
  caps.setPixelSize(int(kReleaseNotesSize));
  auto* releaseNotes = sheetLabel(
      releaseNotesText, spacedFor(caps, kReleaseNotesSpacing, releaseNotesText), Qt::white);
  releaseNotes->setAlignment(Qt::AlignHCenter);
  texts->addWidget(releaseNotes);
  QFont heavy(theme.fontFamily);
  heavy.setPixelSize(int(kVersionSize));
  heavy.setWeight(QFont::Black);
  auto* version = sheetLabel(l10n.settingsVersionLabel(QString::fromStdString(m_changelog.version)),
                             heavy, Qt::white);
  version->setAlignment(Qt::AlignHCenter);
  texts->addWidget(version);
  texts->addStretch();

  SkyParams params;
  // The day is fixed and only the hour varies from release to release.
  params.time = QDateTime(QDate(2025, 6, 19), QTime(randomHour(), 0));
  params.transition = NoneSkyTransition{};
  m_sky = new Sky(overlay, params);
  m_sky->setFixedHeight(kSkyHeight);
  // The sky gets its size from the layout, so its rounded clip is set from eventFilter at each
  // resize.
  m_sky->installEventFilter(this);

  auto* card = new QWidget;
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(kSkyCardSideInset, 0, kSkyCardSideInset, 0);
  row->addWidget(m_sky);
  return card;
}

QSize WhatsNewBottomSheet::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : 400;
  const int height = m_content->heightForWidth(width);
  // A layout without height-for-width answers -1, and the plain size hint is used then.
  return {width, height > 0 ? height : m_content->sizeHint().height()};
}

void WhatsNewBottomSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_scroll->setGeometry(rect());
  m_header->setGeometry(0, 0, width(), kContentInset);
  // A sheet 400 wide gets a divider of 100.
  if (QWidget* divider = m_content->findChild<QWidget*>("quarterDivider"))
    divider->setFixedWidth(width() / 4);
  placeFade();
}

bool WhatsNewBottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_sky && event->type() == QEvent::Resize) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(m_sky->rect()), kSkyRadius, kSkyRadius);
    m_sky->setClipPath(clip);
  }
  // The resize is only watched, not consumed, so the sky still handles it.
  return QWidget::eventFilter(watched, event);
}

void WhatsNewBottomSheet::placeFade() {
  QLinearGradient mask(0, 0, 0, kContentInset);
  const int stops = int(std::size(kFadeOpacities));
  // Five opacities spread over four equal steps: the third sits at 0.5 with an alpha of 0.4 × 255
  // = 102. Below the last stop the gradient keeps its final colour, so content under the header's
  // edge stays fully opaque.
  for (int i = 0; i < stops; ++i)
    mask.setColorAt(double(i) / (stops - 1),
                    QColor(0, 0, 0, int(std::lround(kFadeOpacities[i] * 255))));
  if (m_fade) m_fade->setOpacityMask(QBrush(mask));
}

}  // namespace meridale
