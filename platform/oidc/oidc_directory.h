#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

class QNetworkAccessManager;

namespace meridale {

/// The endpoints an OpenID provider's discovery document names.
struct OidcEndpoints {
  std::string issuer;
  QUrl authorization;
  QUrl token;
  QUrl keys;
};

/// What an OpenID provider publishes: its discovery document and its signing keys (JWKS),
/// each kept as long as its answer's Cache-Control allows. Only https addresses are fetched,
/// or plain http to this machine. Failures are `AuthError`s: "network-request-failed" when
/// the provider cannot be reached, "internal-error" when it answers something unusable.
class OidcDirectory {
 public:
  struct Options {
    QUrl discoveryUrl;
    /// The clock, in ms since the epoch; empty means the system clock.
    std::function<qint64()> nowMs;
    /// How long one fetch may take.
    std::chrono::milliseconds timeout{15000};
    /// A refetch of the keys for an unknown key id happens at most this often, in ms, so
    /// tokens naming made-up keys cannot make every sign-in fetch them.
    qint64 minimumKeyRefreshMs = 30000;
  };

  explicit OidcDirectory(Options options);
  ~OidcDirectory();

  /// The provider's endpoints, fetched when not known or outdated.
  QCoro::Task<OidcEndpoints> endpoints();
  /// The provider's key set; with `refresh` fetched anew (unless that happened within
  /// `minimumKeyRefreshMs`), else kept while its lifetime lasts.
  QCoro::Task<nlohmann::ordered_json> keys(bool refresh = false);

  /// Whether `url` may be fetched or sent to: https, or plain http to a loopback address.
  static bool isTrustedAddress(const QUrl& url);

 private:
  struct Fetched {
    nlohmann::ordered_json body;
    qint64 lifetimeMs = 0;
  };
  qint64 now() const;
  QCoro::Task<Fetched> fetch(QUrl url);

  Options m_options;
  std::unique_ptr<QNetworkAccessManager> m_network;
  std::optional<OidcEndpoints> m_endpoints;
  qint64 m_endpointsExpiryMs = 0;
  nlohmann::ordered_json m_keys;
  qint64 m_keysExpiryMs = 0;
  qint64 m_keysFetchedMs = 0;
};

}  // namespace meridale
