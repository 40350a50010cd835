#include "app/pages/entity/add/new_entity_keys.h"

#include "app/ui/theme/entity_flavours.h"

namespace meridale {

namespace {
// The face icons lead the icon table.
constexpr int kFaceIcons = 6;
}  // namespace

NewEntityKeys drawNewEntityKeys(QRandomGenerator& random) {
  const auto icon = random.bounded(kFaceIcons);
  // The last colour is grey, too dull for a new card.
  const auto color = random.bounded(int(EntityFlavours::kColorKeys.size()) - 1);
  return {EntityFlavours::kIconKeys[icon].key, EntityFlavours::kColorKeys[color].key};
}

}  // namespace meridale
