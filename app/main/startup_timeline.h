#pragma once

#include <QElapsedTimer>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace meridale {

/// The steps start-up went through with their times, for the log and the cold-start report.
class StartupTimeline {
 public:
  StartupTimeline() { m_clock.start(); }

  /// Ends the running step and starts `name`.
  void begin(QString name);
  /// Ends the running step.
  void end();
  /// Milliseconds since the timeline was made.
  double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
  /// The steps as [{"step", "startMs", "tookMs"}], in order.
  nlohmann::ordered_json toJson() const;

 private:
  struct Step {
    QString name;
    double startMs = 0;
    double tookMs = -1;
  };
  QElapsedTimer m_clock;
  std::vector<Step> m_steps;
};

}  // namespace meridale
