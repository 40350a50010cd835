/*
 * Keeps start-up steps that never overlap: begin() closes the running one, and a negative tookMs
 * marks it as open, so toJson() can report its time so far without ending it.
 */
#include "app/main/startup_timeline.h"

namespace meridale {

void StartupTimeline::begin(QString name) {
  end();
  m_steps.push_back({std::move(name), elapsedMs()});
}

void StartupTimeline::end() {
  // A second end() leaves the recorded time alone.
  if (!m_steps.empty() && m_steps.back().tookMs < 0)
    m_steps.back().tookMs = elapsedMs() - m_steps.back().startMs;
}

nlohmann::ordered_json StartupTimeline::toJson() const {
  auto steps = nlohmann::ordered_json::array();
  for (const Step& step : m_steps)
    steps.push_back({{"step", step.name.toStdString()},
                     {"startMs", step.startMs},
                     {"tookMs", step.tookMs < 0 ? elapsedMs() - step.startMs : step.tookMs}});
  return steps;
}

}  // namespace meridale
