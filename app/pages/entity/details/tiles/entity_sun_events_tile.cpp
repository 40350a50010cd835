/*
 * Builds the rows for sunrise, high noon and sunset from one small table, looped over once in the
 * constructor. Each time of day goes through eventTime() to become a moment in the entity's zone
 * and is then formatted by the user's settings. The icons draw from a shared store of SVG
 * renderers and are recoloured as they paint. Nothing is updated later, so another day or entity
 * needs a new tile.
 */
#include "app/pages/entity/details/tiles/entity_sun_events_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <memory>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

// Resources of a static library are registered by hand, once.
static void registerSunVectors() { Q_INIT_RESOURCE(ui_resources); }

namespace meridale {

namespace {

QSvgRenderer& sunVector(const QString& name) {
  // The static's initialiser registers the resources once, before the first renderer opens its
  // path.
  static const bool registered = (registerSunVectors(), true);
  Q_UNUSED(registered);
  static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
  // operator[] adds a null pointer for a new name, which the test below fills; later icons of that
  // name reuse the renderer.
  auto& renderer = renderers[name];
  if (!renderer)
    renderer = std::make_unique<QSvgRenderer>(":/meridale/ui/vectors/" + name + ".svg");
  return *renderer;
}

// A hairline in the middle of `height`: a taller divider only adds space around its line.
QWidget* sunDivider(int height, const AppTheme& theme) {
  auto* space = new QWidget;
  space->setFixedHeight(height);
  auto* column = new QVBoxLayout(space);
  column->setContentsMargins(0, 0, 0, 0);
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, theme.divider);
  line->setPalette(palette);
  // The alignment keeps the line from being placed at the top: a divider 9 high has 4 pixels above
  // it and 4 below.
  column->addWidget(line, 0, Qt::AlignVCenter);
  return space;
}

}  // namespace

SunEventIcon::SunEventIcon(const QString& name, double height, QColor color, QWidget* parent)
    : QWidget(parent), m_name(name), m_height(height), m_color(color) {
  setFixedSize(sizeHint());
}

// Scales the width with the height: a drawing of 30 by 20 at height 16 is 16 * 30 / 20 = 24 wide.
// Without a usable natural height the icon is square. Fractions round up so that no edge is cut
// off.
QSize SunEventIcon::sizeHint() const {
  const QSizeF natural = sunVector(m_name).defaultSize();
  const double width =
      natural.height() > 0 ? m_height * natural.width() / natural.height() : m_height;
  return {int(std::ceil(width)), int(std::ceil(m_height))};
}

void SunEventIcon::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // Tinting happens in a separate image, because SourceIn on the widget itself would also work on
  // what is already painted there. An icon of 24 by 16 at a ratio of 2 gets 48 by 32 pixels.
  QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the image is drawn.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sunVector(m_name).render(&p, QRectF(QPointF(), QSizeF(image.size())));
    // The drawing's own colours give way to the tint; its coverage stays.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), m_color);
  }
  // Set only after the rendering, which counts in device pixels; set earlier, it would scale the
  // drawing twice.
  image.setDevicePixelRatio(ratio);
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), image);
}

ZonedTime EntitySunEventsTile::eventTime(const Zone& zone, std::int64_t nowMs,
                                         std::chrono::seconds sinceMidnight) {
  // Only the date is taken from this; the time of day comes from `sinceMidnight`. 23400 seconds
  // give hour 6, minute 390 % 60 = 30 and second 0.
  const CivilTime today = zone.fieldsAt(nowMs);
  const auto total = sinceMidnight.count();
  CivilTime fields{.year = today.year, .month = today.month, .day = today.day};
  fields.hour = int(total / 3600);
  fields.minute = int(total / 60 % 60);
  fields.second = int(total % 60);
  return zone.at(zone.instantOf(fields));
}

EntitySunEventsTile::EntitySunEventsTile(const Entity& entity, const SettingsBox& settings,
                                         std::int64_t nowMs, EntitySunEventsTileOptions options,
                                         QWidget* parent)
    : QWidget(parent) {
  const QWidget* context = parent ? parent : this;
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  // Both the user location and the zone are dereferenced unchecked, so the entity must have them.
  const LocationModel& location = *entity.userLocation();
  const ZonePtr zone = entity.location();
  const QColor faint = withOpacity(theme.colors.onSurface, 0.7);
  AppTheme::TextStyle labelStyle = options.labelStyle.value_or(theme.bodyMedium);
  if (!labelStyle.color.isValid()) labelStyle.color = theme.colors.onSurface;

  struct Row {
    QString label;
    const char* vector;
    std::optional<std::chrono::seconds> time;
    // A reference into `options`, which lives until the constructor ends, as the rows do.
    const EntitySunEventsTileOptions::ValueBuilder& builder;
  };
  const Row rows[] = {
      {texts.entitySunriseLabel(), "sunrise", location.sunrise(), options.sunriseValue},
      {texts.entityHighNoonLabel(), "sun", location.noon(), options.solarNoonValue},
      {texts.entitySunsetLabel(), "sunset", location.sunset(), options.sunsetValue},
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const Row& row : rows) {
    // m_rows is empty only on the first pass, so three rows get two dividers.
    if (!m_rows.isEmpty()) column->addWidget(sunDivider(options.dividerHeight, theme));
    auto* label = new QLabel(row.label);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, labelStyle, theme.fontFamily);
    QWidget* value = row.builder ? row.builder(this) : nullptr;
    QString timeText;
    // Reached without a builder and also when the builder returned null.
    if (!value) {
      value = new QWidget;
      auto* line = new QHBoxLayout(value);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      line->addWidget(new SunEventIcon(row.vector, 16, faint));
      if (row.time)
        timeText = AppDateFormat::of(context, settings).time(eventTime(*zone, nowMs, *row.time));
      line->addWidget(detailsTextLabel(timeText, context, faint));
    }
    // Added for built values as well, so that m_times and m_rows share their indexes.
    m_times << timeText;
    auto* tile = new EntityInfoTile(
        {.labelView = label,
         .valueView = value,
         .height =
             options.fixedHeight ? std::optional<int>(EntityInfoTile::kRowHeight) : std::nullopt,
         .alignment = Qt::AlignTop},
        this);
    m_rows << tile;
    column->addWidget(tile);
  }
}

}  // namespace meridale
