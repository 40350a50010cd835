#include "packages/crypto_engine/plugin_crypto_engine.h"

#include <stdexcept>

namespace meridale {

PluginCryptoEngine::PluginCryptoEngine(QString pluginFolder)
    : m_plugin(QStringLiteral("libmeridale_crypto.so"), std::move(pluginFolder)) {}

const CryptoEngine& PluginCryptoEngine::engine() {
  // Password hashing runs on worker threads; the loader is not safe to call from two at once.
  const std::lock_guard lock(m_loading);
  const CryptoEngine* engine = m_plugin.instance<CryptoEngine>();
  if (!engine)
    throw std::runtime_error(std::string(kPluginMissing) + ": " + m_plugin.error().toStdString());
  return *engine;
}

}  // namespace meridale
