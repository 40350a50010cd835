/*
 * Groups the flat list of JSON records by abbreviation and shares one table, built on first use
 * and kept until the program ends.
 */
#include "packages/core/resources/abbreviations_table.h"

#include <stdexcept>

#include "packages/core/resources/reference_resource.h"

namespace meridale {

namespace {

constexpr const char* kResourceFile = "abbr_utc_offsets.json";
constexpr const char* kGmtKey = "GMT";

}  // namespace

AbbreviationsTable AbbreviationsTable::fromJson(const nlohmann::ordered_json& entries) {
  AbbreviationsTable table;
  for (const auto& item : entries) {
    AbbrUTCOffset entry = AbbrUTCOffset::fromJson(item);
    // The index holds positions in m_keys, not pointers, so it stays right when the vector grows;
    // a repeated abbreviation gets its first position back.
    const auto [it, added] = table.m_index.try_emplace(entry.abbr, table.m_keys.size());
    if (added) table.m_keys.push_back({entry.abbr, {}});
    // The move comes last because the lines above still read entry.abbr.
    table.m_keys[it->second].entries.push_back(std::move(entry));
  }
  return table;
}

const std::vector<AbbrUTCOffset>* AbbreviationsTable::find(std::string_view abbr) const {
  const auto it = m_index.find(abbr);
  return it == m_index.end() ? nullptr : &m_keys[it->second].entries;
}

AbbreviationsTable readAbbreviationsTable() {
  return AbbreviationsTable::fromJson(readReferenceResource(kResourceFile));
}

const AbbreviationsTable& abbrUtcOffsets() {
  static const AbbreviationsTable table = readAbbreviationsTable();
  return table;
}

const AbbrUTCOffset& gmtOffsetFromUTC() {
  // Needs a GMT key in the table; the reference stays valid because the shared table is never
  // changed.
  static const AbbrUTCOffset& entry = abbrUtcOffsets().find(kGmtKey)->front();
  return entry;
}

}  // namespace meridale
