/*
 * Turns a kind of day into gradient anchors around a 24-hour ring and reads the sky at an hour by
 * blending the two anchors on either side. The constructor picks the anchorsOf overload for the
 * day's kind, then wraps and sorts the result into two parallel vectors, which the lookups rely on
 * being ascending. Callers normally enter through the cache in `of`, then ask for frames, which
 * combine the gradient with a separately computed star opacity.
 */
#include "app/ui/sky/sky_timeline.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "app/ui/sky/sky_hours.h"
#include "app/ui/sky/sky_phase.h"

namespace meridale {

namespace {

struct Anchor {
  double hour;
  SkyGradient gradient;
};

std::vector<Anchor> anchorsOf(const SkySolarEvents& day) {
  const double s = day.sunrise, n = day.noon, e = day.sunset;
  // A night shorter than 2.5 hours squeezes the twilight spans into it.
  const double d = std::min(day.nightLength() / 2.5, 1.0);
  // With sunrise 6, noon 12, sunset 18 and d = 1 the anchors fall at 4.75, 5.4, 6, 9, 15, 18, 18.6
  // and 19.25. The outer two take 2.5 * d hours of night, so in a short night they meet but do not
  // cross.
  return {{s - 1.25 * d, gradient(SkyPhase::night)},
          {s - 0.6 * d, gradient(SkyPhase::dawn)},
          {s, gradient(SkyPhase::sunrise)},
          {s + (n - s) / 2, gradient(SkyPhase::morning)},
          {n + (e - n) / 2, gradient(SkyPhase::afternoon)},
          {e, gradient(SkyPhase::sunset)},
          {e + 0.6 * d, gradient(SkyPhase::dusk)},
          {e + 1.25 * d, gradient(SkyPhase::night)}};
}

std::vector<Anchor> anchorsOf(const SkyPolarNight& day) {
  const double h = day.noonHour, w = day.twilight;
  const SkyGradient& night = gradient(SkyPhase::night);
  // The sun stays below the horizon: the dawn blend serves the evening side too.
  const SkyGradient dawn = SkyGradient::lerp(night, gradient(SkyPhase::dawn), w);
  // The 1.25 hours either side of noon match the width of the star dimming in starOpacityAt.
  return {{h - 1.25, night},
          {h - 0.6, dawn},
          {h, SkyGradient::lerp(night, gradient(SkyPhase::sunrise), w)},
          {h + 0.6, dawn},
          {h + 1.25, night}};
}

std::vector<Anchor> anchorsOf(const SkyPolarDay& day) {
  const double h = day.midnightHour;
  // The last six hours of the ring, from h + 18 back to h, are blended by gradientAt's span across
  // midnight.
  return {{h, SkyGradient::lerp(gradient(SkyPhase::sunrise), gradient(SkyPhase::morning),
                                day.strength)},
          {h + 6, gradient(SkyPhase::morning)},
          {h + 18, gradient(SkyPhase::afternoon)}};
}

// Insertion order decides eviction; lookups never reorder.
struct TimelineCache {
  std::unordered_map<SkyDay, SkyTimelinePtr, SkyDayHash> entries;
  std::deque<SkyDay> order;
};

TimelineCache& cache() {
  static TimelineCache instance;
  return instance;
}

}  // namespace

SkyTimeline::SkyTimeline(const SkyDay& day) : m_day(day) {
  std::vector<Anchor> anchors = std::visit([](const auto& d) { return anchorsOf(d); }, day);
  // Wrapping can break the order: a dusk at 24.1 becomes 0.1 and must move to the front.
  for (Anchor& a : anchors) a.hour = wrap24(a.hour);
  std::stable_sort(anchors.begin(), anchors.end(),
                   [](const Anchor& a, const Anchor& b) { return a.hour < b.hour; });
  m_hours.reserve(anchors.size());
  m_gradients.reserve(anchors.size());
  for (const Anchor& a : anchors) {
    m_hours.push_back(a.hour);
    m_gradients.push_back(a.gradient);
  }
}

SkyTimelinePtr SkyTimeline::of(const SkyDay& day) {
  TimelineCache& c = cache();
  if (auto hit = c.entries.find(day); hit != c.entries.end()) return hit->second;
  // `entries` and `order` hold the same days, so both drop the oldest together. Holders of an
  // evicted timeline keep it alive through their shared pointer.
  if (c.entries.size() >= kCacheCapacity) {
    c.entries.erase(c.order.front());
    c.order.pop_front();
  }
  auto timeline = std::make_shared<const SkyTimeline>(day);
  c.entries.emplace(day, timeline);
  c.order.push_back(day);
  return timeline;
}

SkyTimelinePtr SkyTimeline::fallback() { return of(SkySolarEvents::defaultDay()); }

double SkyTimeline::baseStarOpacityAt(double hour) {
  // Hour 6 gives 0.6 * |0.25 * 2 - 1| = 0.3.
  return 0.6 * std::abs(wrap24(hour) / 24.0 * 2.0 - 1.0);
}

SkyGradient SkyTimeline::gradientAt(double x) const {
  double h = wrap24(x);
  const std::size_t n = m_hours.size();
  const double first = m_hours.front(), last = m_hours.back();
  if (h >= first && h < last) {
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double start = m_hours[i], end = m_hours[i + 1];
      // The half-open test skips two anchors at the same hour, so the division is never by zero.
      if (start <= h && h < end)
        return SkyGradient::lerp(m_gradients[i], m_gradients[i + 1], (h - start) / (end - start));
    }
  }
  // The span across midnight, from the last anchor round to the first.
  if (h < first) h += 24.0;
  // With anchors from 4.75 to 19.25 the span is 9.5 hours; hour 0 counts as 24, giving t = 4.75 /
  // 9.5 = 0.5.
  const double span = first + 24.0 - last;
  const double t = span > 0 ? std::clamp((h - last) / span, 0.0, 1.0) : 0.0;
  return SkyGradient::lerp(m_gradients.back(), m_gradients.front(), t);
}

double SkyTimeline::starOpacityAt(double x) const {
  const double h = wrap24(x);
  if (const auto* night = std::get_if<SkyPolarNight>(&m_day)) {
    // The bulge is 1 at noon and 0 from 1.25 hours away. At 0.625 hours with twilight 0.5, the
    // opacity is 0.6 * (1 - 0.5 * 0.5) = 0.45.
    const double bulge = std::max(0.0, 1.0 - std::abs(signedArc(night->noonHour, h)) / 1.25);
    return 0.6 * (1.0 - night->twilight * bulge);
  }
  if (std::holds_alternative<SkyPolarDay>(m_day)) return 0.0;
  return baseStarOpacityAt(h);
}

SkyFrame SkyTimeline::frameAt(double x) const {
  const double h = wrap24(x);
  return {gradientAt(h), starOpacityAt(h)};
}

}  // namespace meridale
