#pragma once

#include <QObject>
#include <QProperty>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "packages/core/entity.h"
#include "packages/core/zoned_moment.h"
#include "packages/zones/zone.h"

namespace meridale {

/// What a new store starts from.
struct TimeControlsInitialState {
  ZonePtr myLocation;
  std::optional<ZonedMoment> customDateTime{};
  std::optional<Entity> focalEntity{};
};

/// The time controls of one screen: an optional picked moment, the entity it was picked on and
/// the user's zone. Reads register as reactive dependencies; writes of an equal value notify
/// nobody, and each action's writes reach observers together.
class TimeControls : public QObject {
  Q_OBJECT
 public:
  /// Throws std::invalid_argument when the initial zone is null.
  explicit TimeControls(TimeControlsInitialState initial, QObject* parent = nullptr);

  std::optional<ZonedMoment> customDateTime() const { return m_customDateTime.value(); }
  std::optional<Entity> focalEntity() const {
    const auto& held = m_focalEntity.value().entity;
    return held ? std::optional<Entity>(*held) : std::nullopt;
  }
  ZonePtr myLocation() const { return m_myLocation.value().zone; }
  /// The focal entity's zone; null without a focal entity.
  ZonePtr focalLocation() const { return m_focalLocation.value().zone; }
  /// True exactly when there is a focal entity; the moment alone does not count.
  bool isCustom() const { return m_isCustom.value(); }

  /// Direct writes, each its own small action.
  void assignCustomDateTime(std::optional<ZonedMoment> time);
  void assignFocalEntity(std::optional<Entity> entity);

  /// Writes a pick: the moment, then the entity. No moment clears both, whatever the entity.
  void setCustomDateTime(std::optional<ZonedMoment> time, std::optional<Entity> entity);
  /// Moves the user's own zone; a null zone is ignored.
  void setMyLocation(ZonePtr location);

  /// Counts the changes of any value: a view that stopped following the store while out of
  /// sight compares it to see whether it must catch up.
  quint64 revision() const { return m_revision; }

  /// The five values, one "name: value" per line.
  QString toString() const;

  /// Zones compare by name (two loads of one zone are the same zone); null equals only null.
  static bool sameZoneName(const ZonePtr& a, const ZonePtr& b);

 signals:
  void customDateTimeChanged();
  void focalEntityChanged();
  void myLocationChanged();
  void focalLocationChanged();
  void isCustomChanged();

 private:
  // Zones compare by name: two loads of one zone are the same zone.
  struct ZoneByName {
    ZonePtr zone;
    friend bool operator==(const ZoneByName& a, const ZoneByName& b) {
      return sameZoneName(a.zone, b.zone);
    }
  };

  // Entities are immutable and not assignable, so the property holds a shared copy.
  struct EntityByValue {
    std::shared_ptr<const Entity> entity;
    friend bool operator==(const EntityByValue& a, const EntityByValue& b) {
      return a.entity && b.entity ? *a.entity == *b.entity : a.entity == b.entity;
    }
  };

  static EntityByValue hold(std::optional<Entity> entity);

  QProperty<std::optional<ZonedMoment>> m_customDateTime;
  QProperty<EntityByValue> m_focalEntity;
  QProperty<ZoneByName> m_myLocation;
  QProperty<ZoneByName> m_focalLocation;
  QProperty<bool> m_isCustom;
  QPropertyNotifier m_customDateTimeNotifier;
  QPropertyNotifier m_focalEntityNotifier;
  QPropertyNotifier m_myLocationNotifier;
  QPropertyNotifier m_isCustomNotifier;
  quint64 m_revision = 0;
};

/// The store a screen owns and hands to the widgets below it (`AncestorLookup`).
class TimeControlsStore final : public TimeControls {
  Q_OBJECT
 public:
  using TimeControls::TimeControls;
};

}  // namespace meridale
