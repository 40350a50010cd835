// The plugin that brings libcrypto into the app only when it first needs it.
#include <QObject>

#include "packages/crypto_engine/openssl_crypto_engine.h"

namespace meridale {

class CryptoPlugin : public QObject, public OpenSslCryptoEngine {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID MERIDALE_CRYPTO_ENGINE_IID)
  Q_INTERFACES(meridale::CryptoEngine)
};

}  // namespace meridale

#include "crypto_plugin.moc"
