#pragma once

#include <memory>
#include <vector>

#include "app/ui/sky/sky_day.h"
#include "app/ui/sky/sky_frame.h"

namespace meridale {

class SkyTimeline;
using SkyTimelinePtr = std::shared_ptr<const SkyTimeline>;

/// One day of a place as a function from the hour to its sky: gradient anchors around the
/// 24-hour ring, interpolated in between, and a star opacity. Immutable; built once per day and
/// kept in a process-wide cache of 64 entries (first in, first out). User-interface thread only.
class SkyTimeline {
 public:
  static constexpr std::size_t kCacheCapacity = 64;

  /// The timeline of the day: the cached one (a hit does not refresh its place), else a new
  /// one that enters the cache, evicting the oldest entry when the cache is full.
  static SkyTimelinePtr of(const SkyDay& day);

  /// The timeline of the default day.
  static SkyTimelinePtr fallback();

  /// The star opacity of a day with a sunrise and a sunset: 0.6 at midnight, falling linearly
  /// to 0 at noon and back.
  static double baseStarOpacityAt(double hour);

  const SkyDay& day() const { return m_day; }
  /// Anchor hours in [0, 24), ascending, and their gradients in the same order.
  const std::vector<double>& hours() const { return m_hours; }
  const std::vector<SkyGradient>& gradients() const { return m_gradients; }

  /// The gradient at any hour (wrapped onto the day).
  SkyGradient gradientAt(double hour) const;
  /// The star opacity at any hour.
  double starOpacityAt(double hour) const;
  /// The gradient and star opacity at any hour.
  SkyFrame frameAt(double hour) const;

  /// Timelines are equal when their days are.
  friend bool operator==(const SkyTimeline& a, const SkyTimeline& b) { return a.m_day == b.m_day; }

  /// Builds without the cache; use `of`.
  explicit SkyTimeline(const SkyDay& day);

 private:
  SkyDay m_day;
  std::vector<double> m_hours;
  std::vector<SkyGradient> m_gradients;
};

}  // namespace meridale
