/*
 * Forwards to an engine that lives in a plugin, so start() must succeed in loading it before
 * load() is called.
 */
#include "app/utils/plugin_sound_engine.h"

#include <utility>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

PluginSoundEngine::PluginSoundEngine(QString pluginFolder)
    : m_plugin(QStringLiteral("libmeridale_sound.so"), std::move(pluginFolder)) {}

QCoro::Task<void> PluginSoundEngine::start() {
  // Tried again on a later start() while the pointer is null; once found, the engine is kept.
  if (!m_engine) m_engine = m_plugin.instance<SoundEngine>();
  if (!m_engine) {
    // exchange() returns the old flag, so only the first failure logs.
    if (!std::exchange(m_toldMissing, true))
      VellLogger::warning(
          kPluginMissing,
          {.data = nlohmann::ordered_json{{"error", m_plugin.error().toStdString()}}});
    throw NoAudioOutputError();
  }
  co_await m_engine->start();
}

QCoro::Task<std::unique_ptr<SoundSource>> PluginSoundEngine::load(QByteArray wav) {
  if (!m_engine) throw std::logic_error("The sound plugin is not loaded");
  co_return co_await m_engine->load(std::move(wav));
}

}  // namespace meridale
