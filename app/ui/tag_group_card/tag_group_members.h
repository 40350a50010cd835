#pragma once

#include <QList>
#include <string>
#include <vector>

#include "packages/core/account.h"
#include "packages/core/entity.h"

namespace meridale {

/// The entities of `entities`, in their order, whose tag slot carries any of `tags`; an entity
/// without a slot is no member.
QList<Entity> tagGroupMembers(const QList<Entity>& entities, const TagSlots& tagSlots,
                              const std::vector<std::string>& tags);

}  // namespace meridale
