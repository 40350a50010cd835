/*
 * Keeps the picked moment, its entity and the user's zone in bindable properties, and derives the
 * focal zone and the custom flag from the entity through a chain of bindings. Writes go into the
 * properties, whose notifiers raise the revision and emit the signals. The constructor fills in
 * the initial state before it adds the notifiers, so a new store starts at revision 0 and emits
 * nothing for that state.
 */
#include "app/ui/time_controls/time_controls.h"

#include <stdexcept>

#include "packages/tamsel_ui/action_guard.h"

namespace meridale {

bool TimeControls::sameZoneName(const ZonePtr& a, const ZonePtr& b) {
  // With one side null this compares the pointers and gives false; with both null it gives true.
  if (!a || !b) return a == b;
  return a->name() == b->name();
}

TimeControls::TimeControls(TimeControlsInitialState initial, QObject* parent)
    : QObject(parent), m_myLocation(ZoneByName{std::move(initial.myLocation)}) {
  // Checked on the property because the argument has been moved from by now.
  if (!m_myLocation.value().zone) throw std::invalid_argument("TimeControls needs a zone");
  m_customDateTime = std::move(initial.customDateTime);
  m_focalEntity = hold(std::move(initial.focalEntity));
  // Both derive from the entity alone, so a new moment on the same entity leaves them be.
  m_focalLocation.setBinding([this] {
    const auto& entity = m_focalEntity.value().entity;
    // An entity that does not know its zone gives a null zone here, so isCustom() is false for it.
    return ZoneByName{entity && entity->knowsZone() ? entity->location() : nullptr};
  });
  m_isCustom.setBinding([this] { return m_focalLocation.value().zone != nullptr; });

  m_customDateTimeNotifier = m_customDateTime.addNotifier([this] {
    ++m_revision;
    emit customDateTimeChanged();
  });
  m_focalEntityNotifier = m_focalEntity.addNotifier([this] {
    ++m_revision;
    emit focalEntityChanged();
    emit focalLocationChanged();
  });
  m_myLocationNotifier = m_myLocation.addNotifier([this] {
    ++m_revision;
    emit myLocationChanged();
  });
  m_isCustomNotifier = m_isCustom.addNotifier([this] {
    ++m_revision;
    emit isCustomChanged();
  });
}

TimeControls::EntityByValue TimeControls::hold(std::optional<Entity> entity) {
  if (!entity) return {};
  return {std::make_shared<const Entity>(std::move(*entity))};
}

void TimeControls::assignCustomDateTime(std::optional<ZonedMoment> time) {
  m_customDateTime = std::move(time);
}

void TimeControls::assignFocalEntity(std::optional<Entity> entity) {
  m_focalEntity = hold(std::move(entity));
}

void TimeControls::setCustomDateTime(std::optional<ZonedMoment> time,
                                     std::optional<Entity> entity) {
  // The guard spans both writes, so observers do not see the new moment beside the old entity.
  ActionGuard action("TimeControls.setCustomDateTime");
  if (!time) entity.reset();
  m_customDateTime = std::move(time);
  m_focalEntity = hold(std::move(entity));
}

void TimeControls::setMyLocation(ZonePtr location) {
  if (!location) return;
  ActionGuard action("TimeControls.setMyLocation");
  m_myLocation = ZoneByName{std::move(location)};
}

QString TimeControls::toString() const {
  const auto zoneText = [](const ZonePtr& zone) {
    return zone ? QString::fromStdString(zone->name()) : QStringLiteral("null");
  };
  const auto& moment = m_customDateTime.value();
  const auto& entity = m_focalEntity.value().entity;
  // One arg() call fills all the places in a single pass, so a "%2" inside the entity's JSON stays
  // as text.
  return QStringLiteral(
             "customDateTime: %1,\nfocalEntity: %2,\nmyLocation: %3,\nfocalLocation: %4,\n"
             "isCustom: %5")
      .arg(moment ? moment->toString() : QStringLiteral("null"),
           entity ? QString::fromStdString(entity->toJson().dump()) : QStringLiteral("null"),
           zoneText(myLocation()), zoneText(focalLocation()),
           isCustom() ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace meridale
