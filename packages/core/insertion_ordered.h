#pragma once

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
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

/// Whether two maps hold the same entries, in any order.
template <class V>
bool sameMap(const TextMap<V>& a, const TextMap<V>& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
    const auto it = b.find(entry.first);
    return it != b.end() && it->second == entry.second;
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
