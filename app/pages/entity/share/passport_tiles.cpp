/*
 * Builds the small rows of a passport card: the values of a daily event, the branding row and the
 * divider. An event tile creates its three labels first and fills them in refreshTexts, which runs
 * again when the wall clock reports a change. The branding row paints its logo itself from one
 * shared image, while its layout just keeps the room free. Time and number formats follow the
 * localization scope around the widget, or the settings where there is none.
 */
#include "app/pages/entity/share/passport_tiles.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/entity/details/tiles/entity_sun_events_tile.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/services/crash_reporting/package_info.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/day_fraction.h"
#include "meridale_config.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so this wrapper has to stay outside
// meridale.
static void initShareResources() { Q_INIT_RESOURCE(share_resources); }

namespace meridale {

namespace {

constexpr const char* kLogoAsset = ":/assets/meridale_logo_512x.png";
constexpr int kEventIconHeight = 16;
constexpr int kLogoHeight = 24;
constexpr double kLogoRadius = 6;

// The label has no parent until its layout is installed on a widget, so the theme is read from
// `themed` and not from the label.
QLabel* tileLabel(const QString& text, double px, int weight, const QColor& color,
                  const QWidget* themed, double letterSpacing = 0) {
  auto* label = new QLabel(text);
  QFont font(ThemeProvider::themeOf(themed).fontFamily);
  font.setPixelSize(qRound(px));
  font.setWeight(fontWeightForAxis(weight));
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

AppDateFormat dateFormatAt(const QWidget* view, const SettingsBox& settings) {
  return LocalizationScope::find(view) ? AppDateFormat::of(view, settings)
                                       : AppDateFormat::detached(settings);
}

AppNumberFormat numberFormatAt(const QWidget* view, const SettingsBox& settings) {
  if (const LocalizationScope* scope = LocalizationScope::find(view))
    return AppNumberFormat::forLocale(scope->locale(), &settings);
  return AppNumberFormat::detached(settings);
}

// Decoded once: every card shows the same small logo.
const QImage& brandingLogo() {
  static const QImage logo = [] {
    // The logo's path resolves only once the resources are registered, so this comes before the
    // reader.
    registerShareResources();
    QImageReader reader(QString::fromLatin1(kLogoAsset));
    // Both sides are forced to 128, whatever the shape of the file. A failed read gives a null
    // image, which stays cached and which the painting skips.
    reader.setScaledSize(QSize(EntityPassportBrandingTile::kLogoDecodeSide,
                               EntityPassportBrandingTile::kLogoDecodeSide));
    return reader.read();
  }();
  return logo;
}

}  // namespace

void registerShareResources() {
  // The comma expression turns the void call into a value, so the static's one-time initialization
  // can run it.
  static const bool registered = (initShareResources(), true);
  Q_UNUSED(registered);
}

// Copies the entity but keeps a reference to the box, which has to outlive the tile.
EntityPassportEventTile::EntityPassportEventTile(const Entity& entity, QString icon,
                                                 std::chrono::seconds offset, Box& box,
                                                 QWidget* parent)
    : QWidget(parent), WallClockStateMixin(this), m_entity(entity), m_offset(offset), m_box(box) {
  const QColor onSurface = ThemeProvider::colorSchemeOf(this).onSurface;
  m_time = tileLabel({}, 12, 600, onSurface, this);
  m_time->setObjectName("eventTime");
  m_last = tileLabel({}, 10, 400, withOpacity(onSurface, 0.7), this);
  m_next = tileLabel({}, 10, 400, withOpacity(onSurface, 0.7), this);
  // Writes into all three labels, so they must exist by now.
  refreshTexts();

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (QLabel* label : {m_time, m_last, m_next}) label->setAlignment(Qt::AlignRight);
  column->addWidget(m_time, 0, Qt::AlignRight);
  column->addSpacing(2);
  column->addWidget(m_last, 0, Qt::AlignRight);
  column->addWidget(m_next, 0, Qt::AlignRight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addLayout(column);
  row->addWidget(new SunEventIcon(icon, kEventIconHeight, withOpacity(onSurface, 0.7)), 0,
                 Qt::AlignVCenter);
  initWallClock();
}

void EntityPassportEventTile::wallClockChanged() { refreshTexts(); }

void EntityPassportEventTile::refreshTexts() {
  const SettingsBox settings(m_box);
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Read once, so that the time and both durations belong to the same moment.
  const std::int64_t now = EntityPassportUtils::nowMs();
  const ZonePtr zone = m_entity.location();
  const std::int64_t seconds = m_offset.count();
  // The offset is split into clock fields and set on today's date in the entity's zone: 22530 s
  // gives 22530 / 3600 = 6, 22530 / 60 % 60 = 15 and 22530 % 60 = 30, so 06:15:30.
  const ZonedTime event = zonedCopy(zone->at(now), *zone,
                                    {.hour = int(seconds / 3600),
                                     .minute = int(seconds / 60 % 60),
                                     .second = int(seconds % 60),
                                     .millisecond = 0});
  const EventTimes times = EntityPassportUtils::calculateEventTimes(m_entity, m_offset, now);
  const AppNumberFormat numbers = numberFormatAt(this, settings);
  m_time->setText(dateFormatAt(this, settings).time(event));
  m_last->setText(
      texts.entityUiEventLast(EntityPassportUtils::formatDuration(times.last, texts, numbers)));
  m_next->setText(
      texts.entityUiEventNext(EntityPassportUtils::formatDuration(times.next, texts, numbers)));
}

QString EntityPassportEventTile::timeText() const { return m_time->text(); }
QString EntityPassportEventTile::lastText() const { return m_last->text(); }
QString EntityPassportEventTile::nextText() const { return m_next->text(); }

EntityPassportBrandingTile::EntityPassportBrandingTile(QWidget* parent) : QWidget(parent) {
  m_logo = brandingLogo();
  const QColor onSurface = ThemeProvider::colorSchemeOf(this).onSurface;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  // A spacer item gets no layout spacing of its own: the gap to the name is added here.
  row->addSpacing(kLogoHeight + row->spacing());
  auto* name = tileLabel(QStringLiteral("Meridale"), 12, 600, onSurface, this);
  name->setObjectName("brandName");
  row->addWidget(name);
  row->addStretch(1);
  // No address where none is configured rather than one nobody owns.
  if (const QString product = deploymentSetting("MERIDALE_PRODUCT_URL", MERIDALE_PRODUCT_URL);
      !product.isEmpty()) {
    auto* address = tileLabel(product, 10, 400, onSurface, this, 0.5);
    address->setObjectName("brandAddress");
    row->addWidget(address);
  }
  // The logo is painted, not laid out, so its height is reserved here: 24 plus two margins of 8
  // gives 40.
  setMinimumHeight(kLogoHeight + 16);
}

void EntityPassportBrandingTile::paintEvent(QPaintEvent*) {
  if (m_logo.isNull()) return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // At the row's start, where the layout leaves it room in either direction.
  const double x = isRightToLeft() ? width() - 8 - kLogoHeight : 8;
  // In a row 300 wide the box starts at 8, or at 300 - 8 - 24 = 268 when the layout runs from
  // right to left.
  const QRectF box(x, (height() - kLogoHeight) / 2.0, kLogoHeight, kLogoHeight);
  // Filled through the rounded outline rather than clipped: a clip path has aliased edges.
  QBrush logo(m_logo);
  // 128 image pixels shrink to 24, a scale of 0.1875. The scale applies first and the translation
  // after it; the other way round the offset would be scaled too, and the texture would not start
  // at the box's corner.
  const double scale = kLogoHeight / double(m_logo.width());
  logo.setTransform(QTransform::fromScale(scale, scale) *
                    QTransform::fromTranslate(box.x(), box.y()));
  painter.setPen(Qt::NoPen);
  painter.fillPath(
      Shapes::roundedSuperellipse(box, {kLogoRadius, kLogoRadius, kLogoRadius, kLogoRadius}), logo);
}

QWidget* passportDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget fills itself with its palette's Window colour only when this is set.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, ThemeProvider::themeOf(parent).divider);
  line->setPalette(palette);
  return line;
}

}  // namespace meridale
