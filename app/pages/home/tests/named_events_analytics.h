#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/analytics/embedded_analytics.h"

namespace meridale::home_test {

// Keeps the names of the analytics events the statistics post.
class NamedEventsAnalytics : public EmbeddedAnalytics {
 public:
  QCoro::Task<> logEvent(std::string name, AnalyticsParams) override {
    events.push_back(std::move(name));
    co_return;
  }
  long count(const std::string& name) const { return std::ranges::count(events, name); }
  std::vector<std::string> events;
};

}  // namespace meridale::home_test
