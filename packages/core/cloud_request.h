#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/secure_address/trust_store.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace meridale {

/// The answer of a meridale-cloud server to one request.
struct CloudReply {
  /// The HTTP status; 0 when no answer came (no connection, a time-out, TLS refused).
  int status = 0;
  /// The body as JSON; discarded (`is_discarded()`) when it is not JSON.
  nlohmann::ordered_json body;
  /// Set when the TLS handshake failed over the server's certificate.
  std::optional<UntrustedCertificate> untrusted;

  bool ok() const { return status >= 200 && status < 300; }
  /// The code of an {"error": {"code"}} body; empty for any other body.
  std::string errorCode() const;
};

/// Logged, with the host and the reason, when a server's certificate is not trusted.
inline constexpr const char* kUntrustedCertificateMessage =
    "The cloud server's certificate is not trusted by this computer";

/// Logs the refused certificate at warning level with its host and reason.
void logUntrustedCertificate(const UntrustedCertificate& untrusted);

/// Whether `address` may name a meridale-cloud server: https, or plain http to a loopback
/// host only; no user, query or fragment.
bool isAcceptableCloudAddress(const QUrl& address);

/// The address of `path` ("/v1/auth/signIn") on the server at `server`, whose own path (a
/// deployment under a prefix) comes first.
QUrl cloudEndpoint(const QUrl& server, const QString& path);

/// A request to `url` that never follows a redirect, so what it carries (passwords, tokens,
/// files) goes nowhere else.
QNetworkRequest cloudRequest(const QUrl& url);

/// What a finished `reply` answered.
CloudReply readCloudReply(QNetworkReply& reply);

/// Posts `body` and waits at most `timeout` for the whole answer; a request still running
/// then is aborted and answers status 0.
QCoro::Task<CloudReply> postToCloud(QNetworkAccessManager& network, QNetworkRequest request,
                                    QByteArray body, std::chrono::milliseconds timeout);

}  // namespace meridale
