/*
 * Puts entity lists into a chosen order and gathers the tags their entities carry. A keyed sort
 * first computes one key per entity, in list order, then sorts indices by those keys and builds a
 * new list from them, leaving the input as it was. The name fallback used for sorting is also what
 * the entity search takes as its first key, so both go by the same name.
 */
#include "app/pages/home/entity_order.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <numeric>
#include <unordered_set>
#include <vector>

namespace meridale {

namespace {

// Empty text counts as blank, since all_of holds for an empty range. Taking unsigned char keeps
// UTF-8 bytes above 127 positive in the comparisons.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Sorts once by precomputed keys, so each entity's key is read once per sort.
template <class Key>
QList<Entity> sortedByKey(const QList<Entity>& entities, std::vector<Key> keys) {
  std::vector<qsizetype> order(static_cast<std::size_t>(entities.size()));
  std::iota(order.begin(), order.end(), 0);
  // Indices are sorted rather than entities, which cannot be assigned. The stable sort is what
  // keeps entities with equal keys in their given order.
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });
  std::vector<Entity> sorted;
  sorted.reserve(order.size());
  for (const qsizetype index : order) sorted.push_back(entities.at(index));
  return toEntityList(sorted);
}

// QString compares by UTF-16 code units, with no collation.
QString locationNameOf(const Entity& entity) {
  return QString::fromStdString(entity.userLocation()->name());
}

std::chrono::seconds offsetAt(const ZonePtr& zone, std::int64_t nowMs) {
  return zone->periodAt(nowMs).offset;
}

std::chrono::seconds entityOffsetAt(const Entity& entity, std::int64_t nowMs) {
  // A zone the database lacks sorts as UTC rather than breaking the list.
  if (!entity.knowsZone()) return std::chrono::seconds(0);
  return offsetAt(entity.location(), nowMs);
}

}  // namespace

std::string nameOrLocationName(const Entity& entity) {
  const auto& name = entity.name();
  if (name && !isBlank(*name)) return *name;
  return entity.userLocation()->name();
}

QList<Entity> sortEntities(const QList<Entity>& entities, SortBy sortBy, const ZonePtr& myZone,
                           std::int64_t nowMs) {
  switch (sortBy) {
    case SortBy::custom:
      return entities;
    case SortBy::name: {
      std::vector<QString> keys;
      for (const Entity& e : entities)
        keys.push_back(QString::fromStdString(nameOrLocationName(e)));
      return sortedByKey(entities, std::move(keys));
    }
    case SortBy::locationName: {
      std::vector<QString> keys;
      for (const Entity& e : entities) keys.push_back(locationNameOf(e));
      return sortedByKey(entities, std::move(keys));
    }
    case SortBy::timeFromMe: {
      if (!myZone) return entities;
      const std::chrono::seconds reference = offsetAt(myZone, nowMs);
      // (behind, difference): false sorts first, so those not behind lead.
      std::vector<std::pair<bool, std::chrono::seconds>> keys;
      for (const Entity& e : entities) {
        // With the reference at +6:00, a zone at +5:30 differs by -1800 s, truncates to 0 hours
        // and gets (false, -1800 s), ahead of the reference zone's own (false, 0). A zone at +5:00
        // gets (true, -3600 s) and sorts after both.
        const std::chrono::seconds difference = entityOffsetAt(e, nowMs) - reference;
        // Truncated toward zero to whole hours: half an hour behind is not behind.
        const bool behind = std::chrono::duration_cast<std::chrono::hours>(difference).count() < 0;
        keys.emplace_back(behind, difference);
      }
      return sortedByKey(entities, std::move(keys));
    }
  }
  return entities;
}

TextSet liveTagsOf(const QList<Entity>& entities, const Account& account) {
  std::unordered_set<std::string> listed;
  for (const Entity& e : entities) listed.insert(e.id());
  TextSet tags;
  std::unordered_set<std::string> seen;
  // The loop follows the account's slots, not the entity list, so re-sorting the entities leaves
  // the tag order alone.
  for (const auto& [entityId, slot] : account.tags()) {
    if (!listed.count(entityId)) continue;
    for (const std::string& tag : slot)
      if (seen.insert(tag).second) tags.push_back(tag);
  }
  return tags;
}

}  // namespace meridale
