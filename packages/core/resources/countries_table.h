#pragma once

#include <functional>
#include <string>
#include <vector>

#include "packages/core/country.h"

namespace meridale {

/// The compiled-in countries table: one row for each country or territory of the tz database's
/// country table, in ISO code order (South Sudan after Sudan), read on first use and then shared
/// by every reader. The rows never change.
const std::vector<Country>& countries();

/// Reads the compiled-in rows anew; countries() keeps the first result.
std::vector<Country> readCountries();

/// A copy of the rows with every zone that `isKnownZone` rejects removed, leaving out the rows
/// that have no zone left; the shared rows stay as they are.
std::vector<Country> searchableCountries(
    const std::function<bool(const std::string&)>& isKnownZone);

}  // namespace meridale
