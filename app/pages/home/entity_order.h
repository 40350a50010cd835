#pragma once

#include <QList>
#include <cstdint>
#include <string>
#include <vector>

#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "packages/core/entity_sources.h"
#include "packages/core/insertion_ordered.h"
#include "packages/zones/zone.h"

namespace meridale {

/// The entities as a list. Entities cannot be assigned, so lists of them are only ever built
/// whole, never appended to.
inline QList<Entity> toEntityList(const std::vector<Entity>& entities) {
  return QList<Entity>(entities.begin(), entities.end());
}

/// The entity's stored name, or its location's name when the stored name is missing or blank,
/// as the entity's title shows it.
std::string nameOrLocationName(const Entity& entity);

/// A copy of `entities` in the order of `sortBy`; equal keys keep their order. Names compare
/// by UTF-16 code units (every upper-case Latin letter before every lower-case one).
/// `timeFromMe` compares the zones' UTC offsets at `nowMs` with that of `myZone`: those less
/// than a whole hour behind come first, then those behind, each ascending by the difference.
/// Without `myZone` it keeps the given order.
QList<Entity> sortEntities(const QList<Entity>& entities, SortBy sortBy, const ZonePtr& myZone,
                           std::int64_t nowMs);

/// The tags the listed entities carry: the account's tag slots in their stored order, skipping
/// the slots of unlisted entities, each tag at its first appearance.
TextSet liveTagsOf(const QList<Entity>& entities, const Account& account);

}  // namespace meridale
