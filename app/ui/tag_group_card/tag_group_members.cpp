/*
 * Filters a list of entities down to those whose tag slot shares at least one tag with the
 * selection, looking each slot up by entity id and keeping the input order.
 */
#include "app/ui/tag_group_card/tag_group_members.h"

#include <algorithm>
#include <vector>

namespace meridale {

QList<Entity> tagGroupMembers(const QList<Entity>& entities, const TagSlots& tagSlots,
                              const std::vector<std::string>& tags) {
  // Entities cannot be assigned, which appending to a QList needs; collect them first.
  std::vector<Entity> members;
  members.reserve(std::size_t(entities.size()));
  const TextMapIndex<std::vector<std::string>> slotIndex(tagSlots);
  for (const Entity& entity : entities) {
    const std::vector<std::string>* slot = slotIndex.find(entity.id());
    if (!slot) continue;
    // With no selected tags this is false for each entity, so the result is empty.
    const bool carries = std::ranges::any_of(
        tags, [&](const std::string& tag) { return std::ranges::find(*slot, tag) != slot->end(); });
    if (carries) members.push_back(entity);
  }
  return QList<Entity>(members.begin(), members.end());
}

}  // namespace meridale
