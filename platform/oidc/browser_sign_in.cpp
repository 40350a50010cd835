/*
 * Signs a person in through the browser with the OAuth authorization code flow and PKCE. signIn()
 * fetches the provider's endpoints, listens on a loopback port, opens the browser and waits for a
 * redirect, a cancellation or a timeout; exchange() then trades the code for an ID token. Both are
 * coroutines, so this object may be destroyed while they wait; they watch it through a QPointer
 * and test that before using members again. A newer attempt ends an older one, tracked by attempt
 * numbers and the cancelRequested signal.
 */
#include "platform/oidc/browser_sign_in.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "packages/vell_logger/vell_logger.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_error.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/cloud_rules/provider_token.h"
#include "platform/oidc/loopback_redirect_listener.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// The URL alphabet without padding, the form PKCE's S256 challenge requires.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr std::chrono::seconds kTokenRequestTimeout{30};
// Five failed tries, each followed by the 200 ms pause, make about a second of waiting before the
// last try in signIn().
constexpr int kListenRetries = 5;
constexpr std::chrono::milliseconds kListenRetryDelay{200};

// How one wait for the browser ended.
struct BrowserAnswer {
  enum class Kind { redirect, cancelled, timedOut } kind = Kind::timedOut;
  QVariantMap values;
};

// A missing key gives an empty string, so callers treat missing and empty alike.
QString textOf(const QVariantMap& values, const char* key) {
  return values.value(QString::fromLatin1(key)).toString();
}

}  // namespace

BrowserSignIn::BrowserSignIn(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_network(std::make_unique<QNetworkAccessManager>()) {}

BrowserSignIn::~BrowserSignIn() = default;

// The stored number stops an attempt that is not yet waiting for the browser; the signal stops one
// that is. Cancelling attempt 2 stores 2, which leaves a later attempt 3 untouched.
void BrowserSignIn::cancel() {
  m_cancelledAttempt = m_attempts;
  emit cancelRequested();
}

// The provider is taken by value so it lives in the coroutine's frame. The directory is a
// reference and must stay alive until its endpoints have arrived.
QCoro::Task<ProviderCredential> BrowserSignIn::signIn(OidcProviderConfig provider,
                                                      OidcDirectory& directory) {
  // Tested before the attempt is counted, so an unconfigured provider does not end a sign-in
  // already under way.
  if (!provider.configured()) throw auth_rules::error("unavailable");
  QPointer<BrowserSignIn> self(this);
  const quint64 attemptNumber = ++m_attempts;
  // Cancelled here, or overtaken by a newer attempt, while not yet waiting for the browser.
  const auto cancelled = [&] {
    // The pointer is tested first, because the other two tests read members of an object that may
    // be gone.
    return !self || m_cancelledAttempt >= attemptNumber || m_attempts != attemptNumber;
  };
  const OidcEndpoints endpoints = co_await directory.endpoints();
  if (cancelled()) throw auth_rules::error("web-context-canceled");

  const QByteArray state = AuthCrypto::randomToken();
  // Stays in this app until exchange() sends it; the browser's URL carries only its hash.
  const QByteArray verifier = AuthCrypto::randomToken();
  const ProviderCredential credential{.rawNonce = AuthCrypto::randomToken().toStdString()};
  LoopbackRedirectListener listener(
      {.state = state,
       .donePageText = m_options.donePageText ? m_options.donePageText() : QString(),
       .peerOwner = m_options.peerOwner});
  // A busy machine can briefly have no loopback port to give; a moment later it has.
  for (int retry = 0; retry < kListenRetries && !listener.listen(); ++retry) {
    co_await QCoro::sleepFor(kListenRetryDelay);
    if (cancelled()) throw auth_rules::error("web-context-canceled");
  }
  if (!listener.listen()) {
    VellLogger::error<BrowserSignIn>("Could not listen for the browser's sign-in answer");
    throw auth_rules::error("internal-error");
  }
  // The token request must repeat this exact string, since OAuth has the provider compare the two.
  const QString redirectUri = listener.redirectUri();

  QUrl page = endpoints.authorization;
  // Starts from the endpoint's own query, so parameters already in its URL are kept.
  QUrlQuery query(page);
  query.addQueryItem("response_type", "code");
  query.addQueryItem("client_id", provider.clientId);
  query.addQueryItem("redirect_uri", redirectUri);
  query.addQueryItem("scope", m_options.scopes.join(' '));
  query.addQueryItem("state", QString::fromLatin1(state));
  // The provider hashes the verifier sent later by exchange() and compares it with this, so a code
  // alone cannot be redeemed.
  query.addQueryItem("code_challenge",
                     QString::fromLatin1(AuthCrypto::sha256(verifier).toBase64(kBase64Url)));
  query.addQueryItem("code_challenge_method", "S256");
  // Only the hash goes out; the raw value is returned with the ID token, so the two can be
  // matched.
  query.addQueryItem("nonce",
                     QString::fromStdString(ProviderToken::nonceHash(credential.rawNonce)));
  query.addQueryItem("prompt", "select_account");
  page.setQuery(query);
  listener.setAuthorization(page);

  // A new attempt ends the one before it.
  emit cancelRequested();
  // Empty until the wait ends. Shared, because the callbacks below hold copies of it.
  auto answer = std::make_shared<std::optional<BrowserAnswer>>();
  const auto finish = [this, answer](BrowserAnswer::Kind kind, QVariantMap values) {
    // The first outcome wins: a timeout or cancellation arriving after the redirect changes
    // nothing.
    if (*answer) return;
    *answer = BrowserAnswer{kind, std::move(values)};
    emit answered();
  };
  // The context of the connections and the timer below: when the coroutine ends by return or
  // throw, its destruction drops them all.
  QObject attempt;
  connect(&listener, &LoopbackRedirectListener::answered, &attempt,
          [finish](const QVariantMap& values) { finish(BrowserAnswer::Kind::redirect, values); });
  // Connected only after the emit above; done earlier, this attempt would cancel itself.
  connect(this, &BrowserSignIn::cancelRequested, &attempt,
          [finish] { finish(BrowserAnswer::Kind::cancelled, {}); });
  // A tab closed before it finished says nothing to this app: the wait ends here.
  QTimer::singleShot(m_options.timeout, &attempt,
                     [finish] { finish(BrowserAnswer::Kind::timedOut, {}); });
  // The browser gets the listener's start address, not the provider's page, which was handed to
  // the listener above. An unset openUrl counts as having no browser.
  if (!m_options.openUrl || !m_options.openUrl(listener.startUrl())) {
    VellLogger::warning<BrowserSignIn>("No browser could be opened for signing in");
    throw auth_rules::error("web-context-unsupported");
  }
  // The answer is tested before each wait, since one that arrives during openUrl() has already
  // emitted its signal and waiting would miss it. The signal belongs to the object, not to one
  // attempt, so a wake-up without an answer here just waits again.
  while (!*answer) {
    co_await qCoro(this, &BrowserSignIn::answered);
    if (!self) throw auth_rules::error("web-context-canceled");
  }
  const BrowserAnswer received = **answer;
  if (received.kind == BrowserAnswer::Kind::cancelled)
    throw auth_rules::error("web-context-canceled");
  if (received.kind == BrowserAnswer::Kind::timedOut) throw auth_rules::error("timeout");
  if (const QString error = textOf(received.values, "error"); !error.isEmpty()) {
    // A person declining on the provider's page is reported like a cancellation, not as a failed
    // credential.
    if (error == "access_denied") throw auth_rules::error("web-context-canceled");
    throw AuthError("invalid-credential",
                    "The provider refused the sign-in: " + error.toStdString() + ".");
  }
  const QString code = textOf(received.values, "code");
  if (code.isEmpty())
    throw AuthError("invalid-credential", "The provider's answer carries no code.");
  // The redirect has arrived, so the port is no longer needed; the token request uses only the
  // text of its address.
  listener.close();
  ProviderCredential exchanged = co_await exchange(provider, endpoints.token, code, redirectUri,
                                                   QString::fromLatin1(verifier));
  // exchange() fills in the ID token alone, so the nonce of this attempt is added here.
  exchanged.rawNonce = credential.rawNonce;
  co_return exchanged;
}

// The provider can be a reference because signIn() keeps its copy in its frame until this
// finishes; the rest is taken by value.
QCoro::Task<ProviderCredential> BrowserSignIn::exchange(const OidcProviderConfig& provider,
                                                        QUrl tokenEndpoint, QString code,
                                                        QString redirectUri, QString verifier) {
  QUrlQuery form;
  form.addQueryItem("grant_type", "authorization_code");
  form.addQueryItem("code", code);
  form.addQueryItem("redirect_uri", redirectUri);
  form.addQueryItem("client_id", provider.clientId);
  form.addQueryItem("code_verifier", verifier);
  // A client without a secret leaves the field out instead of sending it empty.
  if (!provider.clientSecret.isEmpty()) form.addQueryItem("client_secret", provider.clientSecret);
  QNetworkRequest request(tokenEndpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  request.setRawHeader("Accept", "application/json");
  // The code and verifier go to the token endpoint and nowhere else.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(int(std::chrono::milliseconds(kTokenRequestTimeout).count()));
  QPointer<BrowserSignIn> self(this);
  std::unique_ptr<QNetworkReply> reply(
      m_network->post(request, form.toString(QUrl::FullyEncoded).toLatin1()));
  co_await qCoro(reply.get()).waitForFinished();
  if (!self) throw auth_rules::error("web-context-canceled");
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // No HTTP status means no response came, as when the connection fails. An error response from
  // the provider has a status and is handled below.
  if (status == 0) {
    VellLogger::warning<BrowserSignIn>(
        "Could not reach the sign-in provider's token endpoint",
        {.data = ordered_json{{"error", reply->errorString().toStdString()}}});
    throw auth_rules::error("network-request-failed");
  }
  // With exceptions off, malformed JSON gives a value that is not an object. The iterator below is
  // then end(), and the answer is refused like one without a token.
  const auto body = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  const auto idToken = body.is_object() ? body.find("id_token") : body.end();
  // Status 200 is not enough: an answer whose id_token is missing or not a string is refused too,
  // and without an error code it reads "status 200".
  if (status != 200 || idToken == body.end() || !idToken->is_string()) {
    // The provider's error code only: the answer may hold tokens.
    const std::string error =
        body.is_object() && body.contains("error") && body["error"].is_string()
            ? body["error"].get<std::string>()
            : "status " + std::to_string(status);
    VellLogger::warning<BrowserSignIn>("The sign-in provider refused the code",
                                       {.data = ordered_json{{"error", error}}});
    throw AuthError("invalid-credential",
                    "The provider refused to complete the sign-in (" + error + ").");
  }
  co_return ProviderCredential{.idToken = idToken->get<std::string>()};
}

}  // namespace meridale
