/*
 * Checks which certificates a default TLS client accepts after the environment variables are
 * applied, and how a refusal is classified. A test starts a loopback server with a fixture
 * certificate, calls `trustSystemAndEnvironmentCertificates()`, and connects with a new socket
 * through `connectTo`. The variables and the default TLS configuration are shared by the whole
 * process, so the test fixture cleans them up after each test.
 */
#include "packages/secure_address/trust_store.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace meridale {
namespace {

QString fixture(const char* name) { return QString(MERIDALE_TEST_DATA_DIR "/") + name; }

// A TLS server on loopback showing the certificate of the fixture `name` (.crt and .key).
class LoopbackTlsServer {
 public:
  explicit LoopbackTlsServer(const char* name) {
    QFile key(fixture(name) + QString(".key"));
    EXPECT_TRUE(key.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(
        QSslCertificate::fromPath(fixture(name) + QString(".crt")).value(0));
    configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    m_server.setSslConfiguration(configuration);
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
  }
  quint16 port() const { return m_server.serverPort(); }

 private:
  QSslServer m_server;
};

// What a client with the default configuration makes of the server: none when it trusts it.
std::optional<UntrustedCertificate> connectTo(const LoopbackTlsServer& server) {
  // A `QSslSocket` takes the default configuration when it is constructed, so a new one per call
  // sees the latest trusted certificates.
  QSslSocket socket;
  QList<QSslError> errors;
  QObject::connect(&socket, &QSslSocket::sslErrors,
                   [&](const QList<QSslError>& found) { errors = found; });
  socket.connectToHostEncrypted("127.0.0.1", server.port());
  const bool encrypted =
      QTest::qWaitFor([&] { return socket.isEncrypted() || !errors.isEmpty(); }, 5000);
  // A timeout leaves `errors` empty and would also return none, so this check tells it apart from
  // a trusted server.
  EXPECT_TRUE(encrypted) << "the handshake ended neither way";
  if (socket.isEncrypted()) return std::nullopt;
  return untrustedCertificate("127.0.0.1", errors);
}

struct TrustStoreTest : ::testing::Test {
  ~TrustStoreTest() override {
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");
    QSslConfiguration::setDefaultConfiguration(m_original);
  }

 private:
  // Copied when the fixture is constructed, before the test body can replace the default.
  const QSslConfiguration m_original = QSslConfiguration::defaultConfiguration();
};

// Unset, or naming the store OpenSSL reads anyway (as many systems set them), the variables
// add nothing: TLS reads the system's store at the first handshake, not at every start.
TEST_F(TrustStoreTest, VariablesThatAddNothingLeaveTheDefaultConfigurationAlone) {
  if (!QFileInfo::exists(X509_get_default_cert_file()))
    GTEST_SKIP() << "no system certificate bundle here";
  const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
  // A null entry means that the variable is unset for that case.
  const struct {
    const char* file;
    const char* folders;
  } cases[] = {{nullptr, nullptr},
               {X509_get_default_cert_file(), nullptr},
               {nullptr, X509_get_default_cert_dir()},
               {X509_get_default_cert_file(), X509_get_default_cert_dir()}};
  for (const auto& c : cases) {
    const std::string named =
        std::string(c.file ? c.file : "-") + " " + (c.folders ? c.folders : "-");
    c.file ? qputenv("SSL_CERT_FILE", c.file) : qunsetenv("SSL_CERT_FILE");
    c.folders ? qputenv("SSL_CERT_DIR", c.folders) : qunsetenv("SSL_CERT_DIR");
    EXPECT_EQ(trustSystemAndEnvironmentCertificates(), 0) << named;
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(),
              before.caCertificates().size())
        << named;
  }
}

TEST_F(TrustStoreTest, APrivateAuthorityIsTrustedOnlyThroughTheStandardVariables) {
  LoopbackTlsServer server("loopback");
  qunsetenv("SSL_CERT_FILE");
  qunsetenv("SSL_CERT_DIR");
  EXPECT_EQ(trustSystemAndEnvironmentCertificates(), 0);
  const auto refused = connectTo(server);
  // Stops the test here, since the next lines dereference the result.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->host, "127.0.0.1");
  EXPECT_EQ(refused->problem, CertificateProblem::unknownIssuer) << refused->detail.toStdString();
  EXPECT_FALSE(refused->detail.isEmpty());

  qputenv("SSL_CERT_FILE", fixture("private_ca.crt").toUtf8());
  EXPECT_EQ(trustSystemAndEnvironmentCertificates(), 1);
  EXPECT_EQ(connectTo(server), std::nullopt);
  EXPECT_GT(QSslConfiguration::defaultConfiguration().caCertificates().size(), 1)
      << "the system's store stays";

  // A folder among several, as OpenSSL reads the variable; unreadable entries are skipped.
  QTemporaryDir empty, folder;
  QFile::copy(fixture("private_ca.crt"), folder.filePath("ca.pem"));
  // An empty file yields no certificate, so the count below comes from `ca.pem` alone.
  QFile(folder.filePath("notes.txt")).open(QIODevice::WriteOnly);
  qunsetenv("SSL_CERT_FILE");
  qputenv("SSL_CERT_DIR", (empty.path() + ":" + folder.path() + ":/nonexistent").toUtf8());
  // The trusted list is rebuilt from the system's store on each call, so the authority comes from
  // the folder here and is not left over from the file above.
  EXPECT_EQ(trustSystemAndEnvironmentCertificates(), 1);
  EXPECT_EQ(connectTo(server), std::nullopt);
}

TEST_F(TrustStoreTest, ASelfSignedCertificateIsNamedAsSuchBeforeItsHostMismatch) {
  // The server shows the authority's own certificate, which no other certificate signed.
  LoopbackTlsServer server("private_ca");
  const auto refused = connectTo(server);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->problem, CertificateProblem::selfSigned) << refused->detail.toStdString();
  EXPECT_STREQ(certificateProblemName(refused->problem), "self-signed");

  // With no other problem in the list, the host mismatch is what gets reported.
  const QList<QSslError> mismatch{QSslError(QSslError::HostNameMismatch)};
  EXPECT_EQ(untrustedCertificate("a.example", mismatch)->problem, CertificateProblem::wrongHost);
  // `NoError` maps to no problem at all, so the list counts as free of certificate trouble.
  EXPECT_EQ(untrustedCertificate("a.example", {QSslError(QSslError::NoError)}), std::nullopt);
}

}  // namespace
}  // namespace meridale
