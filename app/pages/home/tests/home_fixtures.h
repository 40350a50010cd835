#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/home/entity_order.h"
#include "packages/core/entity.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"

// Entities placed by zone or by fixed offset, and the two instants the home tests read.
namespace meridale::home_test {

// 2026-01-15 and 2026-07-15, 12:00 UTC: winter and summer in the north.
inline constexpr std::int64_t kJanuary = 1768478400000;
inline constexpr std::int64_t kJuly = 1784116800000;

inline LocationModelPtr zoneNamed(const std::string& name) {
  return std::make_shared<TimezoneModel>(name);
}

inline LocationModelPtr fixedOffset(const std::string& abbr, int minutes) {
  return std::make_shared<TimezoneOffsetModel>(AbbrUTCOffset{abbr, abbr, abbr, minutes}, minutes);
}

inline Entity placed(const std::string& id, LocationModelPtr where,
                     std::optional<std::string> name = std::nullopt,
                     std::optional<std::string> photoUrl = std::nullopt) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::move(where),
                {.name = std::move(name), .photoUrl = std::move(photoUrl)});
}

inline std::vector<std::string> idsOf(const QList<Entity>& entities) {
  std::vector<std::string> ids;
  for (const Entity& e : entities) ids.push_back(e.id());
  return ids;
}

}  // namespace meridale::home_test
