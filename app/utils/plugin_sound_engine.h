#pragma once

#include <QString>

#include "app/utils/sound_engine.h"
#include "packages/tamsel/app_plugin.h"

namespace meridale {

/// The desktop's engine: QSoundEffect's, from the plugin "libmeridale_sound.so", loaded on the
/// first start(). A plugin that is missing or cannot be loaded counts as a machine without
/// audio output.
class PluginSoundEngine : public SoundEngine {
 public:
  static constexpr const char* kPluginMissing =
      "The sound plugin cannot be loaded; the slider plays no ticks";

  /// Loads the plugin from `pluginFolder`; the default is the app's own plugin folder.
  explicit PluginSoundEngine(QString pluginFolder = AppPlugin::defaultFolder());

  /// Throws NoAudioOutputError when the plugin cannot be loaded (logging kPluginMissing with
  /// the loader's reason, once) or finds no audio output.
  QCoro::Task<void> start() override;
  /// Throws when start() has not loaded the plugin, or as the plugin's engine does.
  QCoro::Task<std::unique_ptr<SoundSource>> load(QByteArray wav) override;

 private:
  AppPlugin m_plugin;
  SoundEngine* m_engine = nullptr;
  bool m_toldMissing = false;
};

}  // namespace meridale
