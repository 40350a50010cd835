#pragma once

namespace meridale {

// The place table file, shared by its generator and its reader. Normalised names are those of
// normalizePlaceName; prefixes are searched as ranges on their indexes.
inline constexpr const char* kPlaceTableSchema =
    "CREATE TABLE places ("
    " id INTEGER PRIMARY KEY, name TEXT NOT NULL, ascii_name TEXT NOT NULL,"
    " normalized_name TEXT NOT NULL, intermediate_name TEXT, country_name TEXT,"
    " country_code TEXT NOT NULL, latitude REAL NOT NULL, longitude REAL NOT NULL,"
    " timezone TEXT NOT NULL, population INTEGER NOT NULL, lite INTEGER NOT NULL);"
    "CREATE TABLE alternate_names ("
    " place_id INTEGER NOT NULL REFERENCES places(id), name TEXT NOT NULL,"
    " normalized_name TEXT NOT NULL);"
    "CREATE TABLE metadata (key TEXT PRIMARY KEY, value);";

inline constexpr const char* kPlaceTableIndexes =
    "CREATE INDEX places_by_name ON places (normalized_name);"
    "CREATE INDEX alternates_by_name ON alternate_names (normalized_name, place_id);"
    "CREATE INDEX alternates_by_place ON alternate_names (place_id, normalized_name);";

}  // namespace meridale
