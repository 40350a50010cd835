#pragma once

#include <QList>
#include <QSslError>
#include <QString>
#include <optional>

namespace meridale {

/// Why a server's certificate was not trusted, in terms a page can word.
enum class CertificateProblem { selfSigned, unknownIssuer, expired, notYetValid, wrongHost, other };

/// A TLS handshake refused over the server's certificate.
struct UntrustedCertificate {
  QString host;
  CertificateProblem problem = CertificateProblem::other;
  /// The TLS library's own words, for the log.
  QString detail;

  bool operator==(const UntrustedCertificate&) const = default;
};

/// The certificates TLS connections trust from now on: the system's store, plus the PEM
/// certificates of the file `SSL_CERT_FILE` and of the folders listed in `SSL_CERT_DIR`
/// (separated by ':'), the variables OpenSSL's own tools honour. Returns how many
/// certificates those two variables added. Call before the first connection.
int trustSystemAndEnvironmentCertificates();

/// The certificate problem among `errors` of a connection to `host`; none when the errors
/// are not about trusting the certificate.
std::optional<UntrustedCertificate> untrustedCertificate(const QString& host,
                                                         const QList<QSslError>& errors);

/// A stable name of the problem for the log ("self-signed", "unknown-issuer" ...).
const char* certificateProblemName(CertificateProblem problem);

}  // namespace meridale
