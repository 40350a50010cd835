#include "app/ui/time_controls/effective_time_controls_provider.h"

#include <QVBoxLayout>

#include "app/ui/time_controls/time_controls.h"
#include "app/utils/system_timezone.h"
#include "packages/local_timezone/local_timezone.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/zones/zone_database.h"

namespace meridale {

ZonePtr deviceZone() {
  try {
    const auto zone = LocalTimezone::getTimeZone();
    if (const auto* named = dynamic_cast<const NamedLocalTimezone*>(zone.get())) {
      if (auto found = ZoneDatabase::current().find(named->canonicalId())) return found;
    }
  } catch (const std::exception&) {
    // An unreadable device zone falls back to the system's current offset below.
  }
  return getSystemTimezoneLocation();
}

EffectiveTimeControlsProvider::EffectiveTimeControlsProvider(QWidget* child,
                                                             UserZoneSource userZone,
                                                             QWidget* parent)
    : QWidget(parent) {
  ZonePtr initial = userZone();
  m_store = new TimeControlsStore({initial ? initial : deviceZone()}, this);
  AncestorLookup::provide(this, m_store);
  // Follows later users only; a sign-out (null) keeps the last zone.
  m_userReaction = std::make_unique<Reaction<ZonePtr>>(
      std::move(userZone), [this](const ZonePtr& zone) { m_store->setMyLocation(zone); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

// The reaction stops before the store goes; the store itself needs no disposal.
EffectiveTimeControlsProvider::~EffectiveTimeControlsProvider() { m_userReaction.reset(); }

}  // namespace meridale
