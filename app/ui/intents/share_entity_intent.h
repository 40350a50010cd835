#pragma once

#include "packages/core/entity.h"

namespace meridale {

/// Asks the root view to open the share sheet of an entity.
struct ShareEntityIntent {
  Entity entity;
};

}  // namespace meridale
