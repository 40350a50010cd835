#pragma once

#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

namespace meridale {

/// The steps start-up went through with their times, for the log and the cold-start report.
class StartupTimeline {
 public:
  using Clock = std::chrono::steady_clock;

  StartupTimeline() : m_origin(Clock::now()) {}

  /// Ends the running step and starts `name`.
  void begin(QString name);
  /// Ends the running step.
  void end();
  /// Milliseconds since the timeline was made.
  double elapsedMs() const { return msFromOrigin(Clock::now()); }
  /// Milliseconds from the timeline's making to `at`; negative before it.
  double msFromOrigin(Clock::time_point at) const {
    return std::chrono::duration<double, std::milli>(at - m_origin).count();
  }
  /// When the timeline was made, in ns of the system's monotonic clock, which other
  /// processes on the machine read too.
  std::int64_t originNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(m_origin.time_since_epoch())
        .count();
  }
  /// The steps as [{"step", "startMs", "tookMs"}], in order.
  nlohmann::ordered_json toJson() const;

 private:
  struct Step {
    QString name;
    double startMs = 0;
    double tookMs = -1;
  };
  Clock::time_point m_origin;
  std::vector<Step> m_steps;
};

}  // namespace meridale
