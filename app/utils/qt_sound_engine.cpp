// The sound plugin: QSoundEffect, and with it Qt Multimedia, enters the app only through here.
#include <QAudioDevice>
#include <QCoro/QCoroSignal>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>
#include <stdexcept>

#include "app/utils/sound_engine.h"

namespace meridale {

namespace {

class QtSoundSource : public SoundSource {
 public:
  QtSoundSource(std::unique_ptr<QTemporaryFile> file, std::unique_ptr<QSoundEffect> effect)
      : m_file(std::move(file)), m_effect(std::move(effect)) {}

  void play(double volume) override {
    if (m_effect->status() != QSoundEffect::Ready) throw std::runtime_error("sound not ready");
    m_effect->setVolume(float(volume));
    m_effect->play();
  }

 private:
  // QSoundEffect reads from a file, so the sample lives as long as the source.
  std::unique_ptr<QTemporaryFile> m_file;
  std::unique_ptr<QSoundEffect> m_effect;
};

}  // namespace

/// The plugin's root object is the engine itself: it holds no state of its own.
class QtSoundEngine : public QObject, public SoundEngine {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID MERIDALE_SOUND_ENGINE_IID)
  Q_INTERFACES(meridale::SoundEngine)

 public:
  QCoro::Task<void> start() override {
    if (QMediaDevices::audioOutputs().isEmpty()) throw NoAudioOutputError();
    co_return;
  }

  QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray wav) override {
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("meridale-tick-XXXXXX.wav"));
    if (!file->open() || file->write(wav) != wav.size() || !file->flush()) {
      throw std::runtime_error("Cannot write the tick sample");
    }
    auto effect = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
    effect->setSource(QUrl::fromLocalFile(file->fileName()));
    while (effect->status() == QSoundEffect::Loading || effect->status() == QSoundEffect::Null) {
      // A backend that never answers must not hold the load forever.
      if (!co_await qCoro(effect.get(), &QSoundEffect::statusChanged, std::chrono::seconds(5))) {
        break;
      }
    }
    if (effect->status() != QSoundEffect::Ready)
      throw std::runtime_error("Cannot load the tick sample");
    co_return std::make_unique<QtSoundSource>(std::move(file), std::move(effect));
  }
};

}  // namespace meridale

#include "qt_sound_engine.moc"
