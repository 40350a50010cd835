#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace meridale {

/// A map from text keys to values kept in order of use, least recently used first; holds at
/// most `capacity` entries and evicts the one used longest ago.
template <typename V>
class LruCache {
 public:
  static constexpr std::size_t kCapacity = 256;

  explicit LruCache(std::size_t capacity = kCapacity) : m_capacity(capacity) {}

  /// The key's value, moved to the most-recently-used end; when absent, `make()` is stored.
  template <typename Make>
  V& putIfAbsent(std::string_view key, Make&& make) {
    if (auto it = m_index.find(key); it != m_index.end()) {
      m_entries.splice(m_entries.end(), m_entries, it->second);
      return it->second->second;
    }
    m_entries.emplace_back(std::string(key), make());
    auto last = std::prev(m_entries.end());
    m_index.emplace(std::string_view(last->first), last);
    if (m_entries.size() > m_capacity) {
      m_index.erase(std::string_view(m_entries.front().first));
      m_entries.pop_front();
    }
    return last->second;
  }

  bool contains(std::string_view key) const { return m_index.contains(key); }
  std::size_t size() const { return m_entries.size(); }

  /// The keys, least recently used first.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& entry : m_entries) out.push_back(entry.first);
    return out;
  }

 private:
  using Entries = std::list<std::pair<std::string, V>>;
  std::size_t m_capacity;
  Entries m_entries;
  // Keys view the strings held in m_entries, whose nodes never move.
  std::unordered_map<std::string_view, typename Entries::iterator> m_index;
};

}  // namespace meridale
