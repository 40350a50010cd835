#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "packages/core/abbr_utc_offset.h"

namespace meridale {

/// The compiled-in time-zone abbreviations with their UTC offsets: an ordered map from an
/// abbreviation (2 to 5 upper-case letters) to its entries. Immutable once built.
class AbbreviationsTable {
 public:
  struct Key {
    std::string abbr;
    std::vector<AbbrUTCOffset> entries;  // never empty
  };

  /// Groups a list of entries by abbreviation, keys in order of first appearance. Throws the
  /// entry reader's error when an element is not an AbbrUTCOffset record.
  static AbbreviationsTable fromJson(const nlohmann::ordered_json& entries);

  /// The keys in table order, each with its entries in list order.
  const std::vector<Key>& keys() const { return m_keys; }

  /// The entries of the abbreviation (exact, case-sensitive), or null when the table lacks it.
  const std::vector<AbbrUTCOffset>* find(std::string_view abbr) const;

 private:
  std::vector<Key> m_keys;
  std::map<std::string, std::size_t, std::less<>> m_index;
};

/// The shared table, read from the compiled-in data on first use.
const AbbreviationsTable& abbrUtcOffsets();

/// The table's single GMT entry ("GMT", "Greenwich Mean Time", "UTC±00", 0 minutes).
const AbbrUTCOffset& gmtOffsetFromUTC();

/// Reads the compiled-in table anew; abbrUtcOffsets() keeps the first result.
AbbreviationsTable readAbbreviationsTable();

}  // namespace meridale
