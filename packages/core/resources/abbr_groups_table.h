#pragma once

#include <memory>
#include <vector>

#include "packages/core/abbr_group_model.h"

namespace meridale {

using AbbrGroupPtr = std::shared_ptr<const AbbrGroupModel>;

/// The compiled-in daylight-saving abbreviation groups (ET, CT, … PYT/PYST), each with the zone
/// that stands for it, read on first use. Rows are shared and never change.
const std::vector<AbbrGroupPtr>& abbrGroups();

/// Reads the compiled-in rows anew; abbrGroups() keeps the first result.
std::vector<AbbrGroupPtr> readAbbrGroups();

}  // namespace meridale
