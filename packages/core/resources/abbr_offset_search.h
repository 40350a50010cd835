#pragma once

#include <string_view>
#include <vector>

#include "packages/core/abbr_utc_offset.h"

namespace meridale {

/// Turns abbreviation search text into fixed UTC offsets: a bare abbreviation ("est") gives the
/// table's own entries; one with an offset ("IST+1:30") gives an entry shifted by that offset
/// for each of the abbreviation's entries, then every table entry with the shifted offset
/// (floored to the half hour). Derived entries outside UTC−12:00..UTC+14:00 are left out.
/// Never fails: text that names no abbreviation of the table gives an empty list.
std::vector<AbbrUTCOffset> findRelatedAbbrUTCOffsets(std::string_view text);

}  // namespace meridale
