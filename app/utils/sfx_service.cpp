/*
 * Plays the slider's tick through a sound engine that is loaded on demand. playTick() starts
 * init() in the background the first time; init() lets one load() run at a time, and load() fills
 * the sources that later ticks use.
 */
#include "app/utils/sfx_service.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <utility>

#include "app/utils/plugin_sound_engine.h"
#include "app/utils/tick_sound.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

SfxService::SfxService(std::shared_ptr<SoundEngine> engine, Clock clock)
    : m_engine(std::move(engine)), m_clock(std::move(clock)) {}

SfxService::~SfxService() = default;

SfxService& SfxService::instance() {
  // The timer starts once, when the lambda is built, and nanoseconds are divided down to
  // microseconds.
  static SfxService service(std::make_shared<PluginSoundEngine>(), [timer = [] {
                              QElapsedTimer t;
                              t.start();
                              return t;
                            }()] { return timer.nsecsElapsed() / 1000; });
  return service;
}

QCoro::Task<void> SfxService::init() {
  if (m_loaded) co_return;
  m_tried = true;
  if (m_loading) {
    co_await m_loading->future();
    co_return;
  }
  Completer<void> loading;
  m_loading = loading;
  co_await load();
  // Cleared before completing, so callers resumed by the completion see no load in progress.
  m_loading.reset();
  loading.complete();
}

QCoro::Task<void> SfxService::load() {
  std::vector<std::unique_ptr<SoundSource>> sources;
  try {
    co_await m_engine->start();
    sources.push_back(co_await m_engine->load(makeTickWav()));
    // Stored only once loading has succeeded, so a failed attempt leaves no partial state.
    m_sources = std::move(sources);
    m_loaded = true;
  } catch (const NoAudioOutputError&) {
    sources.clear();
    if (!std::exchange(m_toldNoOutput, true))
      VellLogger::warning("No audio output device; the slider plays no ticks");
  } catch (const std::exception& error) {
    // Sources of this attempt go with `sources`; their destructors do not throw.
    sources.clear();
    VellLogger::error("Failed to load audio engine", {.error = LogError(error)});
  }
}

void SfxService::playTick(double volume) {
  const double clamped = std::clamp(volume, 0.0, 1.0);
  if (!(clamped > 0)) return;
  // After a failed attempt only init() tries again: a drag's ticks would repeat the failure.
  if (!m_loaded) {
    if (!m_tried) startDetached(init());
    return;
  }
  if (m_sources.empty()) return;
  const std::int64_t now = m_clock();
  // After a tick at 100000, one at 120000 is dropped and one at 126000 plays. The initial -26000
  // lets a tick at time 0 through.
  if (now - m_lastTickMicros < kMinTickGapMicros) return;
  // Set before playing, so a tick that fails also uses up the gap.
  m_lastTickMicros = now;
  SoundSource& source = *m_sources[m_nextIndex];
  m_nextIndex = (m_nextIndex + 1) % m_sources.size();
  try {
    source.play(clamped);
  } catch (const std::exception& error) {
    qDebug().noquote() << "SfxService: failed to play tick: " << error.what();
  }
}

}  // namespace meridale
