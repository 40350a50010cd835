#include "platform/auth/remote_auth.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "packages/core/cloud_request.h"
#include "packages/core/server_api_client.h"
#include "platform/app_server/cloud_app_server.h"
#include "platform/auth/tests/cloud_auth_backend.h"
#include "platform/cloud_rules/id_token.h"
#include "server/tests/cloud_test_client.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/qt_printers.h"

namespace meridale::test {

INSTANTIATE_TEST_SUITE_P(Cloud, AuthContractTest, testing::Values(cloudAuthBackendMaker()),
                         authBackendName);

namespace {

using Json = nlohmann::ordered_json;

class RemoteAuthTest : public testing::Test {
 protected:
  void SetUp() override {
    m_root = tempRoot() + "/remote-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  }

  CloudAuthBackend& cloud() {
    if (!m_cloud) m_cloud = std::make_unique<CloudAuthBackend>(m_root, [this] { return m_nowMs; });
    return *m_cloud;
  }

  QString sessionPath() const { return m_root + "/fake/session.json"; }

  // A device of a fake server, with `timeout` for each request.
  std::unique_ptr<RemoteAuth> fakeDevice(
      const LoopbackServer& server, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return std::make_unique<RemoteAuth>(RemoteAuth::Options{.serverAddress = QUrl(server.origin()),
                                                            .sessionPath = sessionPath(),
                                                            .nowMs = [this] { return m_nowMs; },
                                                            .requestTimeout = timeout});
  }

  void writeSession(const std::string& text) {
    QDir().mkpath(QFileInfo(sessionPath()).absolutePath());
    QFile file(sessionPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(text));
  }

  // The session file a sign-in to `server` leaves.
  void writeSession(const QString& server, const std::string& session) {
    const Json json = {
        {"server", server.toStdString()},
        {"session", session},
        {"user", {{"uid", "uid-1"}, {"isAnonymous", true}, {"providerIds", Json::array()}}}};
    writeSession(json.dump());
  }

  std::string tokenAt(qint64 nowS) const {
    return IdToken::sign(
        {{"sub", "uid-1"}, {"iat", nowS}, {"exp", nowS + 3600}, {"auth_time", nowS}},
        QByteArray(32, 'f'));
  }

  static QByteArray jsonAnswer(int status, const Json& body) {
    return LoopbackServer::answer(status, status == 200 ? "OK" : "Refused", "application/json",
                                  QByteArray::fromStdString(body.dump()));
  }

  QString m_root;
  qint64 m_nowMs = 1'700'000'000'000;
  std::unique_ptr<CloudAuthBackend> m_cloud;
};

TEST(RemoteAuthAddressTest, OnlyHttpsOrPlainHttpToThisMachineCarriesSignIns) {
  const std::pair<const char*, bool> cases[] = {
      {"https://cloud.example.org", true},
      {"https://cloud.example.org:8443/meridale/", true},
      {"http://127.0.0.1:8787", true},
      {"http://[::1]:8787", true},
      {"http://localhost:8787", true},
      {"http://cloud.example.org", false},
      {"http://192.168.1.20:8787", false},
      {"ws://127.0.0.1:8787", false},
      {"https://ann:secret@cloud.example.org", false},
      {"https://cloud.example.org/?next=x", false},
      {"cloud.example.org", false},
      {"", false},
  };
  // No structured binding: clang 14 cannot capture one in the lambda below.
  for (const auto& entry : cases) {
    const char* address = entry.first;
    const bool accepted = entry.second;
    EXPECT_EQ(isAcceptableCloudAddress(QUrl(address)), accepted) << address;
    const auto make = [&] {
      RemoteAuth({.serverAddress = QUrl(address), .sessionPath = tempRoot() + "/unused.json"});
    };
    if (accepted)
      EXPECT_NO_THROW(make()) << address;
    else
      EXPECT_THROW(make(), std::invalid_argument) << address;
  }
}

TEST_F(RemoteAuthTest, ARestoredSessionTheServerEndedSignsOutCleanly) {
  auto device = cloud().makeRemoteDevice("device");
  ASSERT_TRUE(run(device->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  device.reset();
  const QString path = cloud().sessionPath("device");
  EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"session.json"})
      << "saved whole, nothing left beside it";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string session = Json::parse(file.readAll().toStdString())["session"];
  file.close();

  // While this device was closed, the account was deleted elsewhere.
  auto other = cloud().makeRemoteDevice("other");
  ASSERT_TRUE(run(other->signInWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_EQ(run(other->deleteUser()), "");

  LogCapture log;
  device = cloud().makeRemoteDevice("device");
  EXPECT_TRUE(device->currentUser()) << "restored at once, then confirmed";
  QSignalSpy changes(device.get(), &AuthService::authStateChanged);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !device->currentUser(); }, 10'000));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(log.contains("The cloud server ended this device's session; signed out"));
  for (const QString& message : log.messages())
    EXPECT_FALSE(message.contains(QString::fromStdString(session))) << message.toStdString();
}

TEST_F(RemoteAuthTest, OfflineTheRestoredSessionStands) {
  auto device = cloud().makeRemoteDevice("device");
  const auto user = run(device->signInAnonymously()).value;
  ASSERT_TRUE(user);
  device.reset();
  cloud().stopServer();

  device = cloud().makeRemoteDevice("device");
  EXPECT_EQ(device->currentUser(), user);
  EXPECT_EQ(run(device->getIdToken(true)).code, "network-request-failed");
  EXPECT_EQ(run(device->reload()), "network-request-failed");
  EXPECT_EQ(device->currentUser(), user) << "a server out of reach ends no session";
  EXPECT_TRUE(QFile::exists(cloud().sessionPath("device")));

  EXPECT_EQ(run(device->signOut()), "") << "signing out needs no server";
  EXPECT_FALSE(device->currentUser());
  EXPECT_FALSE(QFile::exists(cloud().sessionPath("device")));
}

// A session of another server is never sent; a damaged file is no session.
TEST_F(RemoteAuthTest, OnlyASoundSessionOfThisServerIsRestored) {
  LoopbackServer server;
  const Json user = {{"uid", "uid-1"}, {"isAnonymous", "yes"}};
  const Json files[] = {
      {{"server", "https://cloud.example.org"}, {"session", "s"}, {"user", user}},
      {{"server", server.origin().toStdString()}, {"session", ""}, {"user", user}},
      {{"server", server.origin().toStdString()}, {"session", "s"}, {"user", "uid-1"}},
      Json::array(),
  };
  for (const Json& json : files) {
    writeSession(json.dump());
    EXPECT_FALSE(fakeDevice(server)->currentUser()) << json.dump();
    EXPECT_FALSE(QFile::exists(sessionPath())) << json.dump();
  }
  writeSession("{damaged");
  EXPECT_FALSE(fakeDevice(server)->currentUser());
  QTest::qWait(50);
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(RemoteAuthTest, ConcurrentCallsShareOneRenewal) {
  LoopbackServer server;
  const std::string token = tokenAt(m_nowMs / 1000);
  server.response = jsonAnswer(
      200, {{"user", {{"uid", "uid-1"}, {"isAnonymous", true}, {"providerIds", Json::array()}}},
            {"idToken", token}});
  writeSession(server.origin(), "session-1");

  // The launch confirms the session; the calls meanwhile wait for that one answer.
  auto device = fakeDevice(server);
  auto first = device->getIdToken(true);
  auto second = device->getIdToken();
  auto reloading = device->reload();
  EXPECT_EQ(run(std::move(first)).value, token);
  EXPECT_EQ(run(std::move(second)).value, token);
  EXPECT_EQ(run(std::move(reloading)), "");
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(server.requests[0].requestLine.startsWith("POST /v1/auth/token "));
  EXPECT_EQ(Json::parse(server.requests[0].body.toStdString()),
            (Json{{"sessionToken", "session-1"}}));

  EXPECT_EQ(run(device->getIdToken()).value, token) << "fresh: no request";
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(RemoteAuthTest, AnswersBecomeTheServiceErrorCodes) {
  LoopbackServer elsewhere;
  const auto refusal = [](int status, const char* code) {
    return jsonAnswer(status, {{"error", {{"code", code}, {"message", "server text"}}}});
  };
  struct Case {
    const char* name;
    QByteArray answer;
    const char* code;
  };
  const Case cases[] = {
      {"wrong password", refusal(401, "INVALID_LOGIN_CREDENTIALS"), "INVALID_LOGIN_CREDENTIALS"},
      {"throttled", refusal(429, "too-many-requests"), "too-many-requests"},
      {"a proxy's page", LoopbackServer::answer(502, "Bad Gateway", "text/html", "<html>"),
       "network-request-failed"},
      {"not an object", jsonAnswer(200, Json::array()), "internal-error"},
      {"no session in it", jsonAnswer(200, {{"user", {{"uid", "u"}}}}), "internal-error"},
      {"a redirect",
       LoopbackServer::answer(307, "Temporary Redirect", "", "",
                              "Location: " + elsewhere.origin().toUtf8() + "/v1/auth/signIn\r\n"),
       "internal-error"},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    server.response = c.answer;
    auto device = fakeDevice(server);
    EXPECT_EQ(run(device->signInWithEmailAndPassword("ann@example.org", "secret1")).code, c.code)
        << c.name;
    EXPECT_FALSE(device->currentUser()) << c.name;
    EXPECT_EQ(server.requests.size(), 1u) << c.name;
  }
  EXPECT_TRUE(elsewhere.requests.empty()) << "a redirect carries no password away";

  // A lock's wait comes through in this side's words, a day at most whatever a server says.
  const std::pair<long long, qint64> waits[] = {
      {90, 90'000}, {-5, 0}, {1'000'000'000'000'000, 24 * 3600'000}};
  for (const auto& [seconds, ms] : waits) {
    LoopbackServer server;
    server.response = jsonAnswer(429, {{"error",
                                        {{"code", "sign-in-locked"},
                                         {"message", "server text"},
                                         {"retryAfterSeconds", seconds}}}});
    const auto locked = test::failureAs<AuthError>(test::failureOf(
        fakeDevice(server)->signInWithEmailAndPassword("ann@example.org", "secret1")));
    ASSERT_TRUE(locked) << seconds;
    EXPECT_EQ(locked->code(), "sign-in-locked");
    EXPECT_EQ(locked->retryAfterMs(), ms) << seconds;
    EXPECT_EQ(std::string(locked->what()).find("server text"), std::string::npos);
  }

  LoopbackServer silent;
  silent.silent = true;
  EXPECT_EQ(run(fakeDevice(silent, std::chrono::milliseconds(200))
                    ->signInWithEmailAndPassword("ann@example.org", "secret1"))
                .code,
            "network-request-failed");
}

// A refused provider token is the client's fault: a proxy and the logs must not read it as the
// server failing.
TEST_F(RemoteAuthTest, ARefusedProviderTokenIsAnsweredAsTheClientsFault) {
  FakeOpenIdProvider provider;
  CloudAuthBackend server(m_root, [this] { return m_nowMs; },
                          {.google = {.providerId = AuthService::kGoogleProvider,
                                      .discoveryUrl = provider.discoveryUrl(),
                                      .clientId = FakeOpenIdProvider::kClientId}});
  const auto answer = post(server.address(), "/v1/auth/provider/signIn",
                           {{"providerId", "google.com"}, {"idToken", "a.b.c"}, {"nonce", "n"}});
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(answer.body["error"]["code"], "invalid-credential") << answer.body.dump();
}

// What start-up points the application server's calls at, with this service's tokens.
TEST_F(RemoteAuthTest, ItsTokensOpenTheServersApplicationEndpoints) {
  const QString address = cloud().address().toString();
  EXPECT_EQ(cloudAppServerAddress(QUrl(address + "/")), address + "/v1/app");
  auto device = cloud().makeRemoteDevice("device");
  ASSERT_TRUE(run(device->signInAnonymously()).value);
  ServerApiClient client(
      [&]() -> QCoro::Task<std::optional<QString>> {
        auto asking = device->getIdToken();
        const std::string token = co_await std::move(asking);
        co_return QString::fromStdString(token);
      },
      {.baseAddress = cloudAppServerAddress(cloud().address())});
  const Json body = {{"token", "push-token-1"}, {"installId", "install-1"}};
  EXPECT_EQ(runTask(client.post("notifications/register", body)), (Json{{"reassigned", false}}));
}

}  // namespace
}  // namespace meridale::test
