#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/document_store/document_store.h"
#include "platform/document_store/remote_document_store.h"
#include "server/tests/cloud_test_client.h"

// Devices on the accounts of one meridale-cloud on loopback: the tests and the benchmark share
// this set-up, so it needs no test framework.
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

/// The remote back end: fresh anonymous accounts on the server at `serverPort` on loopback,
/// or at `server` (another process, a proxy in front of servers).
class RemoteBackend : public StoreBackend {
 public:
  explicit RemoteBackend(quint16 serverPort) : m_server(loopbackServer(serverPort)) {}
  explicit RemoteBackend(QUrl server) : m_server(std::move(server)) {}

  std::string account(int n) override {
    if (auto found = m_accounts.find(n); found != m_accounts.end()) return found->second.first;
    auto answer = post(m_server, "/v1/auth/anonymous", nlohmann::ordered_json::object());
    // A request a proxy could not deliver (its server died under it) is asked again, as a
    // person does after the app reports a network failure.
    if (answer.status == 0 || answer.status >= 500)
      answer = post(m_server, "/v1/auth/anonymous", nlohmann::ordered_json::object());
    if (answer.status != 200)
      throw std::runtime_error("No anonymous account: " + answer.body.dump());
    auto& placed = m_accounts[n] = {answer.body["user"]["uid"].get<std::string>(),
                                    answer.body["idToken"].get<std::string>()};
    return placed.first;
  }
  /// The identity token of account `n`, made by `account(n)`.
  std::string idToken(int n) {
    account(n);
    return m_accounts[n].second;
  }

  std::unique_ptr<DocumentStore> makeStore(const QString& clientPath) override {
    return makeStoreAt(clientPath, m_server);
  }
  /// A device that reaches the server through `port` (a proxy in front of it).
  std::unique_ptr<RemoteDocumentStore> makeStoreVia(const QString& clientPath, quint16 port,
                                                    int ackTimeoutMs = 30'000) {
    return makeStoreAt(clientPath, loopbackServer(port), ackTimeoutMs);
  }
  bool waitOnline(DocumentStore& store) override {
    auto& connection = static_cast<RemoteDocumentStore&>(store).connection();
    return runUntil(
        [&] {
          return connection.state() == RemoteDeviceConnection::State::online &&
                 connection.uid() == m_uid;
        },
        kStoreWaitMs);
  }

  quint16 serverPort() const { return quint16(m_server.port()); }

 private:
  std::unique_ptr<RemoteDocumentStore> makeStoreAt(const QString& clientPath, const QUrl& server,
                                                   int ackTimeoutMs = 30'000) {
    return std::make_unique<RemoteDocumentStore>(RemoteDocumentStore::Options{
        .server = server,
        .currentUid = [this] { return m_uid; },
        .idToken = [this](bool) -> QCoro::Task<std::optional<std::string>> {
          std::optional<std::string> token = tokenOf(m_uid);
          co_return token;
        },
        .clientDatabasePath = clientPath,
        .firstRetryMs = 20,
        .maxRetryMs = 200,
        .ackTimeoutMs = ackTimeoutMs});
  }

  std::optional<std::string> tokenOf(const std::optional<std::string>& uid) const {
    for (const auto& [n, account] : m_accounts)
      if (account.first == uid) return account.second;
    return std::nullopt;
  }

  QUrl m_server;
  std::map<int, std::pair<std::string, std::string>> m_accounts;
};

}  // namespace meridale::test
