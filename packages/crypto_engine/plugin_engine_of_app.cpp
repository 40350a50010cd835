// The engine of the App library, which never links libcrypto: the plugin's.
#include "packages/crypto_engine/plugin_crypto_engine.h"

namespace meridale {

// One loader for the process, like the libraries it brings.
const CryptoEngine& cryptoEngine() {
  static PluginCryptoEngine plugin;
  return plugin.engine();
}

}  // namespace meridale
