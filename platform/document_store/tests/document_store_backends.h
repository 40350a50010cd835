#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/document_store/embedded_document_store.h"
#include "platform/document_store/tests/remote_devices.h"
#include "server/cloud_server.h"
#include "server/tests/postgres_fixture.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

/// Records what one listener saw.
struct SnapshotRecorder {
  std::vector<DocumentSnapshot> documents;
  std::vector<QuerySnapshot> queries;
  std::vector<std::string> errors;

  DocumentStore::DocumentCallback onDocument() {
    return [this](const DocumentSnapshot& s) { documents.push_back(s); };
  }
  DocumentStore::QueryCallback onQuery() {
    return [this](const QuerySnapshot& s) { queries.push_back(s); };
  }
  DocumentStore::ErrorCallback onError() {
    return [this](const DocumentStoreError& e) { errors.push_back(e.code()); };
  }
};

/// Runs a write and remembers how it ended, without blocking the test.
struct WriteOutcome {
  bool done = false;
  std::string code;  // empty for success

  void watch(QCoro::Task<void> task) {
    [](QCoro::Task<void> t, WriteOutcome* self) -> QCoro::Task<void> {
      try {
        co_await std::move(t);
      } catch (const DocumentStoreError& e) {
        self->code = e.code();
      }
      self->done = true;
    }(std::move(task), this);
  }
};

/// One meridale-cloud in this test binary's process, on one database, for all its tests.
inline CloudServer& sharedCloudServer() {
  static CloudServer* server = [] {
    static QTemporaryDir mail;
    // Left running to the end: the binary's event loop outlives every test.
    return new CloudServer(
        CloudServer::Options{.databaseUrl = PostgresFixture::instance().createDatabase(),
                             .signingKey = QByteArray(32, 'k'),
                             .mailFolder = mail.path(),
                             .passwordIterations = 1000});
  }();
  return *server;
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
