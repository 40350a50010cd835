#pragma once

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/ui/sky/sky_day.h"
#include "app/ui/sky/sky_frame.h"
#include "app/ui/sky/sky_phase.h"
#include "app/ui/sky/sky_timeline.h"
#include "app/ui/sky/sky_transition.h"
#include "app/utils/wall_clock.h"
#include "packages/core/location_model.h"
#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

/// What a sky shows and how it moves: the part of a sky's parameters its state reads.
struct SkyOptions {
  /// The moment to show, read in its own zone; absent follows the minute wall clock.
  std::optional<QDateTime> time{};
  /// Whose day is shown and in which zone the live moment is read; absent is the default day
  /// in the device's zone.
  LocationModelPtr location{};
  /// Forces one phase.
  std::optional<SkyPhase> phase{};
  /// Absent: none when a phase is forced or muted, else the default interpolated transition.
  std::optional<SkyTransition> transition{};
  /// Grey sky with fixed star opacity 0.3.
  bool muted = false;
};

/// The sky at an hour of a day.
struct HourTarget {
  double hour = 0.0;
  SkyDay day;
  friend bool operator==(const HourTarget&, const HourTarget&) = default;
};

/// A sky forced to one phase.
struct PhaseTarget {
  SkyPhase phase = SkyPhase::night;
  friend bool operator==(const PhaseTarget&, const PhaseTarget&) = default;
};

using SkyTarget = std::variant<HourTarget, PhaseTarget>;

/// The state behind a sky view: picks the target frame from the options and the wall clock,
/// and moves the painted frame towards it at once, by a cross-fade or by a sweep along the
/// day's timeline. Runs are driven by an AnimationController on the given clock, whose time
/// also stamps each run. User-interface thread only.
class SkyState {
 public:
  /// Showing the target frame.
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  /// Cross-fading from the frame that was on screen.
  struct Fade {
    SkyFrame from;
  };
  /// Walking along a timeline from `startHour` by `arc` signed hours.
  struct Sweep {
    SkyTimelinePtr timeline;
    double startHour = 0.0;
    double arc = 0.0;
  };
  using Run = std::variant<Idle, Fade, Sweep>;

  /// Starts idle, showing the target of `options`, and follows the clock when it should and
  /// `tickerEnabled` says frame tickers run. `onPainted` hears every change of `painted`.
  SkyState(AnimationClock* clock, SkyOptions options,
           std::function<void(const SkyFrame&)> onPainted = {}, bool tickerEnabled = true);
  ~SkyState();

  SkyState(const SkyState&) = delete;
  SkyState& operator=(const SkyState&) = delete;

  /// New options, as when the view is rebuilt: settles a run the new transition forbids,
  /// follows or leaves the clock, then resolves the new target.
  void update(SkyOptions options);
  /// Whether frame tickers run for the view (it is visible); the clock is followed only then.
  void setTickerEnabled(bool enabled);
  /// Ends a run at its target: a view that has not painted yet has no frame to move from.
  void skipRun();

  /// The frame to paint, after `present`.
  const SkyFrame& painted() const { return m_painted; }
  const SkyOptions& options() const { return m_options; }
  const SkyTarget& target() const { return m_target; }
  const SkyFrame& targetFrame() const { return m_targetFrame; }
  const Run& run() const { return m_run; }
  bool listening() const { return m_listening; }
  const AnimationController& controller() const { return m_controller; }
  /// The transition in force for the current options.
  const SkyTransition& effectiveTransition() const { return m_transition; }

 private:
  SkyTransition computeTransition() const;
  void syncClock();
  void handleTick();
  void resolve();
  SkyTarget computeTarget() const;
  QDateTime instant() const;
  SkyDay day() const;
  SkyFrame frameFor(const SkyTarget& target) const;
  void apply(const SkyTarget& target);
  void retarget(const SkyTarget& target, const SkyFrame& targetFrame);
  double liveHour() const;
  void beginFade(const SkyTarget& target, const SkyFrame& targetFrame);
  void beginSweep(const SkyTarget& target, const SkyFrame& targetFrame, double fromHour,
                  double arc);
  void start();
  qint64 runDuration();
  void commit(const SkyTarget& target, const SkyFrame& targetFrame);
  void settle();
  void handleStatus();
  SkyFrame frame() const;
  double progress() const;
  void publish();
  SkyFrame present(const SkyFrame& frame) const;

  AnimationClock* m_clockSource;
  SkyOptions m_options;
  SkyTransition m_transition;
  std::function<void(const SkyFrame&)> m_onPainted;
  AnimationController m_controller;
  SkyTarget m_target;
  SkyFrame m_targetFrame;
  SkyFrame m_painted;
  Run m_run = Idle{};
  WallClock& m_clock;
  WallClock::ListenerId m_listener = 0;
  bool m_listening = false;
  bool m_tickerEnabled = false;
  std::optional<qint64> m_lastRunStamp;
};

}  // namespace meridale
