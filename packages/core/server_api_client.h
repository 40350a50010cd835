#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QNetworkAccessManager;

namespace meridale {

/// Settings of a ServerApiClient; the defaults are the deployment's.
struct ServerApiClientOptions {
  /// The server's https origin, or an address under it that every path goes below; none
  /// takes the deployment setting.
  std::optional<QString> baseAddress;
  /// How long a request may take, from sending to the whole answer.
  std::chrono::milliseconds transferTimeout{30000};
};

/// The JSON client of the application server: every request is a POST of a JSON object with
/// the signed-in user's identity token. The token goes to the configured origin only; redirects
/// are never followed.
class ServerApiClient {
 public:
  /// Completes with the signed-in user's identity token, or none when nobody is signed in.
  using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

  static constexpr const char* kTokenRequired =
      "Authentication token is required for this request.";
  static constexpr const char* kTokenMalformed =
      "Authentication token contains characters a header cannot carry.";
  static constexpr const char* kNotConfigured = "The application server address is not configured.";
  static constexpr const char* kInsecureAddress =
      "The application server address must be an https origin.";
  static constexpr const char* kClosed = "The application server client is closed.";
  static constexpr const char* kTimedOut = "The application server did not answer in time.";

  /// The deployment's base address: the environment variable MERIDALE_APP_SERVER_URL when set,
  /// else the build setting of that name; empty when not configured.
  /// The embedded server's origin instead, once start-up set one.
  static QString deploymentBaseAddress();
  /// The setting alone, without the override: what start-up reads to choose the server.
  static QString configuredBaseAddress();
  /// Points every later client at `origin` (the embedded server's bound address); empty undoes.
  static void setBaseAddressOverride(QString origin);

  explicit ServerApiClient(TokenSource tokenSource, ServerApiClientOptions options = {});
  ~ServerApiClient();

  ServerApiClient(const ServerApiClient&) = delete;
  ServerApiClient& operator=(const ServerApiClient&) = delete;

  /// Posts `body` to `path` under the base address (a leading "/" is optional) and completes
  /// with the JSON object answered. Fails with BadStateError when the client is not configured,
  /// closed or nobody is signed in (nothing is sent then), with HttpResponseException for an
  /// answer outside 200–299, with std::runtime_error for a transport failure, a time-out or a
  /// body that is not valid text, and with a nlohmann JSON error for a body that is not a JSON
  /// object.
  QCoro::Task<nlohmann::ordered_json> post(QString path, nlohmann::ordered_json body);

  /// The address `post` sends to for `path`: base, one "/", the path without leading "/", and the
  /// single query parameter sandbox=false. Throws BadStateError when not configured.
  QUrl requestAddress(const QString& path) const;

  /// Aborts requests in flight and closes the HTTP client; later posts fail.
  void dispose();

 private:
  TokenSource m_tokenSource;
  std::chrono::milliseconds m_transferTimeout;
  QUrl m_baseAddress;          // valid only when configured and acceptable
  const char* m_addressError;  // why there is no base address, or null
  std::unique_ptr<QNetworkAccessManager> m_manager;
};

}  // namespace meridale
