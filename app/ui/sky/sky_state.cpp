/*
 * Works out which sky to show and moves the painted frame towards it. Options and, for a live sky,
 * the minute clock lead to resolve, which computes a target; apply then either commits it at once
 * or starts a run, which is a fade between frames or a sweep through the hours. The controller's
 * ticks reach publish, which passes a frame on only when it differs from the last one painted.
 * m_target and m_targetFrame describe the destination and m_run how the shown frame gets there, so
 * they have to change together.
 */
#include "app/ui/sky/sky_state.h"

#include <algorithm>
#include <cmath>

#include "app/ui/sky/location_sky.h"
#include "app/ui/sky/sky_hours.h"

namespace meridale {

namespace {
constexpr qint64 kDefaultRunMs = 300;
constexpr double kMutedStarOpacity = 0.3;
}  // namespace

// The options, target, target frame and painted frame each build on the one before, and members
// initialise in declaration order, so the class must declare them in that order. The first frame
// is stored without calling onPainted.
SkyState::SkyState(AnimationClock* clock, SkyOptions options,
                   std::function<void(const SkyFrame&)> onPainted, bool tickerEnabled)
    : m_clockSource(clock),
      m_options(std::move(options)),
      m_transition(computeTransition()),
      m_onPainted(std::move(onPainted)),
      m_controller(clock, kDefaultRunMs),
      m_target(computeTarget()),
      m_targetFrame(frameFor(m_target)),
      m_painted(present(m_targetFrame)),
      m_clock(WallClock::of(WallClockMode::minute)),
      m_tickerEnabled(tickerEnabled) {
  QObject::connect(&m_controller, &AnimationController::valueChanged, [this] { publish(); });
  QObject::connect(&m_controller, &AnimationController::runCompleted, [this] { handleStatus(); });
  syncClock();
}

// The connections capture this without a context object, so they are cut before the members they
// use are destroyed.
SkyState::~SkyState() {
  if (m_listening) m_clock.removeListener(m_listener);
  m_controller.disconnect();
}

void SkyState::update(SkyOptions options) {
  const bool oldMuted = m_options.muted;
  const SkyTransition oldTransition = m_transition;
  m_options = std::move(options);
  m_transition = computeTransition();
  // A run has to be ended here, because resolve returns early when the target is unchanged and
  // would leave it going.
  if (std::holds_alternative<NoneSkyTransition>(m_transition) &&
      !std::holds_alternative<Idle>(m_run))
    settle();
  syncClock();
  resolve();
  // What present shows, or how a run moves, may change with the same target.
  if (m_options.muted != oldMuted || m_transition != oldTransition) publish();
}

void SkyState::skipRun() {
  if (!std::holds_alternative<Idle>(m_run)) settle();
}

void SkyState::setTickerEnabled(bool enabled) {
  m_tickerEnabled = enabled;
  syncClock();
}

SkyTransition SkyState::computeTransition() const {
  // An explicit transition wins even over a forced phase or the muted look.
  if (m_options.transition) return *m_options.transition;
  if (m_options.phase || m_options.muted) return NoneSkyTransition{};
  return InterpolatedSkyTransition{};
}

void SkyState::syncClock() {
  const bool wanted = !m_options.time && !m_options.phase && m_tickerEnabled;
  if (wanted == m_listening) return;
  m_listening = wanted;
  if (wanted) {
    m_listener = m_clock.addListener([this] { handleTick(); });
    // Catches up on minutes that passed while the clock was not heard.
    resolve();
  } else {
    m_clock.removeListener(m_listener);
    m_listener = 0;
  }
}

void SkyState::handleTick() { resolve(); }

void SkyState::resolve() { apply(computeTarget()); }

SkyTarget SkyState::computeTarget() const {
  if (m_options.phase) return PhaseTarget{*m_options.phase};
  return HourTarget{sampleHour(instant()), day()};
}

QDateTime SkyState::instant() const {
  if (m_options.time) return *m_options.time;
  const QDateTime now = WallClock::nowAt(WallClockMode::minute);
  // A zone the database lacks: the device's own time is the closest sky there is.
  if (!m_options.location || !m_options.location->knowsZone()) return now;
  const qint64 ms = now.toMSecsSinceEpoch();
  const ZonePtr zone = m_options.location->location();
  // The place's offset at that moment makes the time read in local hours: 06:45 UTC at +19800 s
  // reads 12:15.
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC,
                                        int(zone->periodAt(ms).offset.count()));
}

SkyDay SkyState::day() const {
  return m_options.location ? LocationSky::skyDay(*m_options.location)
                            : SkyDay{SkySolarEvents::defaultDay()};
}

SkyFrame SkyState::frameFor(const SkyTarget& target) const {
  if (const auto* hour = std::get_if<HourTarget>(&target))
    return SkyTimeline::of(hour->day)->frameAt(hour->hour);
  const SkyPhase phase = std::get<PhaseTarget>(target).phase;
  return {gradient(phase), starOpacity(phase)};
}

void SkyState::apply(const SkyTarget& target) {
  if (target == m_target) return;
  // The change is measured from the frame on screen, not from the old target, so during a run it
  // counts from where the run has got to.
  const SkyFrame next = frameFor(target);
  // Small changes, such as most minute ticks, are not worth a run.
  if (frame().deltaTo(next) >= threshold(effectiveTransition()))
    retarget(target, next);
  else
    commit(target, next);
}

void SkyState::retarget(const SkyTarget& target, const SkyFrame& targetFrame) {
  const auto* interpolated = std::get_if<InterpolatedSkyTransition>(&m_transition);
  const auto* from = std::get_if<HourTarget>(&m_target);
  const auto* to = std::get_if<HourTarget>(&target);
  // A sweep needs a single day's timeline and a known starting hour; a fade under way shows a mix
  // of frames that belongs to no hour.
  if (!interpolated || !from || !to || from->day != to->day || std::holds_alternative<Fade>(m_run))
    return beginFade(target, targetFrame);
  const double hour = liveHour();
  // From 23 to 1 the arc is +2, so the sweep crosses midnight instead of running back through the
  // day.
  const double arc = signedArc(hour, to->hour);
  if (std::abs(arc) < interpolated->maxSweepHours)
    return beginSweep(target, targetFrame, hour, arc);
  switch (interpolated->overflow) {
    case SkySweepOverflow::crossfade:
      return beginFade(target, targetFrame);
    case SkySweepOverflow::commit:
      return commit(target, targetFrame);
    case SkySweepOverflow::sweep:
      return beginSweep(target, targetFrame, hour, arc);
  }
}

// A sweep from 22 with an arc of 4 stands at 1 when progress is 0.75. Outside a sweep m_target
// must be an HourTarget, or std::get throws; retarget checks that first.
double SkyState::liveHour() const {
  if (const auto* sweep = std::get_if<Sweep>(&m_run))
    return wrap24(sweep->startHour + sweep->arc * progress());
  return std::get<HourTarget>(m_target).hour;
}

void SkyState::beginFade(const SkyTarget& target, const SkyFrame& targetFrame) {
  // Taken first, because frame reads the m_targetFrame and m_run that are replaced below.
  const SkyFrame onScreen = frame();
  m_target = target;
  m_targetFrame = targetFrame;
  m_run = Fade{onScreen};
  start();
}

void SkyState::beginSweep(const SkyTarget& target, const SkyFrame& targetFrame, double fromHour,
                          double arc) {
  m_target = target;
  m_targetFrame = targetFrame;
  m_run = Sweep{SkyTimeline::of(std::get<HourTarget>(target).day), fromHour, arc};
  start();
}

void SkyState::start() {
  m_controller.setDurationMs(runDuration());
  m_controller.forward(0.0);
  publish();
}

// Records the start time as it goes, so it must be called once per run.
qint64 SkyState::runDuration() {
  const qint64 stamp = m_clockSource ? m_clockSource->nowMs() : 0;
  const std::optional<qint64> interval =
      m_lastRunStamp ? std::optional<qint64>(stamp - *m_lastRunStamp) : std::nullopt;
  m_lastRunStamp = stamp;
  if (const auto* animated = std::get_if<AnimatedSkyTransition>(&m_transition))
    return animated->duration.count();
  if (const auto* interpolated = std::get_if<InterpolatedSkyTransition>(&m_transition)) {
    const qint64 longest = interpolated->duration.count();
    // While the moment is scrubbed each run lasts about as long as the gap between updates.
    if (!interval) return longest;
    // Keeps the lower bound from passing the upper, as std::clamp requires. With bounds of 100 and
    // 300, gaps of 40, 180 and 900 give 100, 180 and 300.
    const qint64 shortest = std::min<qint64>(interpolated->minDuration.count(), longest);
    return std::clamp(*interval, shortest, longest);
  }
  return 0;
}

void SkyState::commit(const SkyTarget& target, const SkyFrame& targetFrame) {
  m_controller.stop();
  m_target = target;
  m_targetFrame = targetFrame;
  m_run = Idle{};
  publish();
}

void SkyState::settle() {
  m_controller.stop();
  m_run = Idle{};
  publish();
}

void SkyState::handleStatus() {
  m_run = Idle{};
  publish();
}

SkyFrame SkyState::frame() const {
  if (const auto* fade = std::get_if<Fade>(&m_run))
    return SkyFrame::lerp(fade->from, m_targetFrame, progress());
  if (const auto* sweep = std::get_if<Sweep>(&m_run))
    return sweep->timeline->frameAt(wrap24(sweep->startHour + sweep->arc * progress()));
  return m_targetFrame;
}

double SkyState::progress() const {
  return curve(effectiveTransition()).valueForProgress(m_controller.value());
}

void SkyState::publish() {
  SkyFrame next = present(frame());
  if (next == m_painted) return;
  // Stored before the callback, so a publish made from inside it finds nothing new and stops.
  m_painted = std::move(next);
  if (m_onPainted) m_onPainted(m_painted);
}

SkyFrame SkyState::present(const SkyFrame& frame) const {
  if (!m_options.muted) return frame;
  // With the star opacity fixed, a change of stars alone is not published while muted.
  return {frame.gradient, kMutedStarOpacity};
}

}  // namespace meridale
