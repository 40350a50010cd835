/*
 * Derives keys, seals and opens data and checks signatures with libcrypto. No state is kept
 * between calls: contexts are local, and those on the heap sit in unique_ptr, so a throw releases
 * them too. Bad key or nonce sizes raise std::invalid_argument and cipher failures
 * std::runtime_error, while a signature that does not match is only reported in the result.
 * Sealing and opening share one layout, the ciphertext followed by the tag, and must change
 * together.
 */
#include "packages/crypto_engine/openssl_crypto_engine.h"

// The SHA-256 state as a plain struct, which PBKDF2 copies twice an iteration: OpenSSL 3
// marks it deprecated in favour of EVP contexts, whose copies cost far more than the hash.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace meridale {

namespace {

// OpenSSL's GCM takes a 12-byte nonce by default, so no call sets the length; another size would
// need one before the nonce is given.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Bignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }
const unsigned char* bytes(const QByteArray& data) {
  return reinterpret_cast<const unsigned char*>(data.constData());
}

// The cipher's init calls take bare pointers and read the full key and nonce whatever the arrays
// hold, so both sizes must be checked first.
void checkKeyAndNonce(const QByteArray& key, const QByteArray& nonce) {
  if (key.size() != 32) throw std::invalid_argument("The sealing key must have 32 bytes.");
  if (nonce.size() != kNonceBytes) throw std::invalid_argument("The nonce must have 12 bytes.");
}

// A deleter type that can be default-constructed lets a Pkey be made from nullptr or a bare
// pointer alone, which a function-pointer deleter does not allow.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The RSA public key of a modulus and an exponent; none when they do not make one.
Pkey rsaKey(const QByteArray& n, const QByteArray& e) {
  if (n.isEmpty() || e.isEmpty()) return nullptr;
  Bignum modulus(BN_bin2bn(bytes(n), int(n.size()), nullptr), &BN_free);
  Bignum exponent(BN_bin2bn(bytes(e), int(e.size()), nullptr), &BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                        &OSSL_PARAM_BLD_free);
  if (!modulus || !exponent || !build ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()))
    return nullptr;
  // The builder refers to the pushed numbers until this call, so modulus and exponent must outlive
  // it.
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
      OSSL_PARAM_BLD_to_param(build.get()), &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
  // Filled by EVP_PKEY_fromdata; the Pkey returned below takes ownership.
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  return Pkey(key);
}

}  // namespace

// PBKDF2-HMAC-SHA256 for one 32-byte block, with the keyed pads hashed once: OpenSSL's own
// copies an HMAC context through its providers twice an iteration, which took four to five
// times the hashing itself, and a sign-in flood waited for that.
QByteArray OpenSslCryptoEngine::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                             int iterations) const {
  if (iterations < 1) throw std::invalid_argument("PBKDF2 takes at least one iteration.");
  // HMAC wants a key of one 64-byte block: up to 64 bytes the password is used as it is with zeros
  // behind it, and a longer one is replaced by its 32-byte digest.
  unsigned char key[SHA256_CBLOCK] = {};
  if (password.size() > SHA256_CBLOCK)
    SHA256(bytes(password), password.size(), key);
  else
    std::memcpy(key, password.constData(), password.size());
  unsigned char pad[SHA256_CBLOCK];
  SHA256_CTX inner, outer, step;
  // Each pad fills exactly one block, so the states saved in `inner` and `outer` can be copied as
  // the start of every HMAC below.
  for (int i = 0; i < SHA256_CBLOCK; ++i) pad[i] = key[i] ^ 0x36;
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad, sizeof pad);
  for (int i = 0; i < SHA256_CBLOCK; ++i) pad[i] = key[i] ^ 0x5c;
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad, sizeof pad);

  unsigned char u[SHA256_DIGEST_LENGTH];
  // PBKDF2 appends the block number to the salt as a big-endian 32-bit integer; 32 bytes of output
  // need block 1 only.
  const unsigned char blockIndex[4] = {0, 0, 0, 1};
  step = inner;
  SHA256_Update(&step, salt.constData(), salt.size());
  SHA256_Update(&step, blockIndex, sizeof blockIndex);
  SHA256_Final(u, &step);
  step = outer;
  SHA256_Update(&step, u, sizeof u);
  SHA256_Final(u, &step);
  // The first HMAC is both the start of the XOR sum and the input of the next round.
  QByteArray derived(reinterpret_cast<const char*>(u), sizeof u);
  // Counts from 1 because the first round is done: 3 iterations run this twice, 1 iteration not at
  // all.
  for (int n = 1; n < iterations; ++n) {
    step = inner;
    SHA256_Update(&step, u, sizeof u);
    SHA256_Final(u, &step);
    step = outer;
    SHA256_Update(&step, u, sizeof u);
    SHA256_Final(u, &step);
    for (size_t i = 0; i < sizeof u; ++i) derived[qsizetype(i)] ^= char(u[i]);
  }
  // A plain memset could be optimised away here. The hash states are wiped too, since `inner` and
  // `outer` can stand in for the password in an HMAC.
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(&step, sizeof step);
  return derived;
}

QByteArray OpenSslCryptoEngine::sealAesGcm(const QByteArray& key, const QByteArray& nonce,
                                           const QByteArray& data) const {
  checkKeyAndNonce(key, nonce);
  // GCM adds no padding, so the ciphertext is as long as the data: 100 bytes seal to 116 with the
  // tag.
  QByteArray out(data.size(), '\0');
  QByteArray tag(kTagBytes, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  // The order matters: the tag exists only after the final call.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes(out), &length, bytes(data), int(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes(out) + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(tag)) != 1)
    throw std::runtime_error("AES-GCM sealing failed.");
  return out + tag;
}

QByteArray OpenSslCryptoEngine::openAesGcm(const QByteArray& key, const QByteArray& nonce,
                                           const QByteArray& sealed) const {
  checkKeyAndNonce(key, nonce);
  // Exactly 16 bytes pass, being the sealed form of empty data.
  if (sealed.size() < kTagBytes) throw std::runtime_error("Not a sealed text.");
  const QByteArray body = sealed.left(sealed.size() - kTagBytes);
  QByteArray tag = sealed.right(kTagBytes);
  QByteArray out(body.size(), '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  // The tag must be set before the final call, which compares it. What the update wrote is
  // unauthenticated until then, and the throw discards it.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(out), &length, bytes(body), int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(out) + length, &length) != 1)
    throw std::runtime_error("The sealed text is damaged or was sealed with another key.");
  return out;
}

CryptoEngine::RsaCheck OpenSslCryptoEngine::verifyRsaSha256(const QByteArray& modulus,
                                                            const QByteArray& exponent,
                                                            const QByteArray& signedData,
                                                            const QByteArray& signature) const {
  const Pkey key = rsaKey(modulus, exponent);
  // The default result: 0 bits and no match.
  if (!key) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // Only 1 means a match; 0 and negative results both count as none. No padding is set because
  // PKCS #1 v1.5 is the default for an RSA key.
  const bool matches =
      context &&
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), bytes(signature), size_t(signature.size()), bytes(signedData),
                       size_t(signedData.size())) == 1;
  // The size is given even without a match, so the caller can judge it separately.
  return {EVP_PKEY_get_bits(key.get()), matches};
}

// These are the paths built into libcrypto; SSL_CERT_DIR and SSL_CERT_FILE are not consulted.
QStringList OpenSslCryptoEngine::defaultCertificateStores() const {
  return {QString::fromLocal8Bit(X509_get_default_cert_dir()),
          QString::fromLocal8Bit(X509_get_default_cert_file())};
}

}  // namespace meridale
