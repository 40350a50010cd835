/*
 * Lays one entity out as a column of widgets and puts that column on a sky. The constructor
 * settles the time store first, because the inner card and the sky both read it. It then builds
 * the column, hands it to the sky, and lets refreshSky fill in the sky's place and moment. An
 * observer repeats that last step when the store's moment changes. The detail rows take the
 * current time instead, so a custom moment moves the card and the sky but not them.
 */
#include "app/pages/entity/share/entity_passport_card.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/pages/entity/details/tiles/entity_sun_events_tile.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/pages/entity/share/passport_tiles.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/sky/sky.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

namespace {

// The labels of the event rows: the surrounding style at 16.
AppTheme::TextStyle eventLabelStyle(const QWidget* themed) {
  AppTheme::TextStyle style = ThemeProvider::themeOf(themed).bodyMedium;
  style.size = 16;
  style.color = ThemeProvider::colorSchemeOf(themed).onSurface;
  return style;
}

// The same instant, written with the offset in force at the entity's place at that instant. With
// an offset of 19800 seconds, instant 0 reads 05:30 on 1 January 1970. The entity must know its
// zone, as location() is dereferenced unchecked; refreshSky returns before calling this otherwise.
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
  // A store made here is a child of the card and goes with it. One passed in stays the caller's,
  // and the QPointer turns null if it is destroyed first.
  if (!m_store) {
    const std::optional<Entity> user = environment.user ? environment.user() : std::nullopt;
    m_store = new TimeControlsStore(
        TimeControlsInitialState{user && user->knowsZone() ? user->location() : deviceZone()},
        this);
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
  // The column as a whole lies on m_sky, so the inner card must not paint a second one.
  card.showSky = false;
  card.readOnly = m_params.readOnly;
  card.showSolarEvents = true;
  card.onTimeChanged = [] {};
  card.showContextMenu = true;
  // The card goes to others: a difference from the sharer's own zone means nothing to them.
  card.hideTimeDifference = true;
  card.timeControls = m_store;
  m_entityCard = new EntityCard(m_entity, std::move(card), *environment.settings, content);
  column->addWidget(m_entityCard);

  if (m_params.showDetails) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const LocationModel& location = *m_entity.userLocation();
    const AppTheme& theme = ThemeProvider::themeOf(this);
    const AppTheme::TextStyle labelStyle = eventLabelStyle(this);
    Box& box = *environment.settings;
    // The event rows are times in the entity's zone; without it the card shares none.
    if (m_entity.knowsZone()) {
      auto* midnight = new QLabel(texts.entityUiMidnight());
      midnight->setFont(labelStyle.font(theme.fontFamily));
      QPalette palette = midnight->palette();
      palette.setColor(QPalette::WindowText, labelStyle.color);
      midnight->setPalette(palette);
      column->addWidget(new EntityInfoTile(
          {.labelView = midnight,
           .valueView =
               new EntityPassportEventTile(m_entity, "moon-01", std::chrono::seconds(0), box, this),
           .alignment = Qt::AlignTop},
          this));
      // This test is what allows the unchecked dereferences of sunrise, noon and sunset below.
      if (location.hasSolarEvents()) {
        column->addWidget(passportDivider(this));
        column->addSpacing(8);
        const Entity entity = m_entity;
        // Each factory keeps its own copy of the entity but only a reference to the settings box,
        // so the box must outlive the rows.
        const auto valueOf = [entity, &box](const char* icon, std::chrono::seconds offset) {
          return [entity, &box, icon, offset](QWidget* context) -> QWidget* {
            return new EntityPassportEventTile(entity, icon, offset, box, context);
          };
        };
        EntitySunEventsTileOptions rows;
        rows.sunriseValue = valueOf("sunrise", *location.sunrise());
        rows.solarNoonValue = valueOf("sun", *location.noon());
        rows.sunsetValue = valueOf("sunset", *location.sunset());
        rows.fixedHeight = false;
        rows.labelStyle = labelStyle;
        rows.dividerHeight = 16;
        column->addWidget(new EntitySunEventsTile(m_entity, SettingsBox(box),
                                                  EntityPassportUtils::nowMs(), rows, this));
        column->addSpacing(8);
      }
    }
    // Outside the zone test: a detailed card of an entity without a zone still ends with its
    // branding.
    column->addWidget(passportDivider(this));
    column->addWidget(new EntityPassportBrandingTile(this));
  }

  m_sky = new Sky(content, {}, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_sky);
  // Square corners need no clip beyond the sky's own rectangle; an effect would render the
  // whole card off screen once more.
  if (m_params.rounded) {
    // The effect has to be in place before the filter, because clip() casts the sky's graphics
    // effect without checking it. A square card installs neither, so clip() does not run for it.
    m_sky->setGraphicsEffect(new TransformEffect(m_sky));
    m_sky->installEventFilter(this);
  }
  refreshSky();
  new WidgetObserver(
      this,
      [this] {
        // These reads cover the two store values refreshSky uses; a further value used there
        // belongs here too. The store may be gone by now, hence the check.
        if (!m_store) return;
        (void)m_store->customDateTime();
        (void)m_store->isCustom();
      },
      [this] { refreshSky(); });
}

EntityPassportCard::~EntityPassportCard() = default;

// The search goes through the whole widget tree, so tiles nested inside the sun-events tile are
// found as well. The constructor adds none without details or without a known zone.
QList<EntityPassportEventTile*> EntityPassportCard::eventTiles() const {
  return findChildren<EntityPassportEventTile*>();
}

// Builds the parameters afresh each time, so nothing from an earlier moment lingers. Without a
// custom moment the time is left unset.
void EntityPassportCard::refreshSky() {
  SkyParams sky;
  sky.transition = NoneSkyTransition{};
  sky.useMinGradientHeight = false;
  sky.muted = false;
  // Without its zone the entity has no sky of its own: any other would tell a time.
  sky.opacity = m_entity.knowsZone() ? 1 : 0;
  if (!m_entity.knowsZone()) {
    m_sky->setParams(std::move(sky));
    return;
  }
  sky.location = m_entity.userLocation();
  if (m_store && m_store->isCustom())
    if (const auto custom = m_store->customDateTime())
      sky.time = inZoneOf(m_entity, custom->instantMs);
  m_sky->setParams(std::move(sky));
}

bool EntityPassportCard::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends the resize event once the widget has its new size, so clip() can read it. The event
  // is passed on, not consumed.
  if (watched == m_sky && event->type() == QEvent::Resize) clip();
  return QWidget::eventFilter(watched, event);
}

void EntityPassportCard::clip() { clipToRoundedCorners(m_sky, kRadius); }

}  // namespace meridale
