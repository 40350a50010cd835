#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/auth/remote_auth.h"
#include "platform/auth/tests/auth_contract.h"
#include "server/cloud_server.h"
#include "server/tests/postgres_fixture.h"

namespace meridale::test {

/// A meridale-cloud server in the test's process on a fresh database of the binary's one
/// PostgreSQL cluster, with devices signing in to it through RemoteAuth.
class CloudAuthBackend : public AuthBackend {
 public:
  static inline const QByteArray kSigningKey = QByteArray(32, 'r');

  CloudAuthBackend(const QString& root, std::function<qint64()> nowMs, ProviderSetup provider = {})
      : m_root(root), m_nowMs(std::move(nowMs)), m_provider(std::move(provider)) {
    m_server = std::make_unique<CloudServer>(
        CloudServer::Options{.databaseUrl = PostgresFixture::instance().createDatabase(),
                             .signingKey = kSigningKey,
                             .mailFolder = mailFolder(),
                             .googleClientId = m_provider.google.clientId,
                             .googleDiscoveryUrl = m_provider.google.discoveryUrl,
                             .passwordIterations = 1000,
                             .nowMs = m_nowMs});
    m_address = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
  }

  std::unique_ptr<AuthService> makeDevice(const QString& device) override {
    return makeRemoteDevice(device);
  }
  std::unique_ptr<RemoteAuth> makeRemoteDevice(const QString& device) {
    return std::make_unique<RemoteAuth>(RemoteAuth::Options{.serverAddress = m_address,
                                                            .sessionPath = sessionPath(device),
                                                            .google = m_provider.google,
                                                            .browser = m_provider.browser,
                                                            .nowMs = m_nowMs});
  }
  QString sessionPath(const QString& device) const override {
    return m_root + "/" + device + "/session.json";
  }
  QString mailFolder() const override { return m_root + "/mail"; }
  QByteArray signingKey() const override { return kSigningKey; }
  void fetchLink(const std::string& mode, const std::string& code) override {
    QUrl url = m_address.resolved(QUrl(QStringLiteral("/v1/auth/action")));
    url.setQuery(QStringLiteral("mode=%1&oobCode=%2")
                     .arg(QString::fromStdString(mode), QString::fromStdString(code)));
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;
  }

  const QUrl& address() const { return m_address; }
  /// Takes the server away; its address then refuses connections.
  void stopServer() { m_server.reset(); }

 private:
  QString m_root;
  std::function<qint64()> m_nowMs;
  ProviderSetup m_provider;
  std::unique_ptr<CloudServer> m_server;
  QUrl m_address;
};

inline AuthBackendMaker cloudAuthBackendMaker() {
  return {"Cloud",
          [](const QString& root, std::function<qint64()> nowMs, const ProviderSetup& provider) {
            return std::make_unique<CloudAuthBackend>(root, std::move(nowMs), provider);
          }};
}

}  // namespace meridale::test
