// The engine of the programs that link libcrypto: the server, the tests and the benches.
#include "packages/crypto_engine/openssl_crypto_engine.h"

namespace meridale {

const CryptoEngine& cryptoEngine() {
  static const OpenSslCryptoEngine engine;
  return engine;
}

}  // namespace meridale
