#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QtPlugin>
#include <memory>
#include <stdexcept>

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

/// The low-latency audio engine. QSoundEffect's lives in the sound plugin, so that only a
/// program that plays sound loads Qt Multimedia and its many libraries.
class SoundEngine {
 public:
  virtual ~SoundEngine() = default;
  /// Throws NoAudioOutputError when there is no audio output, else another error when the
  /// output cannot be used.
  virtual QCoro::Task<void> start() = 0;
  /// Loads a WAV file's bytes; throws when they cannot be played.
  virtual QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray wav) = 0;
};

}  // namespace meridale

#define MERIDALE_SOUND_ENGINE_IID "app.meridale.SoundEngine/1"
Q_DECLARE_INTERFACE(meridale::SoundEngine, MERIDALE_SOUND_ENGINE_IID)
