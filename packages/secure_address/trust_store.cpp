#include "packages/secure_address/trust_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
#include <stdexcept>

#include "packages/crypto_engine/crypto_engine.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kStoreUnknown =
    "Which certificate store TLS reads by default is unknown; the variables' stores are read";

QList<QSslCertificate> certificatesInFolder(const QString& folder) {
  QList<QSslCertificate> found;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Readable))
    found += QSslCertificate::fromPath(dir.filePath(name), QSsl::Pem);
  return found;
}

// Whether `path` is the folder or the file of the store OpenSSL reads by default, which TLS
// trusts already: many systems set the variables to it. The build's libcrypto named its store;
// only another path needs libcrypto's own answer, which loads it.
bool isSystemStore(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return false;
  const auto isCanonicalOf = [&](const QString& store) {
    return canonical == QFileInfo(store).canonicalFilePath();
  };
  if (isCanonicalOf(MERIDALE_OPENSSL_CERT_DIR) || isCanonicalOf(MERIDALE_OPENSSL_CERT_FILE))
    return true;
  QStringList stores;
  try {
    stores = cryptoEngine().defaultCertificateStores();
  } catch (const std::runtime_error& error) {
    // Reading the system's certificates once more only repeats them.
    VellLogger::warning(std::string(kStoreUnknown) + ": " + error.what());
    return false;
  }
  return std::any_of(stores.begin(), stores.end(), isCanonicalOf);
}

std::optional<CertificateProblem> problemOf(QSslError::SslError error) {
  switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
      return CertificateProblem::selfSigned;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
      return CertificateProblem::unknownIssuer;
    case QSslError::CertificateExpired:
      return CertificateProblem::expired;
    case QSslError::CertificateNotYetValid:
      return CertificateProblem::notYetValid;
    case QSslError::HostNameMismatch:
      return CertificateProblem::wrongHost;
    case QSslError::NoError:
    case QSslError::UnspecifiedError:
      return std::nullopt;
    default:
      return CertificateProblem::other;
  }
}

}  // namespace

int trustSystemAndEnvironmentCertificates() {
  QStringList files, folders;
  if (const QString file = qEnvironmentVariable("SSL_CERT_FILE");
      !file.isEmpty() && !isSystemStore(file))
    files << file;
  for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(':', Qt::SkipEmptyParts))
    if (!isSystemStore(folder)) folders << folder;
  // Nothing to add: TLS reads the system's store itself at the first handshake. Reading it here
  // would parse every system certificate on each start.
  if (files.isEmpty() && folders.isEmpty()) return 0;
  QList<QSslCertificate> added;
  for (const QString& file : files) added += QSslCertificate::fromPath(file, QSsl::Pem);
  for (const QString& folder : folders) added += certificatesInFolder(folder);
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  // The system's store stays: the variables add to it, as they do for OpenSSL's tools.
  QList<QSslCertificate> trusted = QSslConfiguration::systemCaCertificates();
  trusted += added;
  configuration.setCaCertificates(trusted);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return int(added.size());
}

std::optional<UntrustedCertificate> untrustedCertificate(const QString& host,
                                                         const QList<QSslError>& errors) {
  // The root of the trouble first: a self-signed certificate also fails its host check.
  for (const QSslError& error : errors) {
    const auto problem = problemOf(error.error());
    if (problem && *problem != CertificateProblem::wrongHost)
      return UntrustedCertificate{host, *problem, error.errorString()};
  }
  for (const QSslError& error : errors)
    if (problemOf(error.error()))
      return UntrustedCertificate{host, CertificateProblem::wrongHost, error.errorString()};
  return std::nullopt;
}

const char* certificateProblemName(CertificateProblem problem) {
  switch (problem) {
    case CertificateProblem::selfSigned:
      return "self-signed";
    case CertificateProblem::unknownIssuer:
      return "unknown-issuer";
    case CertificateProblem::expired:
      return "expired";
    case CertificateProblem::notYetValid:
      return "not-yet-valid";
    case CertificateProblem::wrongHost:
      return "wrong-host";
    case CertificateProblem::other:
      break;
  }
  return "other";
}

}  // namespace meridale
