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
#include "platform/document_store/remote_document_store.h"
#include "server/cloud_server.h"
#include "server/tests/cloud_test_client.h"
#include "server/tests/postgres_fixture.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

inline constexpr int kStoreWaitMs = 5000;

/// Runs the event loop until `done` holds, for at most `ms`. Unlike QTest::qWaitFor it
/// sleeps in the event loop, so a server in this process answers without a pause per hop.
template <typename Predicate>
bool runUntil(Predicate done, int ms) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  check.start(2);
  deadline.start(ms);
  if (!done()) loop.exec();
  return done();
}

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

/// Who is signed in on the test's devices, and how a store of each back end is made.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  /// Account `n` of the test (0, 1, …), made on first use: its uid.
  virtual std::string account(int n) = 0;
  /// A device with its own client file at `clientPath`, signed in as `signedIn()`.
  virtual std::unique_ptr<DocumentStore> makeStore(const QString& clientPath) = 0;
  /// Waits until `store` talks to its server.
  virtual bool waitOnline(DocumentStore& store) = 0;

  void signIn(int n) { m_uid = account(n); }
  void signOut() { m_uid.reset(); }
  const std::optional<std::string>& signedIn() const { return m_uid; }

 protected:
  std::optional<std::string> m_uid;
};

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

/// The remote back end: fresh anonymous accounts on the shared server.
class RemoteBackend : public StoreBackend {
 public:
  explicit RemoteBackend(quint16 port = 0)
      : m_port(port ? port : sharedCloudServer().port()),
        m_serverPort(sharedCloudServer().port()) {}

  std::string account(int n) override {
    if (auto found = m_accounts.find(n); found != m_accounts.end()) return found->second.first;
    const auto answer = post(m_serverPort, "/v1/auth/anonymous", nlohmann::ordered_json::object());
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    auto& placed = m_accounts[n] = {answer.body["user"]["uid"].get<std::string>(),
                                    answer.body["idToken"].get<std::string>()};
    return placed.first;
  }
  std::unique_ptr<DocumentStore> makeStore(const QString& clientPath) override {
    return makeStoreVia(clientPath, m_port);
  }
  /// A device that reaches the server through `port` (a proxy in front of it).
  std::unique_ptr<RemoteDocumentStore> makeStoreVia(const QString& clientPath, quint16 port) {
    return std::make_unique<RemoteDocumentStore>(RemoteDocumentStore::Options{
        .server = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)),
        .currentUid = [this] { return m_uid; },
        .idToken = [this](bool) -> QCoro::Task<std::optional<std::string>> {
          std::optional<std::string> token = tokenOf(m_uid);
          co_return token;
        },
        .clientDatabasePath = clientPath,
        .firstRetryMs = 20,
        .maxRetryMs = 200});
  }
  bool waitOnline(DocumentStore& store) override {
    auto& connection = static_cast<RemoteDocumentStore&>(store).connection();
    return QTest::qWaitFor(
        [&] {
          return connection.state() == RemoteDeviceConnection::State::online &&
                 connection.uid() == m_uid;
        },
        kStoreWaitMs);
  }

 private:
  std::optional<std::string> tokenOf(const std::optional<std::string>& uid) const {
    for (const auto& [n, account] : m_accounts)
      if (account.first == uid) return account.second;
    return std::nullopt;
  }

  quint16 m_port;
  quint16 m_serverPort;
  std::map<int, std::pair<std::string, std::string>> m_accounts;
};

}  // namespace meridale::test
