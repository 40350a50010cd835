#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace meridale {

// Hashing that matches record equality over an ordered field list: lists hash in order, sets
// and maps regardless of order, absent optionals differ from present ones. A record with a
// `std::size_t hash() const` member hashes through it.

/// Mixes a hash into a running seed.
inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashValue(const T& value);

namespace detail {

template <class T>
concept HasHashMember = requires(const T& t) {
  { t.hash() } -> std::convertible_to<std::size_t>;
};

// Order-independent: the sum of the element hashes, mixed with the size.
template <class Container>
std::size_t unorderedHash(const Container& c) {
  std::size_t sum = 0;
  for (const auto& element : c) sum += hashValue(element);
  std::size_t seed = c.size();
  hashCombine(seed, sum);
  return seed;
}

template <class Container>
std::size_t orderedHash(const Container& c) {
  std::size_t seed = c.size();
  for (const auto& element : c) hashCombine(seed, hashValue(element));
  return seed;
}

template <class T>
struct Hasher {
  std::size_t operator()(const T& value) const {
    if constexpr (HasHashMember<T>) {
      return value.hash();
    } else {
      return std::hash<T>{}(value);
    }
  }
};

template <class T>
struct Hasher<std::optional<T>> {
  std::size_t operator()(const std::optional<T>& value) const {
    return value ? hashValue(*value) * 31 + 1 : 0;
  }
};

template <class A, class B>
struct Hasher<std::pair<A, B>> {
  std::size_t operator()(const std::pair<A, B>& value) const {
    std::size_t seed = hashValue(value.first);
    hashCombine(seed, hashValue(value.second));
    return seed;
  }
};

template <class T, class... R>
struct Hasher<std::vector<T, R...>> {
  std::size_t operator()(const std::vector<T, R...>& v) const { return orderedHash(v); }
};

template <class T, class... R>
struct Hasher<std::set<T, R...>> {
  std::size_t operator()(const std::set<T, R...>& v) const { return unorderedHash(v); }
};

template <class T, class... R>
struct Hasher<std::unordered_set<T, R...>> {
  std::size_t operator()(const std::unordered_set<T, R...>& v) const { return unorderedHash(v); }
};

template <class K, class V, class... R>
struct Hasher<std::map<K, V, R...>> {
  std::size_t operator()(const std::map<K, V, R...>& v) const { return unorderedHash(v); }
};

template <class K, class V, class... R>
struct Hasher<std::unordered_map<K, V, R...>> {
  std::size_t operator()(const std::unordered_map<K, V, R...>& v) const { return unorderedHash(v); }
};

}  // namespace detail

/// The hash of one field value.
template <class T>
std::size_t hashValue(const T& value) {
  return detail::Hasher<T>{}(value);
}

/// The hash of a record's fields, in the order of its equality list.
template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
  std::size_t seed = sizeof...(Fields);
  (hashCombine(seed, hashValue(fields)), ...);
  return seed;
}

/// Whether two records are of the same class; a record never equals one of another class.
template <class Base>
bool sameRecordClass(const Base& a, const Base& b) {
  return typeid(a) == typeid(b);
}

}  // namespace meridale
