#pragma once

#include <string>
#include <vector>

#include "packages/core/entity.h"

namespace meridale {

/// Asks the root view to open the share sheet of a tag group: its tags and members.
struct ShareBulkTagEntityIntent {
  std::vector<std::string> tags;
  std::vector<Entity> entities;
};

}  // namespace meridale
