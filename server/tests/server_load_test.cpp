// Hostile load: a flood of sign-ins, half-sent requests, a held database lock. Each test
// shows the attack refused and a bystander served meanwhile.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

// A request left running while the test goes on.
struct PendingPost {
  std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
  QNetworkReply* reply = nullptr;

  bool finished() const { return reply->isFinished(); }
  int status() {
    (void)QTest::qWaitFor([this] { return reply->isFinished(); }, 20'000);
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  }
};

std::unique_ptr<PendingPost> startPost(quint16 port, const std::string& path,
                                       const ordered_json& body, const std::string& token = {},
                                       const QByteArray& realIp = {}) {
  auto pending = std::make_unique<PendingPost>();
  QNetworkRequest request(
      QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  if (!token.empty()) request.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
  if (!realIp.isEmpty()) request.setRawHeader("X-Real-IP", realIp);
  pending->reply = pending->network->post(request, QByteArray::fromStdString(body.dump()));
  return pending;
}

// Holds the authentication thread at the start of each request while closed, but for the
// requests it lets through one by one.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(m_mutex);
    ++m_arrived;
    m_changed.wait(lock, [this] { return m_open || m_permits > 0; });
    if (!m_open) --m_permits;
  }
  void set(bool open) {
    {
      std::lock_guard lock(m_mutex);
      m_open = open;
    }
    m_changed.notify_all();
  }
  void letOneThrough() {
    {
      std::lock_guard lock(m_mutex);
      ++m_permits;
    }
    m_changed.notify_all();
  }
  int arrived() {
    std::lock_guard lock(m_mutex);
    return m_arrived;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = true;
  int m_permits = 0;
  int m_arrived = 0;
};

class ServerLoadTest : public CloudServerTest {
 protected:
  void restart(const std::function<void(CloudServer::Options&)>& adjust) {
    m_server.reset();
    CloudServer::Options options{.databaseUrl = m_databaseUrl,
                                 .signingKey = kTestSigningKey,
                                 .mailFolder = m_mail.path(),
                                 .passwordIterations = 1000,
                                 .nowMs = [this] { return m_now; }};
    adjust(options);
    m_server = std::make_unique<CloudServer>(std::move(options));
  }

  ~ServerLoadTest() override { m_gate->set(true); }

  std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

TEST_F(ServerLoadTest, SignInFloodIsRefusedWhileReadsGoOn) {
  restart([this](CloudServer::Options& options) {
    options.authThreads = 1;
    options.maxQueuedAuthRequests = 1;
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  const auto [uid, token] = signUp();
  ASSERT_EQ(write(token, 1, setOf("accounts", uid, {{"name", "Ada"}})).status, 200);

  m_gate->set(false);
  const int before = m_gate->arrived();
  const ordered_json signIn = {{"email", "nobody@example.com"}, {"password", "wrong-password"}};
  auto hashing = startPost(port(), "/v1/auth/signIn", signIn);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == before + 1; }, 10'000));
  // One waits in the queue, the other finds it full.
  auto second = startPost(port(), "/v1/auth/signIn", signIn);
  auto third = startPost(port(), "/v1/auth/anonymous", ordered_json::object());
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->finished() || third->finished(); }, 10'000));
  const bool secondRefused = second->finished();
  EXPECT_EQ((secondRefused ? second : third)->status(), 429);

  // The bystander reads while the hashing thread is held.
  const auto read = get(token, "accounts", uid);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body["data"]["name"], "Ada");
  EXPECT_FALSE(hashing->finished());

  m_gate->set(true);
  EXPECT_EQ(hashing->status(), 401);  // an unknown address, answered as a wrong password
  EXPECT_EQ((secondRefused ? third : second)->status(), secondRefused ? 200 : 401);
}

TEST_F(ServerLoadTest, RenewalsDoNotWaitBehindPasswordHashing) {
  restart([this](CloudServer::Options& options) {
    options.authThreads = 1;
    options.maxQueuedAuthRequests = 1;
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  const auto account = post(port(), "/v1/auth/anonymous", ordered_json::object());
  ASSERT_EQ(account.status, 200);
  m_gate->set(false);
  const ordered_json signIn = {{"email", "nobody@example.com"}, {"password", "wrong-password"}};
  auto hashing = startPost(port(), "/v1/auth/signIn", signIn);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == 2; }, 10'000));
  auto waiting = startPost(port(), "/v1/auth/signIn", signIn);

  const auto renewed =
      post(port(), "/v1/auth/token", {{"sessionToken", account.body["sessionToken"]}});
  EXPECT_EQ(renewed.status, 200) << renewed.body.dump();
  EXPECT_TRUE(renewed.body.contains("idToken"));
  EXPECT_FALSE(hashing->finished());
  m_gate->set(true);
  EXPECT_EQ(waiting->status(), 401);
}

// A page polling for a verified address renews its token every few seconds: those renewals
// leave the address its allowance for signing in and for the mails' links.
TEST_F(ServerLoadTest, RenewalsHaveAnAllowanceOfTheirOwn) {
  restart([](CloudServer::Options& options) { options.authRequestsPerWindow = 3; });
  const auto account = post(port(), "/v1/auth/anonymous", ordered_json::object());
  ASSERT_EQ(account.status, 200);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(
        post(port(), "/v1/auth/token", {{"sessionToken", account.body["sessionToken"]}}).status,
        200)
        << i;
  EXPECT_EQ(post(port(), "/v1/auth/anonymous", ordered_json::object()).status, 200);
}

// Many sources, each within its allowance, share the hashing queue: each holds only its share
// of it, and the thread takes the sources in turn, so a bystander waits for one request of
// each, never for all of theirs.
TEST_F(ServerLoadTest, EachSourceTakesItsTurnInTheHashingQueue) {
  restart([this](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.authThreads = 1;
    options.maxQueuedAuthRequests = 16;
    options.maxQueuedAuthPerSource = 2;
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  m_gate->set(false);
  const ordered_json signIn = {{"email", "nobody@example.com"}, {"password", "wrong-password"}};
  auto held = startPost(port(), "/v1/auth/signIn", signIn, {}, "203.0.113.1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == 1; }, 10'000));
  std::map<std::string, std::vector<std::unique_ptr<PendingPost>>> queued;
  for (const char* source : {"203.0.113.1", "203.0.113.2", "203.0.113.3"})
    for (int i = 0; i < 2; ++i) {
      queued[source].push_back(startPost(port(), "/v1/auth/signIn", signIn, {}, source));
      QTest::qWait(50);  // in this order
    }
  // Past its share a source is refused at once; another one is still taken.
  EXPECT_EQ(startPost(port(), "/v1/auth/signIn", signIn, {}, "203.0.113.1")->status(), 429);
  auto bystander = startPost(port(), "/v1/auth/signIn", signIn, {}, "198.51.100.9");
  QTest::qWait(100);

  // The held one, then one of each attacker, then the bystander.
  for (int i = 0; i < 5; ++i) m_gate->letOneThrough();
  EXPECT_EQ(bystander->status(), 401);
  EXPECT_EQ(held->status(), 401);
  for (auto& [source, posts] : queued) {
    EXPECT_TRUE(posts[0]->finished()) << source;
    EXPECT_FALSE(posts[1]->finished()) << source;
  }
  m_gate->set(true);
  for (auto& [source, posts] : queued) EXPECT_EQ(posts[1]->status(), 401) << source;
}

// Sources that fill the hashing queue between them, each within its share, still leave a
// newcomer a place: the source holding the most gives up its newest request for it.
TEST_F(ServerLoadTest, ANewcomerTakesAPlaceFromTheSourceHoldingTheMost) {
  restart([this](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.authThreads = 1;
    options.maxQueuedAuthRequests = 4;
    options.maxQueuedAuthPerSource = 2;
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  m_gate->set(false);
  const ordered_json signIn = {{"email", "nobody@example.com"}, {"password", "wrong-password"}};
  auto held = startPost(port(), "/v1/auth/signIn", signIn, {}, "192.0.2.1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == 1; }, 10'000));
  std::vector<std::unique_ptr<PendingPost>> a, b;
  for (int i = 0; i < 2; ++i) {
    a.push_back(startPost(port(), "/v1/auth/signIn", signIn, {}, "203.0.113.1"));
    QTest::qWait(50);  // in this order
    b.push_back(startPost(port(), "/v1/auth/signIn", signIn, {}, "203.0.113.2"));
    QTest::qWait(50);
  }

  auto c = startPost(port(), "/v1/auth/signIn", signIn, {}, "198.51.100.3");
  QTest::qWait(50);
  auto d = startPost(port(), "/v1/auth/signIn", signIn, {}, "198.51.100.4");
  EXPECT_EQ(a[1]->status(), 429);
  EXPECT_EQ(b[1]->status(), 429);
  // Each holds one place now: nobody holds more than a newcomer would.
  EXPECT_EQ(startPost(port(), "/v1/auth/signIn", signIn, {}, "198.51.100.5")->status(), 429);

  m_gate->set(true);
  for (auto* post : {held.get(), a[0].get(), b[0].get(), c.get(), d.get()})
    EXPECT_EQ(post->status(), 401);
}

// A source whose sign-ins just failed waits behind one whose did not, however long it waited.
TEST_F(ServerLoadTest, ASourceThatFailedASignInWaitsBehindOthers) {
  restart([this](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.authThreads = 1;
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  ASSERT_EQ(
      post(port(), "/v1/auth/signUp", {{"email", "ada@example.com"}, {"password", "secret-42"}})
          .status,
      200);
  const ordered_json wrong = {{"email", "ada@example.com"}, {"password", "wrong-password"}};
  EXPECT_EQ(startPost(port(), "/v1/auth/signIn", wrong, {}, "203.0.113.1")->status(), 401);

  m_gate->set(false);
  const int before = m_gate->arrived();
  auto held = startPost(port(), "/v1/auth/signIn", wrong, {}, "192.0.2.1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == before + 1; }, 10'000));
  std::vector<std::unique_ptr<PendingPost>> guesses;
  for (int i = 0; i < 2; ++i) {
    guesses.push_back(startPost(port(), "/v1/auth/signIn", wrong, {}, "203.0.113.1"));
    QTest::qWait(50);  // in this order
  }
  auto owner =
      startPost(port(), "/v1/auth/signIn",
                {{"email", "ada@example.com"}, {"password", "secret-42"}}, {}, "198.51.100.2");
  QTest::qWait(100);

  for (int i = 0; i < 2; ++i) m_gate->letOneThrough();
  EXPECT_EQ(owner->status(), 200);
  EXPECT_FALSE(guesses[0]->finished());
  m_gate->set(true);
  for (auto& guess : guesses) EXPECT_EQ(guess->status(), 401);
  EXPECT_EQ(held->status(), 401);
}

// Once many sources fill the hashing queue, one that failed a sign-in lately gives up its
// place to a newcomer first, even holding no more than the others; it takes none itself.
TEST_F(ServerLoadTest, ASourceThatFailedASignInMakesWayFirst) {
  restart([this](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.authThreads = 1;
    options.maxQueuedAuthRequests = 2;
    options.maxQueuedAuthPerSource = 2;
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  const ordered_json wrong = {{"email", "nobody@example.com"}, {"password", "wrong-password"}};
  EXPECT_EQ(startPost(port(), "/v1/auth/signIn", wrong, {}, "203.0.113.1")->status(), 401);

  m_gate->set(false);
  const int before = m_gate->arrived();
  auto held = startPost(port(), "/v1/auth/signIn", wrong, {}, "192.0.2.1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == before + 1; }, 10'000));
  auto guess = startPost(port(), "/v1/auth/signIn", wrong, {}, "203.0.113.1");
  QTest::qWait(50);  // in this order
  auto other = startPost(port(), "/v1/auth/signIn", wrong, {}, "198.51.100.2");
  QTest::qWait(50);
  auto newcomer = startPost(port(), "/v1/auth/signIn", wrong, {}, "198.51.100.3");
  EXPECT_EQ(guess->status(), 429);
  // The queue is full of sources that did not fail: the guesser takes no place back.
  EXPECT_EQ(startPost(port(), "/v1/auth/signIn", wrong, {}, "203.0.113.1")->status(), 429);

  m_gate->set(true);
  for (auto* post : {held.get(), other.get(), newcomer.get()}) EXPECT_EQ(post->status(), 401);
}

// The threads that take the authentication requests, and post their answers to the
// sockets' thread, run at normal priority: one held off its CPU while holding that thread's
// event queue would hold every socket with it. Their hashing runs on idle threads.
TEST_F(ServerLoadTest, AuthenticationThreadsKeepNormalPriority) {
  std::atomic<int> policy = -1;
  restart([&](CloudServer::Options& options) {
    options.authStarted = [&] { policy = ::sched_getscheduler(0); };
  });
  ASSERT_EQ(post(port(), "/v1/auth/anonymous", ordered_json::object()).status, 200);
  EXPECT_EQ(policy.load(), SCHED_OTHER);
}

// Half the cores hash, at least one: on a small machine the sockets and the database keep
// cores of their own.
TEST_F(ServerLoadTest, HashingThreadsFollowTheCores) {
  for (const auto& [cores, threads] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {64, 8}})
    EXPECT_EQ(CloudServer::hashingThreadsFor(cores), threads) << cores;

  const int expected = CloudServer::hashingThreadsFor(QThread::idealThreadCount());
  restart([this](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.authStarted = [gate = m_gate] { gate->pass(); };
  });
  m_gate->set(false);
  const ordered_json wrong = {{"email", "nobody@example.com"}, {"password", "wrong-password"}};
  std::vector<std::unique_ptr<PendingPost>> posts;
  for (int i = 0; i <= expected; ++i)
    posts.push_back(startPost(port(), "/v1/auth/signIn", wrong, {},
                              QStringLiteral("203.0.113.%1").arg(i + 1).toLatin1()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_gate->arrived() == expected; }, 10'000));
  QTest::qWait(200);
  EXPECT_EQ(m_gate->arrived(), expected);
  m_gate->set(true);
  for (auto& post : posts) EXPECT_EQ(post->status(), 401);
}

TEST_F(ServerLoadTest, LimitsAuthenticationPerSourceAddress) {
  restart([](CloudServer::Options& options) {
    options.authRequestsPerWindow = 3;
    options.authWindowMs = 60'000;
    options.trustedProxies = {"127.0.0.1"};
  });
  const QByteArray attacker = "203.0.113.7";
  // Sign-ups, anonymous and unknown addresses all count.
  EXPECT_EQ(startPost(port(), "/v1/auth/anonymous", ordered_json::object(), {}, attacker)->status(),
            200);
  EXPECT_EQ(startPost(port(), "/v1/auth/signUp",
                      {{"email", "mallory@example.com"}, {"password", "secret-42"}}, {}, attacker)
                ->status(),
            200);
  EXPECT_EQ(startPost(port(), "/v1/auth/signIn",
                      {{"email", "nobody@example.com"}, {"password", "x"}}, {}, attacker)
                ->status(),
            401);
  EXPECT_EQ(startPost(port(), "/v1/auth/anonymous", ordered_json::object(), {}, attacker)->status(),
            429);
  // Another client behind the same proxy is not held back.
  EXPECT_EQ(
      startPost(port(), "/v1/auth/anonymous", ordered_json::object(), {}, "198.51.100.2")->status(),
      200);
  m_now += 60'000;
  EXPECT_EQ(startPost(port(), "/v1/auth/anonymous", ordered_json::object(), {}, attacker)->status(),
            200);
}

TEST_F(ServerLoadTest, IgnoresTheClientAddressHeaderFromAnUntrustedPeer) {
  restart([](CloudServer::Options& options) { options.authRequestsPerWindow = 2; });
  // Each request names another address, but the peer is no trusted proxy: all are one source.
  for (const QByteArray address : {"192.0.2.1", "192.0.2.2"})
    EXPECT_EQ(
        startPost(port(), "/v1/auth/anonymous", ordered_json::object(), {}, address)->status(),
        200);
  EXPECT_EQ(
      startPost(port(), "/v1/auth/anonymous", ordered_json::object(), {}, "192.0.2.3")->status(),
      429);
}

QByteArray getRequest(const std::string& token) {
  const QByteArray body = R"({"collection":"reference","id":"nobody"})";
  return "POST /v1/documents/get HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Authorization: Bearer " +
         QByteArray::fromStdString(token) +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

bool answered(QTcpSocket& socket) {
  QByteArray seen;
  return QTest::qWaitFor(
      [&] {
        seen += socket.readAll();
        return seen.contains("\r\n\r\n");
      },
      10'000);
}

bool closedByServer(QTcpSocket& socket) {
  return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                         10'000);
}

TEST_F(ServerLoadTest, ClosesLateHeadsAndIdleConnections) {
  restart([](CloudServer::Options& options) {
    options.connections.headTimeoutMs = 10'000;
    options.connections.idleTimeoutMs = 60'000;
  });
  const auto [uid, token] = signUp();
  QTcpSocket silent;
  silent.connectToHost(QHostAddress::LocalHost, port());
  QTcpSocket trickling;
  trickling.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(silent.waitForConnected(5000) && trickling.waitForConnected(5000));
  trickling.write("POST /v1/documents/get HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  QTcpSocket bystander;
  bystander.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(bystander.waitForConnected(5000));
  bystander.write(getRequest(token));
  ASSERT_TRUE(answered(bystander));

  // Still sending, but its head is due from the connection's start.
  m_now += 9'000;
  trickling.write("X-Slow: 1\r\n");
  m_server->sweepConnections();
  EXPECT_EQ(silent.state(), QAbstractSocket::ConnectedState);
  m_now += 2'000;
  m_server->sweepConnections();
  EXPECT_TRUE(closedByServer(silent));
  EXPECT_TRUE(closedByServer(trickling));

  // The kept-alive bystander is served again, then closed once idle for a minute.
  EXPECT_EQ(bystander.state(), QAbstractSocket::ConnectedState);
  bystander.write(getRequest(token));
  ASSERT_TRUE(answered(bystander));
  m_now += 59'000;
  m_server->sweepConnections();
  EXPECT_EQ(bystander.state(), QAbstractSocket::ConnectedState);
  m_now += 2'000;
  m_server->sweepConnections();
  EXPECT_TRUE(closedByServer(bystander));
}

TEST_F(ServerLoadTest, CapsConnectionsPerPeerAddress) {
  restart([](CloudServer::Options& options) { options.connections.maxPerPeer = 3; });
  const auto [uid, token] = signUp();
  std::vector<std::unique_ptr<QTcpSocket>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<QTcpSocket>());
    held.back()->connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(held.back()->waitForConnected(5000));
  }
  EXPECT_TRUE(closedByServer(*held[3]));
  // Another address on the same machine still gets in, and the held ones are served.
  QTcpSocket bystander;
  bystander.bind(QHostAddress("127.0.0.2"));
  bystander.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(bystander.waitForConnected(5000));
  bystander.write(getRequest(token));
  EXPECT_TRUE(answered(bystander));
  held[0]->write(getRequest(token));
  EXPECT_TRUE(answered(*held[0]));
}

// An Upgrade header alone hands nothing over: the connection stays an HTTP one and its
// deadlines hold. Only a socket the WebSocket server took goes by that server's rules.
TEST_F(ServerLoadTest, OnlyATakenWebSocketLeavesTheConnectionDeadlines) {
  restart([](CloudServer::Options& options) {
    options.connections.headTimeoutMs = 10'000;
    options.connections.idleTimeoutMs = 60'000;
  });
  const auto [uid, token] = signUp();
  QTcpSocket asking;
  asking.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(asking.waitForConnected(5000));
  QByteArray request = getRequest(token);
  request.replace("Host: 127.0.0.1\r\n", "Host: 127.0.0.1\r\nUpgrade: websocket\r\n");
  asking.write(request);
  ASSERT_TRUE(answered(asking));
  TestDevice device(port());
  ASSERT_TRUE(device.connected());
  ASSERT_TRUE(device.hello(token));

  m_now += 200'000;
  m_server->sweepConnections();
  EXPECT_TRUE(closedByServer(asking));
  EXPECT_FALSE(device.closedByServer(500));
  device.send({{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", uid}});
  EXPECT_TRUE(device.next("snapshot").has_value());
}

TEST_F(ServerLoadTest, CapsDeviceSocketsPerClientBehindAProxyAndPerAccount) {
  restart([](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.maxDevicesPerSource = 2;
    options.maxDevicesPerAccount = 3;
  });
  const std::string token = signUp().second;
  // Every device comes through the proxy, one address: only the client it names counts.
  std::vector<std::unique_ptr<TestDevice>> attacker;
  for (int i = 0; i < 3; ++i)
    attacker.push_back(std::make_unique<TestDevice>(port(), "203.0.113.7"));
  EXPECT_FALSE(attacker[0]->closedByServer(200));
  EXPECT_FALSE(attacker[1]->closedByServer(0));
  EXPECT_EQ(attacker[2]->closedByServer(), int(QWebSocketProtocol::CloseCodePolicyViolated));
  EXPECT_TRUE(attacker[0]->hello(token, "a0"));
  EXPECT_TRUE(attacker[1]->hello(token, "a1"));

  // One account's devices are bounded wherever they come from.
  TestDevice third(port(), "198.51.100.2");
  EXPECT_TRUE(third.hello(token, "b0"));
  TestDevice fourth(port(), "198.51.100.3");
  fourth.send({{"type", "hello"}, {"token", token}, {"clientId", "b1"}});
  const auto refusal = fourth.next("error");
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ((*refusal)["code"], "resource-exhausted");
  EXPECT_EQ(fourth.closedByServer(), int(QWebSocketProtocol::CloseCodePolicyViolated));

  // A device that leaves frees its place, for its address and its account.
  attacker[0].reset();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        TestDevice again(port(), "203.0.113.7");
        return !again.closedByServer(200) && again.hello(token, "a2");
      },
      10'000));
  const auto [other, otherToken] = signUp();
  TestDevice bystander(port(), "198.51.100.2");
  EXPECT_TRUE(bystander.hello(otherToken, "c0"));
  // The proxy itself, naming no client, is no client: only the account caps hold for it.
  std::vector<std::unique_ptr<TestDevice>> unnamed;
  for (int i = 0; i < 3; ++i) unnamed.push_back(std::make_unique<TestDevice>(port()));
  for (auto& device : unnamed) EXPECT_FALSE(device->closedByServer(200));
}

// Device sockets stay: from many addresses together they never take the last quarter of the
// connections, which stays for requests.
TEST_F(ServerLoadTest, DeviceSocketsLeaveTheRequestsTheirQuarter) {
  restart([](CloudServer::Options& options) {
    options.trustedProxies = {"127.0.0.1"};
    options.connections.maxConnections = 12;
  });
  const auto [uid, token] = signUp();
  std::vector<std::unique_ptr<TestDevice>> devices;
  for (int i = 1; i <= 12; ++i)
    devices.push_back(std::make_unique<TestDevice>(port(), "203.0.113." + QByteArray::number(i)));
  int held = 0;
  for (auto& device : devices)
    if (!device->closedByServer(300)) ++held;
  EXPECT_EQ(held, 9);
  EXPECT_EQ(get(token, "accounts", uid).status, 200);
  // A device that leaves makes room for the next.
  devices.front().reset();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !TestDevice(port(), "198.51.100.1").closedByServer(300); }, 10'000));
}

// One address holds a few device sockets, and its requests are still taken.
TEST_F(ServerLoadTest, OneAddressHoldsAFewDeviceSocketsAndKeepsItsRequests) {
  restart([](CloudServer::Options&) {});
  const auto [uid, token] = signUp();
  std::vector<std::unique_ptr<TestDevice>> devices;
  for (int i = 0; i < 17; ++i) devices.push_back(std::make_unique<TestDevice>(port()));
  int held = 0;
  for (auto& device : devices)
    if (!device->closedByServer(300)) ++held;
  EXPECT_EQ(held, 16);
  EXPECT_EQ(get(token, "accounts", uid).status, 200);
}

// A WebSocket text frame as a client sends it: masked.
QByteArray clientTextFrame(const QByteArray& text) {
  QByteArray frame("\x81", 1);
  if (text.size() < 126) {
    frame += char(0x80 | text.size());
  } else {
    frame += char(0x80 | 126);
    frame += char(text.size() >> 8);
    frame += char(text.size() & 0xff);
  }
  const QByteArray mask("\x12\x34\x56\x78", 4);
  frame += mask;
  for (qsizetype i = 0; i < text.size(); ++i) frame += char(text[i] ^ mask[i % 4]);
  return frame;
}

// A device that said hello and then went silent (gone without a word, or never reading) is
// closed once it answers no ping; one that answers stays.
TEST_F(ServerLoadTest, ClosesADeviceThatAnswersNoPing) {
  restart([](CloudServer::Options& options) { options.devicePingIntervalMs = 100; });
  const std::string token = signUp().second;
  TestDevice answering(port());
  ASSERT_TRUE(answering.hello(token, "answering"));
  // A client by hand, which answers no ping.
  QTcpSocket silent;
  silent.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(silent.waitForConnected(5000));
  silent.write(
      "GET /v1/device HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  ASSERT_TRUE(answered(silent));
  const nlohmann::ordered_json hello = {
      {"type", "hello"}, {"token", token}, {"clientId", "silent"}};
  silent.write(clientTextFrame(QByteArray::fromStdString(hello.dump())));
  QByteArray seen;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        seen += silent.readAll();
        return seen.contains("\"ready\"");
      },
      10'000));
  QElapsedTimer waited;
  waited.start();
  EXPECT_TRUE(closedByServer(silent));
  EXPECT_LT(waited.elapsed(), 2000);
  EXPECT_FALSE(answering.closedByServer(500));
}

TEST_F(ServerLoadTest, AHeldLockDelaysOnlyTheWritesThatNeedIt) {
  restart([](CloudServer::Options& options) { options.databaseTimeouts.lockMs = 60'000; });
  const auto [uid, token] = signUp();
  ASSERT_EQ(write(token, 1, setOf("accounts", uid, {{"name", "Ada"}})).status, 200);
  PgConnection holder(m_databaseUrl);
  holder.exec("BEGIN");
  holder.exec("SELECT version FROM change_head FOR UPDATE");

  auto blocked = startPost(port(), "/v1/documents/write",
                           {{"clientId", "client-1"},
                            {"sequence", 2},
                            {"write", setOf("accounts", uid, {{"name", "Grace"}})}},
                           token);
  const auto read = get(token, "accounts", uid);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body["data"]["name"], "Ada");
  EXPECT_FALSE(blocked->finished());

  holder.exec("COMMIT");
  EXPECT_EQ(blocked->status(), 200);
  EXPECT_EQ(get(token, "accounts", uid).body["data"]["name"], "Grace");
}

TEST_F(ServerLoadTest, AWriteFailsAloneWhenTheLockIsNotFreedInTime) {
  restart([](CloudServer::Options& options) { options.databaseTimeouts.lockMs = 200; });
  const auto [uid, token] = signUp();
  PgConnection holder(m_databaseUrl);
  holder.exec("BEGIN");
  holder.exec("SELECT version FROM change_head FOR UPDATE");
  const auto refused = write(token, 1, setOf("accounts", uid, {{"name", "Ada"}}));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.errorCode(), "unavailable");
  EXPECT_EQ(refused.body.dump().find("lock"), std::string::npos) << refused.body.dump();
  holder.exec("ROLLBACK");
  // Sent again, as a client does after a failure, it is applied.
  EXPECT_EQ(write(token, 1, setOf("accounts", uid, {{"name", "Ada"}})).status, 200);
}

TEST_F(ServerLoadTest, APeerStoppedInATransactionIsCutOffByTheDatabase) {
  restart([](CloudServer::Options& options) { options.databaseTimeouts.lockMs = 60'000; });
  const auto [uid, token] = signUp();
  // A peer server's session, stopped while it holds the head row.
  PgConnection peer(m_databaseUrl, {.idleInTransactionMs = 300});
  peer.exec("BEGIN");
  peer.exec("SELECT version FROM change_head FOR UPDATE");
  EXPECT_EQ(write(token, 1, setOf("accounts", uid, {{"name", "Ada"}})).status, 200);
}

}  // namespace
}  // namespace meridale
