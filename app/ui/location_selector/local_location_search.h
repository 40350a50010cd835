#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "packages/core/abbr_group_model.h"
#include "packages/core/country.h"
#include "packages/core/country_model.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"

namespace meridale {

// The location search's offline half: results from the compiled-in world tables and the zone
// database, computed on the UI thread at each keystroke, ranking, and reading coordinates out
// of typed text. The zone database of the UI thread must be loaded before the first call.

/// Abbreviation groups, offsets, zones and countries for `query`, sorted by similarity to it;
/// empty for a coordinate query.
std::vector<LocationModelPtr> computeImmediateResults(const QString& query);

/// Groups whose abbreviation or a part of whose label equals the query (case ignored), or whose
/// standard or daylight name contains it; in table order.
std::vector<std::shared_ptr<const AbbrGroupModel>> searchAbbrGroups(const QString& query);

/// The fixed offsets the abbreviation table relates to the query ("IST", "EST+1").
std::vector<std::shared_ptr<const TimezoneOffsetModel>> searchForUTCOffset(const QString& query);

/// Zones for a query holding a "/": those the whole query or one of its tokens (split at "_",
/// blanks and "-") starts, or starts one of their tokens, case ignored; best match first, ties
/// in table order.
std::vector<std::shared_ptr<const TimezoneModel>> searchForTimezone(const QString& query);

/// Countries whose name starts with the query or whose code equals it (case ignored), each with
/// its first zone.
std::vector<std::shared_ptr<const CountryModel>> searchForCountries(const QString& query);

/// Sorts by descending similarity of each location's key text to the query; stable.
void sortBySimilarity(const QString& query, std::vector<LocationModelPtr>& locations);

/// The Dice coefficient of the two texts' UTF-16 bigrams after white space is removed: 1 for
/// equal texts, 0 when one is empty or a single character.
double textSimilarity(const QString& first, const QString& second);

/// The text a chosen location puts into the search field; empty for none.
QString getSearchTextForLocation(const LocationModel* location);

/// The numbers of a coordinate query in text order, latitude first: decimals, or degrees with
/// minutes and seconds (40°42′51″), a direction letter or word next to a number setting its
/// sign (S and W negative). Empty with fewer than two numbers and for a UTC-offset text
/// ("utc+5:30", "+05:30").
std::vector<double> extractCoordinates(const QString& text);

/// Whether the text reads as a UTC offset or a time of day ("utc+5:30", "IST+1:30", "+05:30").
bool isUtcOffsetText(const QString& text);

/// Every zone name of the zone database, in its order.
const std::vector<std::string>& allTzLocations();

/// The countries table without the zones the zone database lacks, and without the rows left
/// with none; built on first use.
const std::vector<Country>& searchableCountries();

}  // namespace meridale
