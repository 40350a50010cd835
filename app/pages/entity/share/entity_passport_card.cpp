#include "app/pages/entity/share/entity_passport_card.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/share/passport_tiles.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/sky/sky.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

namespace {

constexpr const char* kMoonAsset = "assets/vectors/moon-01.svg";
constexpr const char* kSunriseAsset = "assets/vectors/sunrise.svg";
constexpr const char* kNoonAsset = "assets/vectors/sun.svg";
constexpr const char* kSunsetAsset = "assets/vectors/sunset.svg";

QLabel* eventLabel(const QString& text, const QWidget* themed) {
  auto* label = new QLabel(text);
  QFont font(ThemeProvider::themeOf(themed).fontFamily);
  font.setPixelSize(16);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText,
                   withOpacity(ThemeProvider::colorSchemeOf(themed).onSurface, 0.7));
  label->setPalette(palette);
  return label;
}

QDateTime inZoneOf(const Entity& entity, std::int64_t instantMs) {
  const ZonedTime at = entity.location()->at(instantMs);
  return QDateTime::fromMSecsSinceEpoch(at.instantMs, Qt::OffsetFromUTC,
                                        int(at.period.offset.count()));
}

}  // namespace

EntityPassportCard::EntityPassportCard(Entity entity, EntityPassportCardParams params,
                                       const ShareEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_entity(std::move(entity)), m_params(std::move(params)) {
  m_store = m_params.store;
  if (!m_store) {
    const std::optional<Entity> user = environment.user ? environment.user() : std::nullopt;
    m_store = new TimeControlsStore(
        TimeControlsInitialState{user ? user->location() : deviceZone()}, this);
  }

  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(8);

  EntityCardParams card;
  card.height = m_params.height.value_or(kDefaultHeight);
  card.sliderHeight = 70;
  card.bottomWavePadding = 8;
  card.borderRadius = {16, 16, 16, 16};
  card.margin = QMargins();
  card.visualDensity = m_params.visualDensity;
  card.showSky = false;
  card.readOnly = m_params.readOnly;
  card.showSolarEvents = true;
  card.onTimeChanged = [] {};
  card.showContextMenu = true;
  card.timeControls = m_store;
  m_entityCard = new EntityCard(m_entity, std::move(card), *environment.settings, content);
  column->addWidget(m_entityCard);

  if (m_params.showDetails) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const LocationModel& location = *m_entity.userLocation();
    column->addWidget(
        passportRow(eventLabel(texts.entityUiMidnight(), this),
                    new EntityPassportEventTile(m_entity, kMoonAsset, std::chrono::seconds(0),
                                                *environment.settings, this)));
    if (location.hasSolarEvents()) {
      column->addWidget(passportDivider(this));
      const struct {
        QString label;
        const char* asset;
        std::chrono::seconds offset;
      } rows[] = {{texts.entitySunriseLabel(), kSunriseAsset, *location.sunrise()},
                  {texts.entityHighNoonLabel(), kNoonAsset, *location.noon()},
                  {texts.entitySunsetLabel(), kSunsetAsset, *location.sunset()}};
      for (const auto& row : rows) {
        column->addSpacing(8);
        column->addWidget(passportRow(eventLabel(row.label, this),
                                      new EntityPassportEventTile(m_entity, row.asset, row.offset,
                                                                  *environment.settings, this),
                                      nullptr, Qt::AlignTop));
      }
      column->addSpacing(8);
    }
    column->addWidget(passportDivider(this));
    column->addWidget(new EntityPassportBrandingTile(this));
  }

  m_sky = new Sky(content, {}, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_sky);
  m_sky->setGraphicsEffect(new TransformEffect(m_sky));
  refreshSky();
  new WidgetObserver(
      this,
      [this] {
        if (!m_store) return;
        (void)m_store->customDateTime();
        (void)m_store->isCustom();
      },
      [this] { refreshSky(); });
}

EntityPassportCard::~EntityPassportCard() = default;

QList<EntityPassportEventTile*> EntityPassportCard::eventTiles() const {
  return findChildren<EntityPassportEventTile*>();
}

void EntityPassportCard::refreshSky() {
  SkyParams sky;
  sky.location = m_entity.userLocation();
  sky.transition = NoneSkyTransition{};
  sky.useMinGradientHeight = false;
  sky.opacity = 1;
  sky.muted = false;
  if (m_store && m_store->isCustom())
    if (const auto custom = m_store->customDateTime())
      sky.time = inZoneOf(m_entity, custom->instantMs);
  m_sky->setParams(std::move(sky));
}

void EntityPassportCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clip();
}

void EntityPassportCard::clip() {
  auto* effect = static_cast<TransformEffect*>(m_sky->graphicsEffect());
  TransformEffect::Values values;
  values.clip = true;
  if (m_params.rounded)
    values.clipPath =
        Shapes::roundedSuperellipse(QRectF(rect()), {kRadius, kRadius, kRadius, kRadius});
  effect->setValues(values);
}

}  // namespace meridale
