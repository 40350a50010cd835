#pragma once

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "packages/tamsel/record_equality.h"

namespace meridale {

// Sets and maps of records keep their insertion order (their JSON is written in it) but compare
// and hash regardless of it.

/// A set of texts in insertion order, without repeats.
using TextSet = std::vector<std::string>;

/// A map from text keys in insertion order.
template <class V>
using TextMap = nlohmann::ordered_map<std::string, V>;

/// The texts without repeats, each kept at its first place.
inline TextSet uniqueTexts(const std::vector<std::string>& texts) {
  TextSet result;
  for (const auto& text : texts) {
    if (std::find(result.begin(), result.end(), text) == result.end()) result.push_back(text);
  }
  return result;
}

/// Whether two sets hold the same texts, in any order.
inline bool sameSet(const TextSet& a, const TextSet& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(),
                     [&](const auto& t) { return std::find(b.begin(), b.end(), t) != b.end(); });
}

/// Finds the keys of a TextMap, which itself finds by scanning its entries, in constant time.
/// Valid while the map is unchanged.
template <class V>
class TextMapIndex {
 public:
  explicit TextMapIndex(const TextMap<V>& map) : m_map(map) {
    m_positions.reserve(map.size());
    for (std::size_t i = 0; i < map.size(); ++i)
      m_positions.emplace(std::string_view((map.begin() + std::ptrdiff_t(i))->first), i);
  }
  /// The value at `key`, or null.
  const V* find(std::string_view key) const {
    const auto found = m_positions.find(key);
    return found == m_positions.end() ? nullptr
                                      : &(m_map.begin() + std::ptrdiff_t(found->second))->second;
  }

 private:
  const TextMap<V>& m_map;
  std::unordered_map<std::string_view, std::size_t> m_positions;
};

/// Whether two maps hold the same entries, in any order.
template <class V>
bool sameMap(const TextMap<V>& a, const TextMap<V>& b) {
  if (a.size() != b.size()) return false;
  const TextMapIndex<V> index(b);
  return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
    const V* value = index.find(entry.first);
    return value && *value == entry.second;
  });
}

/// The order-independent hash of a set.
inline std::size_t setHash(const TextSet& set) { return detail::unorderedHash(set); }

/// The order-independent hash of a map.
template <class V>
std::size_t mapHash(const TextMap<V>& map) {
  std::size_t sum = 0;
  for (const auto& [key, value] : map) {
    std::size_t entry = hashValue(key);
    hashCombine(entry, hashValue(value));
    sum += entry;
  }
  std::size_t seed = map.size();
  hashCombine(seed, sum);
  return seed;
}

}  // namespace meridale
