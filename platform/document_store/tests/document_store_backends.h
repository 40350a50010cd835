#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/document_store/embedded_document_store.h"
#include "platform/document_store/tests/remote_devices.h"
#include "platform/document_store/tests/store_recorders.h"
#include "server/cloud_server.h"
#include "server/tests/postgres_fixture.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

/// One meridale-cloud in this test binary's process, on one database, for all its tests.
inline CloudServer& sharedCloudServer() {
  static CloudServer* server = [] {
    static QTemporaryDir mail;
    // Left running to the end: the binary's event loop outlives every test.
    return new CloudServer(
        CloudServer::Options{.databaseUrl = PostgresFixture::instance().createDatabase(),
                             .signingKey = QByteArray(32, 'k'),
                             .mailFolder = mail.path(),
                             .passwordIterations = 1000,
                             // Every case makes accounts from this one address, within a minute.
                             .authRequestsPerWindow = 1000});
  }();
  return *server;
}

/// The server the remote back end's contract runs against: the one MERIDALE_TEST_CLOUD_URL
/// names, outside this process (servers behind a proxy), whose certificate may be signed by
/// the PEM file MERIDALE_TEST_CLOUD_CA names; without it, the shared server in this process.
inline QUrl contractCloudServer() {
  static const QUrl server = [] {
    const QString outside = qEnvironmentVariable("MERIDALE_TEST_CLOUD_URL");
    if (outside.isEmpty()) return loopbackServer(sharedCloudServer().port());
    if (const QString ca = qEnvironmentVariable("MERIDALE_TEST_CLOUD_CA"); !ca.isEmpty()) {
      const QList<QSslCertificate> certificates = QSslCertificate::fromPath(ca);
      if (certificates.isEmpty())
        throw std::runtime_error("No certificate in " + ca.toStdString() + ".");
      // Before any request or device socket takes the default.
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.addCaCertificates(certificates);
      QSslConfiguration::setDefaultConfiguration(configuration);
    }
    return QUrl(outside);
  }();
  return server;
}

/// The embedded back end: one server file per test; any uid is an account.
class EmbeddedBackend : public StoreBackend {
 public:
  EmbeddedBackend()
      : m_path(tempRoot() + "/server-" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
               ".sqlite") {}
  std::string account(int n) override { return "u" + std::to_string(n + 1); }
  std::unique_ptr<DocumentStore> makeStore(const QString& clientPath) override {
    return std::make_unique<EmbeddedDocumentStore>(
        EmbeddedDocumentStore::Options{m_path, [this] { return m_uid; }, 20, clientPath});
  }
  bool waitOnline(DocumentStore&) override { return true; }

 private:
  QString m_path;
};

}  // namespace meridale::test
