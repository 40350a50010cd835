#pragma once

#include <QObject>
#include <QPointer>

#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

/// Repeats a controller's run without end, either always forwards or forth and back. A run's
/// end is seen on the first frame after it, so each new run starts as far along as that frame
/// came late: the cycles keep their length instead of drifting by a frame each.
class RepeatingRun : public QObject {
 public:
  enum class Mode { forwards, forthAndBack };

  /// `clock` must be the one the controller runs on.
  RepeatingRun(AnimationController& controller, AnimationClock* clock, Mode mode);

  /// Starts a first run from 0.
  void start();
  /// Stops and returns the controller to 0.
  void stop();

 private:
  void onRunCompleted();

  AnimationController& m_controller;
  QPointer<AnimationClock> m_clock;
  Mode m_mode;
  bool m_running = false;
  qint64 m_runEndMs = 0;
};

}  // namespace meridale
