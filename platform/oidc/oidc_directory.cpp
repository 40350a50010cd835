/*
 * Fetches and caches the two documents of a provider. `endpoints` reads the discovery document,
 * and `keys` asks `endpoints` for the address of the key set before fetching it, so one call can
 * cost two requests. Both go through `fetch`, which checks the address, turns failures into error
 * codes and derives the lifetime from the answer's header. A cache is overwritten only after its
 * new document passed the checks, so a failed refresh leaves the earlier value and expiry in
 * place.
 */
#include "platform/oidc/oidc_directory.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include "packages/vell_logger/vell_logger.h"
#include "platform/cloud_rules/auth_rules.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr const char* kDiscoverySuffix = "/.well-known/openid-configuration";
// Kept when the provider says nothing about a lifetime, and never longer than a day.
constexpr qint64 kDefaultLifetimeMs = 5 * 60 * 1000;
constexpr qint64 kLongestLifetimeMs = 24 * 3600 * 1000;

// How long an answer may be kept, by its Cache-Control header.
qint64 lifetimeOf(const QByteArray& cacheControl) {
  // "max-age=3600" gives 3,600,000 ms and "max-age=172800" is cut to 86,400,000, one day. A result
  // of 0 makes the entry outdated at once, so the next call fetches again.
  if (cacheControl.isEmpty()) return kDefaultLifetimeMs;
  const QString text = QString::fromLatin1(cacheControl).toLower();
  if (text.contains("no-store") || text.contains("no-cache")) return 0;
  static const QRegularExpression kMaxAge(R"(max-age\s*=\s*(\d+))");
  const auto match = kMaxAge.match(text);
  if (!match.hasMatch()) return kDefaultLifetimeMs;
  return std::min(match.captured(1).toLongLong() * 1000, kLongestLifetimeMs);
}

QUrl endpointOf(const ordered_json& document, const char* key) {
  const auto found = document.find(key);
  // A missing or non-text entry becomes an empty URL, which the address check below refuses like
  // any other unusable address.
  const QUrl url = found != document.end() && found->is_string()
                       ? QUrl(QString::fromStdString(found->get<std::string>()))
                       : QUrl();
  if (!OidcDirectory::isTrustedAddress(url)) throw auth_rules::error("internal-error");
  return url;
}

}  // namespace

OidcDirectory::OidcDirectory(Options options)
    : m_options(std::move(options)), m_network(std::make_unique<QNetworkAccessManager>()) {}

OidcDirectory::~OidcDirectory() = default;

bool OidcDirectory::isTrustedAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == "https") return true;
  return url.scheme() == "http" && QHostAddress(url.host()).isLoopback();
}

qint64 OidcDirectory::now() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<OidcDirectory::Fetched> OidcDirectory::fetch(QUrl url) {
  if (!isTrustedAddress(url)) throw auth_rules::error("internal-error");
  QNetworkRequest request(url);
  // Where the keys come from decides whom the cloud trusts: never somewhere else.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(int(m_options.timeout.count()));
  std::unique_ptr<QNetworkReply> reply(m_network->get(request));
  co_await qCoro(reply.get()).waitForFinished();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An HTTP error such as 404 also sets `error()`, but it has a status and so counts as an
  // unusable answer below. Status 0 means no HTTP answer came at all.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    VellLogger::warning<OidcDirectory>(
        "Could not reach the sign-in provider",
        {.data = ordered_json{{"error", reply->errorString().toStdString()}}});
    throw auth_rules::error("network-request-failed");
  }
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and fails
  // the next check. A redirect fails there too, as its status is not 200.
  auto body = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  if (status != 200 || !body.is_object()) {
    VellLogger::warning<OidcDirectory>(
        "The sign-in provider answered something unusable",
        {.data = ordered_json{{"status", status}, {"url", url.toString().toStdString()}}});
    throw auth_rules::error("internal-error");
  }
  co_return Fetched{std::move(body), lifetimeOf(reply->rawHeader("Cache-Control"))};
}

QCoro::Task<OidcEndpoints> OidcDirectory::endpoints() {
  if (m_endpoints && now() < m_endpointsExpiryMs) co_return OidcEndpoints(*m_endpoints);
  const Fetched fetched = co_await fetch(m_options.discoveryUrl);
  OidcEndpoints endpoints{.issuer = fetched.body.value("issuer", std::string()),
                          .authorization = endpointOf(fetched.body, "authorization_endpoint"),
                          .token = endpointOf(fetched.body, "token_endpoint"),
                          .keys = endpointOf(fetched.body, "jwks_uri")};
  // The issuer is the address its document was found under, so a document cannot speak for
  // another provider.
  const QString discovery = m_options.discoveryUrl.toString();
  if (endpoints.issuer.empty() ||
      (discovery.endsWith(kDiscoverySuffix) &&
       discovery.chopped(qsizetype(strlen(kDiscoverySuffix))).toStdString() != endpoints.issuer))
    throw auth_rules::error("internal-error");
  m_endpoints = endpoints;
  m_endpointsExpiryMs = now() + fetched.lifetimeMs;
  co_return endpoints;
}

QCoro::Task<ordered_json> OidcDirectory::keys(bool refresh) {
  const bool fresh = m_keysFetchedMs > 0 && now() < m_keysExpiryMs;
  // With the default of 30000 ms, keys fetched at 100000 are handed out again for a refresh at
  // 120000 and fetched anew from 130000 on. Outdated keys are fetched regardless of this limit.
  const bool mayRefetch = now() - m_keysFetchedMs >= m_options.minimumKeyRefreshMs;
  if (fresh && !(refresh && mayRefetch)) co_return ordered_json(m_keys);
  const OidcEndpoints where = co_await endpoints();
  const Fetched fetched = co_await fetch(where.keys);
  if (!fetched.body.contains("keys") || !fetched.body["keys"].is_array())
    throw auth_rules::error("internal-error");
  m_keys = fetched.body;
  // Read after the waits, so the lifetime and the refresh limit count from the answer's arrival.
  m_keysFetchedMs = now();
  m_keysExpiryMs = m_keysFetchedMs + fetched.lifetimeMs;
  co_return ordered_json(m_keys);
}

}  // namespace meridale
