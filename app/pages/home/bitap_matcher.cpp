#include "app/pages/home/bitap_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace meridale {

BitapMatcher::BitapMatcher(QString pattern, Settings settings)
    : m_pattern(std::move(pattern)), m_settings(settings) {
  const int length = static_cast<int>(m_pattern.size());
  if (length == 0 || length > kMaxPatternLength)
    throw std::invalid_argument("BitapMatcher: pattern length must be 1 to 32");
  for (int i = 0; i < length; ++i) {
    const char16_t unit = m_pattern.at(i).unicode();
    const std::uint32_t bit = 1u << (length - 1 - i);
    if (unit < m_asciiMasks.size()) {
      m_asciiMasks[unit] |= bit;
      continue;
    }
    auto it = std::find_if(m_otherMasks.begin(), m_otherMasks.end(),
                           [unit](const auto& entry) { return entry.first == unit; });
    if (it == m_otherMasks.end())
      m_otherMasks.emplace_back(unit, bit);
    else
      it->second |= bit;
  }
}

std::uint32_t BitapMatcher::maskOf(char16_t unit) const {
  if (unit < m_asciiMasks.size()) return m_asciiMasks[unit];
  for (const auto& [other, mask] : m_otherMasks)
    if (other == unit) return mask;
  return 0;
}

double BitapMatcher::scoreAt(int errors, int position) const {
  const double accuracy = static_cast<double>(errors) / static_cast<double>(m_pattern.size());
  const int proximity = std::abs(m_settings.location - position);
  if (m_settings.distance == 0) return proximity ? 1.0 : accuracy;
  return accuracy + static_cast<double>(proximity) / m_settings.distance;
}

std::optional<double> BitapMatcher::score(QStringView text) const {
  const int m = static_cast<int>(m_pattern.size());
  const int n = static_cast<int>(text.size());
  const int location = std::clamp(m_settings.location, 0, n);
  double threshold = m_settings.threshold;
  bool found = false;

  // An exact occurrence bounds how many errors are still worth trying. Scores grow with the
  // distance from the location, so the occurrence nearest to it is the one that counts.
  const qsizetype after = text.indexOf(m_pattern, location);
  const qsizetype before = location > 0 ? text.lastIndexOf(m_pattern, location) : -1;
  for (const qsizetype at : {after, before}) {
    if (at < 0) continue;
    const double exact = scoreAt(0, static_cast<int>(at));
    if (exact <= threshold) {
      threshold = exact;
      found = true;
    }
  }

  const std::uint32_t matchBit = 1u << (m - 1);
  std::vector<std::uint32_t> previous;
  std::vector<std::uint32_t> current;
  int windowMax = m + n;
  for (int errors = 0; errors < m; ++errors) {
    // The widest distance from the location at which this many errors can still beat the
    // best score so far.
    int windowMin = 0;
    int window = windowMax;
    while (windowMin < window) {
      if (scoreAt(errors, location + window) <= threshold)
        windowMin = window;
      else
        windowMax = window;
      window = (windowMax - windowMin) / 2 + windowMin;
    }
    windowMax = window;

    int start = std::max(1, location - window + 1);
    const int finish = std::min(location + window, n) + m;
    current.assign(static_cast<std::size_t>(finish) + 2, 0);
    current[finish + 1] = (1u << errors) - 1;
    for (int j = finish; j >= start; --j) {
      const std::uint32_t unitMask = j - 1 < n ? maskOf(text[j - 1].unicode()) : 0;
      std::uint32_t state = ((current[j + 1] << 1) | 1) & unitMask;
      if (errors > 0) state |= (((previous[j + 1] | previous[j]) << 1) | 1) | previous[j + 1];
      current[j] = state;
      if (!(state & matchBit)) continue;
      const double matched = scoreAt(errors, j - 1);
      if (matched > threshold) continue;
      threshold = matched;
      found = true;
      const int at = j - 1;
      // Past the location, the mirror position is as far from it on the other side.
      if (at <= location) break;
      start = std::max(1, 2 * location - at);
    }
    // One more error cannot beat the best score.
    if (scoreAt(errors + 1, location) > threshold) break;
    std::swap(previous, current);
  }
  if (!found) return std::nullopt;
  return threshold;
}

}  // namespace meridale
