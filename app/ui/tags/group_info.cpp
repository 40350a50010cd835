#include "app/ui/tags/group_info.h"

#include <algorithm>
#include <string_view>
#include <numeric>
#include <unordered_map>

#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

// Where a zone stands at one moment; a group's members share a few zones.
struct ZoneAt {
  double dayFraction = 0;  // whole seconds since local midnight / 86400
  std::int64_t offsetMs = 0;
};

ZoneAt zoneAt(const Zone& zone, std::int64_t atMs) {
  const CivilTime local = zone.fieldsAt(atMs);
  const int seconds = local.hour * 3600 + local.minute * 60 + local.second;
  return {seconds / 86400.0, std::int64_t(zone.periodAt(atMs).offset.count()) * 1000};
}

QString groupLabelOf(const Entity& entity) {
  const auto name = entity.displayName();
  return QString::fromStdString(name ? *name : entity.userLocation()->name());
}

}  // namespace

GroupInfo calculateGroupInfo(const QList<Entity>& entities, const TimeControlsStore* timeControls,
                             const Entity& me, std::int64_t nowMs) {
  GroupInfo info;
  const auto custom = timeControls ? timeControls->customDateTime() : std::nullopt;
  info.referenceMs = custom && timeControls->isCustom() ? custom->instantMs : nowMs;

  // Keyed by id: the user may also be listed, maybe as a copy adjusted to another zone, and is
  // counted once. A later entry takes the earlier one's place with its own values.
  std::unordered_map<std::string_view, std::size_t> placeOf;
  std::vector<const Entity*> entries;
  entries.reserve(std::size_t(entities.size()) + 1);
  const auto add = [&](const Entity& entity) {
    const auto [at, isNew] = placeOf.try_emplace(entity.id(), entries.size());
    if (isNew) {
      entries.push_back(&entity);
    } else {
      entries[at->second] = &entity;
    }
  };
  for (const Entity& entity : entities) add(entity);
  add(me);
  // A member whose zone cannot be resolved has no time to count.
  std::vector<const Entity*> members;
  members.reserve(entries.size());
  for (const Entity* entry : entries)
    if (entry->knowsZone()) members.push_back(entry);

  // Without the user's own zone the sums are taken in UTC.
  const ZonePtr myZone = me.knowsZone() ? me.location() : ZoneDatabase::utc();
  const std::int64_t myOffset =
      std::int64_t(myZone->periodAt(info.referenceMs).offset.count()) * 1000;
  std::vector<std::int64_t> differences;
  differences.reserve(members.size());
  info.points.reserve(members.size());
  // Keyed by the zone itself: the same zone, the same answer.
  std::unordered_map<const Zone*, std::pair<ZonePtr, ZoneAt>> zones;
  for (const Entity* member : members) {
    const Entity& entity = *member;
    ZonePtr zone = entity.location();
    const Zone* key = zone.get();
    auto found = zones.find(key);
    if (found == zones.end()) {
      const ZoneAt at = zoneAt(*zone, info.referenceMs);
      found = zones.emplace(key, std::pair{std::move(zone), at}).first;
    }
    const ZoneAt& at = found->second.second;
    info.points.push_back({entity, at.dayFraction, groupLabelOf(entity)});
    differences.push_back(at.offsetMs - myOffset);
  }

  // Entities cannot be assigned: sort indices, then build the list whole.
  std::vector<std::size_t> order(info.points.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return info.points[i].value; });
  std::vector<Entity> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(info.points[i].entity);
  info.sortedEntities = QList<Entity>(sorted.begin(), sorted.end());

  info.average = info.median = {info.referenceMs, myZone};
  const auto count = std::int64_t(differences.size());
  if (count == 0) return info;
  const std::int64_t mean =
      std::accumulate(differences.begin(), differences.end(), std::int64_t(0)) / count;
  std::ranges::sort(differences);
  const std::int64_t median = count % 2 ? differences[count / 2]
                                        : (differences[count / 2 - 1] + differences[count / 2]) / 2;
  info.average = {info.referenceMs + mean, myZone};
  info.median = {info.referenceMs + median, myZone};
  return info;
}

}  // namespace meridale
