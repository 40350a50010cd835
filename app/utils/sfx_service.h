#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "packages/tamsel/completer.h"

namespace meridale {

/// One loaded sound, ready to play at once.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  /// Starts playing at `volume` (0..1) without waiting; throws on failure.
  virtual void play(double volume) = 0;
};

/// Thrown by SoundEngine::start on a machine without an audio output: an expected state.
struct NoAudioOutputError : std::runtime_error {
  NoAudioOutputError() : std::runtime_error("No audio output device") {}
};

/// The low-latency audio engine.
class SoundEngine {
 public:
  virtual ~SoundEngine() = default;
  /// Throws NoAudioOutputError when there is no audio output, else another error when the
  /// output cannot be used.
  virtual QCoro::Task<void> start() = 0;
  /// Loads a WAV file's bytes; throws when they cannot be played.
  virtual QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray wav) = 0;
};

/// The engine of this desktop, over QSoundEffect.
std::shared_ptr<SoundEngine> makeQtSoundEngine();

/// Plays the tick of the sunlight slider: loaded once, then at most one tick per 26 ms.
class SfxService {
 public:
  /// Microseconds of a monotonic clock.
  using Clock = std::function<std::int64_t()>;

  static constexpr std::int64_t kMinTickGapMicros = 26000;

  SfxService(std::shared_ptr<SoundEngine> engine, Clock clock);
  ~SfxService();

  /// The process-wide instance on the desktop's engine, created on first use.
  static SfxService& instance();

  /// Loads the tick once: completes at once when loaded, joins a load in progress, else starts
  /// one. A failure is logged and leaves the service silent; a later call tries again. A
  /// missing audio output is logged once, as a warning, and not reported.
  QCoro::Task<void> init();
  bool isLoaded() const { return m_loaded; }

  /// Plays one tick at `volume` (clamped to 0..1) unless not loaded, the volume is 0, or the
  /// last tick was less than 26 ms ago.
  void playTick(double volume);

 private:
  QCoro::Task<void> load();

  std::shared_ptr<SoundEngine> m_engine;
  Clock m_clock;
  std::vector<std::unique_ptr<SoundSource>> m_sources;
  bool m_loaded = false;
  bool m_toldNoOutput = false;
  std::optional<Completer<void>> m_loading;
  std::size_t m_nextIndex = 0;
  std::int64_t m_lastTickMicros = -kMinTickGapMicros;
};

}  // namespace meridale
