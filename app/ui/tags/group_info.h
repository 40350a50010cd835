#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/ui/time_controls/time_controls.h"
#include "packages/core/entity.h"

namespace meridale {

/// An entity's wall time as a fraction of its own day, with the name to show by it.
struct GroupTimePoint {
  Entity entity;
  double value = 0;  // whole seconds since local midnight / 86400
  QString label;
};

/// A group of entities summed up at one moment: where each stands in its day, and the group's
/// average and median time in the user's zone.
struct GroupInfo {
  std::int64_t referenceMs = 0;
  /// The members, then the user, each once (by entity id), in that order; a repeated id keeps
  /// the first place and the last values.
  std::vector<GroupTimePoint> points;
  /// The same entities by ascending point value.
  QList<Entity> sortedEntities;
  ZonedMoment average;
  ZonedMoment median;
};

/// Sums up `entities` and `me` at the custom moment of `timeControls` (when it is set and
/// custom) or at `nowMs`. Each zone's offset is taken at that moment, so a moment across a
/// daylight-saving change still gives the right differences.
GroupInfo calculateGroupInfo(const QList<Entity>& entities, const TimeControlsStore* timeControls,
                             const Entity& me, std::int64_t nowMs);

}  // namespace meridale
