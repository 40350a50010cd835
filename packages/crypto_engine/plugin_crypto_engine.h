#pragma once

#include <QString>
#include <mutex>

#include "packages/crypto_engine/crypto_engine.h"
#include "packages/tamsel/app_plugin.h"

namespace meridale {

/// The app's engine: the plugin "libmeridale_crypto.so", loaded on the first call of engine().
/// Safe to share between threads.
class PluginCryptoEngine {
 public:
  static constexpr const char* kPluginMissing = "The cryptography plugin cannot be loaded";

  /// Loads the plugin from `pluginFolder`; the default is the app's own plugin folder.
  explicit PluginCryptoEngine(QString pluginFolder = AppPlugin::defaultFolder());

  /// The plugin's engine; throws std::runtime_error, with kPluginMissing and the loader's
  /// reason, when the plugin is missing or cannot be loaded.
  const CryptoEngine& engine();

 private:
  std::mutex m_loading;
  AppPlugin m_plugin;
};

}  // namespace meridale
