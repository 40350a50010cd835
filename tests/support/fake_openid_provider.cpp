/*
 * Plays both far ends of an OpenID sign-in over loopback HTTP: the provider and the person's
 * browser. Each request is collected in accept, dispatched by route and answered on a connection
 * that then closes. authorize stores a grant under a new code, token redeems that grant and
 * idToken signs its claims with the current key. FakeBrowser loads the authorization URL and
 * follows redirects by hand, which carries the code back to the app. Everything runs on Qt
 * signals, so the event loop must be running for any answer to arrive.
 */
#include "tests/support/fake_openid_provider.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>
#include <stdexcept>

namespace meridale::test {

using nlohmann::ordered_json;

namespace {

// JWTs, JWKs and PKCE challenges all use the URL-safe alphabet without '=' padding, so every
// encoding here shares these options.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::string base64Url(const QByteArray& bytes) { return bytes.toBase64(kBase64Url).toStdString(); }

// OpenSSL allocates the number because the pointer starts null, so it must be freed here. The
// bytes are big-endian without leading zeros, as a JWK wants them: the usual exponent 65537 is 01
// 00 01, which encodes as "AQAB".
QByteArray bigNumber(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (!EVP_PKEY_get_bn_param(key, name, &number)) throw std::runtime_error("no RSA parameter");
  QByteArray bytes(BN_num_bytes(number), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return bytes;
}

}  // namespace

// Owns its OpenSSL key and frees it once, so it must not be copied; the provider holds each
// through a unique_ptr. `published` decides only whether /jwks lists the key, not whether it can
// sign.
struct FakeOpenIdProvider::Key {
  std::string kid;
  EVP_PKEY* pkey = nullptr;
  bool published = false;

  explicit Key(std::string id) : kid(std::move(id)), pkey(EVP_RSA_gen(2048)) {
    if (!pkey) throw std::runtime_error("Could not make an RSA key");
  }
  ~Key() { EVP_PKEY_free(pkey); }

  ordered_json jwk() const {
    return {{"kty", "RSA"},
            {"alg", "RS256"},
            {"use", "sig"},
            {"kid", kid},
            {"n", base64Url(bigNumber(pkey, OSSL_PKEY_PARAM_RSA_N))},
            {"e", base64Url(bigNumber(pkey, OSSL_PKEY_PARAM_RSA_E))}};
  }

  QByteArray sign(const QByteArray& input) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, pkey);
    // Called with no buffer, this only reports the largest possible signature size. The second
    // call writes the signature and sets the actual length, to which the array is then cut.
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                   size_t(input.size()));
    QByteArray signature(qsizetype(length), '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(input.data()), size_t(input.size()));
    EVP_MD_CTX_free(context);
    signature.resize(qsizetype(length));
    return signature;
  }
};

FakeOpenIdProvider::FakeOpenIdProvider() {
  m_keys.push_back(std::make_unique<Key>("key-1"));
  m_keys.back()->published = true;
  // No port is given, so the system picks a free one. origin() reads it back, and is therefore
  // meaningful only once listening has begun.
  if (!m_server.listen(QHostAddress::LocalHost)) throw std::runtime_error("Could not listen");
  QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
}

// Defined here because the unique_ptrs need the complete Key type to destroy it, and the header
// only declares it.
FakeOpenIdProvider::~FakeOpenIdProvider() = default;

QString FakeOpenIdProvider::origin() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QUrl FakeOpenIdProvider::discoveryUrl() const {
  return QUrl(origin() + "/.well-known/openid-configuration");
}

qint64 FakeOpenIdProvider::nowS() const {
  return (nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch()) / 1000;
}

// Ids count up from the constructor's "key-1", so the first rotation adds "key-2". Older keys stay
// in the list with their published flag unchanged, so tokens they signed can still be verified.
// With `publish` false, new tokens name a key id that /jwks does not list yet.
void FakeOpenIdProvider::rotateKey(bool publish) {
  m_keys.push_back(std::make_unique<Key>("key-" + std::to_string(m_keys.size() + 1)));
  m_signing = m_keys.size() - 1;
  m_keys.back()->published = publish;
}

// Affects the current signing key only; one left unpublished by an earlier rotation stays so.
void FakeOpenIdProvider::publishSigningKey() { m_keys[m_signing]->published = true; }

void FakeOpenIdProvider::accept() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    // One buffer per connection, shared with the lambda because it must outlive this loop and
    // gather a request that arrives in pieces.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      qsizetype length = 0;
      for (const QByteArray& line : lines)
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
      // Waits for the whole body: with the headers ending at 100 and a length of 20, nothing is
      // answered before 124 bytes are in.
      if (buffer->size() < end + 4 + length) return;
      const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
      const Answer answer =
          route(request.value(0), QUrl(origin() + QString::fromLatin1(request.value(1))),
                buffer->mid(end + 4, length));
      QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
      bytes += "Content-Type: " + answer.contentType + "\r\n" + answer.extraHeaders;
      bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
      bytes += "Connection: close\r\n\r\n" + answer.body;
      buffer->clear();
      socket->write(bytes);
      // Closes only after the pending bytes are written; the disconnected signal then deletes the
      // socket.
      socket->disconnectFromHost();
    });
  }
}

FakeOpenIdProvider::Answer FakeOpenIdProvider::route(const QByteArray& method, const QUrl& url,
                                                     const QByteArray& body) {
  const QString path = url.path();
  if (method == "GET" && path == "/.well-known/openid-configuration") {
    const ordered_json document = {
        {"issuer", origin().toStdString()},
        {"authorization_endpoint", (origin() + "/authorize").toStdString()},
        {"token_endpoint", (origin() + "/token").toStdString()},
        {"jwks_uri", (origin() + "/jwks").toStdString()}};
    return {.body = QByteArray::fromStdString(document.dump()),
            .extraHeaders = "Cache-Control: public, max-age=3600\r\n"};
  }
  if (method == "GET" && path == "/jwks") {
    ++m_keyFetches;
    ordered_json keys = ordered_json::array();
    for (const auto& key : m_keys)
      if (key->published) keys.push_back(key->jwk());
    return {.body = QByteArray::fromStdString(ordered_json{{"keys", keys}}.dump()),
            .extraHeaders = "Cache-Control: public, max-age=3600\r\n"};
  }
  if (method == "GET" && path == "/authorize") return authorize(url);
  if (method == "POST" && path == "/token") return token(body);
  return {.status = 404, .body = "{}"};
}

FakeOpenIdProvider::Answer FakeOpenIdProvider::authorize(const QUrl& url) {
  const QUrlQuery query(url);
  const QString redirect = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
  // A malformed request gets a plain 400 and no redirect, so the app's listener hears nothing of
  // it.
  const bool wellFormed = query.queryItemValue("client_id") == kClientId &&
                          query.queryItemValue("response_type") == "code" &&
                          query.queryItemValue("code_challenge_method") == "S256" &&
                          !query.queryItemValue("code_challenge").isEmpty() &&
                          query.queryItemValue("scope").split(' ').contains("openid") &&
                          redirect.startsWith("http://127.0.0.1:");
  if (!wellFormed) return {.status = 400, .contentType = "text/plain", .body = "bad request"};
  QUrl back(redirect);
  QUrlQuery answer;
  const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
  answer.addQueryItem("state", wrongState ? "another-attempt" : state);
  if (declines) {
    answer.addQueryItem("error", "access_denied");
  } else {
    const std::string code = "code-" + std::to_string(m_grants.size() + 1);
    // The person is copied at authorization, so changing `person` before the code is redeemed does
    // not alter that token.
    m_grants[code] = {.challenge = query.queryItemValue("code_challenge").toStdString(),
                      .redirectUri = redirect.toStdString(),
                      .nonce = query.queryItemValue("nonce", QUrl::FullyDecoded).toStdString(),
                      .person = person};
    answer.addQueryItem("code", QString::fromStdString(code));
  }
  // Replaces any query the redirect URI already had.
  back.setQuery(answer);
  return {.status = 302,
          .contentType = "text/plain",
          .extraHeaders = "Location: " + back.toEncoded() + "\r\n"};
}

FakeOpenIdProvider::Answer FakeOpenIdProvider::token(const QByteArray& body) {
  QByteArray form = body;
  // Form encoding writes a space as '+', which QUrlQuery leaves alone. A literal plus arrives as
  // %2B and is untouched, because this runs before decoding.
  form.replace('+', "%20");
  const QUrlQuery query(QString::fromLatin1(form));
  const auto refuse = [](const char* error) {
    return Answer{.status = 400,
                  .body = QByteArray::fromStdString(ordered_json{{"error", error}}.dump())};
  };
  const auto found = m_grants.find(query.queryItemValue("code", QUrl::FullyDecoded).toStdString());
  if (query.queryItemValue("grant_type") != "authorization_code" || found == m_grants.end())
    return refuse("invalid_grant");
  // Copied because erasing invalidates the iterator. The code is spent before the checks below, so
  // a wrong verifier uses it up too.
  const Grant grant = found->second;
  m_grants.erase(found);  // a code works once
  const QByteArray verifier = query.queryItemValue("code_verifier", QUrl::FullyDecoded).toLatin1();
  const std::string challenge =
      base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
  if (challenge != grant.challenge ||
      query.queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString() != grant.redirectUri ||
      query.queryItemValue("client_id", QUrl::FullyDecoded) != kClientId)
    return refuse("invalid_grant");
  // Counts successful exchanges only; refusals return earlier.
  ++m_tokenExchanges;
  const ordered_json tokens = {{"access_token", "access-" + std::to_string(m_tokenExchanges)},
                               {"expires_in", 3599},
                               {"token_type", "Bearer"},
                               {"id_token", idToken(grant)}};
  return {.body = QByteArray::fromStdString(tokens.dump())};
}

std::string FakeOpenIdProvider::idToken(const Grant& grant) const {
  const Key& key = *m_keys[m_signing];
  const ordered_json header = {{"alg", "RS256"}, {"kid", key.kid}, {"typ", "JWT"}};
  const qint64 now = nowS();
  // A negative lifetime moves the issue time back twice as far, so it still precedes the expiry:
  // with now 1000 and a lifetime of -60, iat is 880 and exp 940. Overriding `audience` changes aud
  // but leaves azp as the client id.
  const ordered_json claims = {{"iss", origin().toStdString()},
                               {"azp", kClientId.toStdString()},
                               {"aud", audience.empty() ? kClientId.toStdString() : audience},
                               {"sub", grant.person.subject},
                               {"email", grant.person.email},
                               {"email_verified", grant.person.emailVerified},
                               {"name", grant.person.name},
                               {"nonce", grant.nonce},
                               {"iat", tokenLifetimeS < 0 ? now + 2 * tokenLifetimeS : now},
                               {"exp", now + tokenLifetimeS}};
  // The signature covers exactly this encoded text, so the same bytes must go into the token.
  const QByteArray input = QByteArray::fromStdString(header.dump()).toBase64(kBase64Url) + "." +
                           QByteArray::fromStdString(claims.dump()).toBase64(kBase64Url);
  return (input + "." + key.sign(input).toBase64(kBase64Url)).toStdString();
}

// The function captures this browser, which must outlive it. It returns true once loading has
// started, not finished; idle() tells when the redirects are done.
std::function<bool(const QUrl&)> FakeBrowser::opener() {
  return [this](const QUrl& url) {
    if (missing) return false;
    ++m_opened;
    follow(url, 3);
    return true;
  };
}

void FakeBrowser::follow(const QUrl& url, int hopsLeft) {
  QNetworkRequest request(url);
  // Redirects are followed by hand so that closesBeforeFinishing can stop between the provider's
  // answer and the app's listener.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = m_network.get(request);
  ++m_loading;
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, hopsLeft] {
    reply->deleteLater();
    // follow() raises the count again within this same handler, so the event loop never sees
    // idle() true between two hops.
    --m_loading;
    const QUrl next = reply->header(QNetworkRequest::LocationHeader).toUrl();
    // Without a Location header this is the final page, whatever its status, so a provider's "bad
    // request" is kept as well.
    if (next.isEmpty()) {
      m_lastPage = reply->readAll();
      return;
    }
    // Closed while the provider's page showed: the redirect back never happens.
    if (closesBeforeFinishing || hopsLeft == 0) return;
    // A relative Location is resolved against the page that sent it. Starting from 3 hops, at most
    // four requests are made.
    follow(reply->url().resolved(next), hopsLeft - 1);
  });
}

}  // namespace meridale::test
