#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/utils/sound_engine.h"
#include "packages/tamsel/completer.h"

namespace meridale {

/// Plays the tick of the sunlight slider: loaded at the first tick, then at most one tick per
/// 26 ms.
class SfxService {
 public:
  /// Microseconds of a monotonic clock.
  using Clock = std::function<std::int64_t()>;

  static constexpr std::int64_t kMinTickGapMicros = 26000;

  SfxService(std::shared_ptr<SoundEngine> engine, Clock clock);
  ~SfxService();

  /// The process-wide instance on the desktop's engine (PluginSoundEngine), created on first
  /// use.
  static SfxService& instance();

  /// Loads the tick once: completes at once when loaded, joins a load in progress, else starts
  /// one. A failure is logged and leaves the service silent; a later call tries again. A
  /// missing audio output is logged once, as a warning, and not reported.
  QCoro::Task<void> init();
  bool isLoaded() const { return m_loaded; }

  /// Plays one tick at `volume` (clamped to 0..1) unless not loaded, the volume is 0, or the
  /// last tick was less than 26 ms ago. The first audible tick starts the load (the audio
  /// libraries stay out of a start that plays no sound) and is itself silent.
  void playTick(double volume);

 private:
  QCoro::Task<void> load();

  std::shared_ptr<SoundEngine> m_engine;
  Clock m_clock;
  std::vector<std::unique_ptr<SoundSource>> m_sources;
  bool m_loaded = false;
  bool m_tried = false;
  bool m_toldNoOutput = false;
  std::optional<Completer<void>> m_loading;
  std::size_t m_nextIndex = 0;
  std::int64_t m_lastTickMicros = -kMinTickGapMicros;
};

}  // namespace meridale
