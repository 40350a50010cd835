#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "meridale_config.h"
#include "server/connection_limits.h"
#include "server/pg_connection.h"
#include "server/tests/cloud_test_client.h"
#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

class CloudServerProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    m_databaseUrl = PostgresFixture::instance().createDatabase();
    m_keyFile = ServerProcess::writeKeyFile(m_folder.path(), QByteArray(32, 's'));
  }

  std::unique_ptr<ServerProcess> startServer() {
    auto server = std::make_unique<ServerProcess>(m_databaseUrl, m_keyFile, m_folder.path());
    EXPECT_NE(server->port(), 0);
    return server;
  }

  QTemporaryDir m_folder;
  std::string m_databaseUrl;
  QString m_keyFile;
};

std::pair<std::string, std::string> anonymousAccount(quint16 port) {
  const auto answer = post(port, "/v1/auth/anonymous", ordered_json::object());
  return {answer.body["user"]["uid"].get<std::string>(), answer.body["idToken"].get<std::string>()};
}

TEST_F(CloudServerProcessTest, WriteThroughOneServerReachesAListenerOnAnother) {
  const auto first = startServer();
  const auto second = startServer();
  ASSERT_TRUE(first->port() && second->port());
  const auto [uid, token] = anonymousAccount(first->port());

  TestDevice listener(first->port());
  ASSERT_TRUE(listener.hello(token));
  listener.send({{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", uid}});
  ASSERT_TRUE(listener.next("snapshot"));

  TestDevice writer(second->port());
  ASSERT_TRUE(writer.hello(token, "device-2"));
  QElapsedTimer sent;
  sent.start();
  writer.send({{"type", "write"},
               {"sequence", 1},
               {"write",
                {{"kind", "set"}, {"collection", "accounts"}, {"id", uid}, {"data", {{"n", 1}}}}}});
  const auto heard = listener.next("snapshot");
  ASSERT_TRUE(heard);
  EXPECT_EQ((*heard)["data"], (ordered_json{{"n", 1}}));
  // The latency goal is measured by the benchmark; this only shows the figure.
  std::cout << "fan-out across servers: " << sent.elapsed() << " ms\n";
}

TEST_F(CloudServerProcessTest, KilledServerKeepsAcknowledgedWritesAndTakesReplaysOnce) {
  constexpr int kClients = 10;
  constexpr int kWrites = 100;
  auto server = startServer();
  ASSERT_TRUE(server->port());

  struct Client {
    std::string uid;
    std::string token;
    std::set<long long> acked;
  };
  std::vector<Client> clients;
  for (int c = 0; c < kClients; ++c) {
    auto [uid, token] = anonymousAccount(server->port());
    clients.push_back({uid, token, {}});
  }
  const auto writeOf = [&](const Client& client, long long sequence) {
    return ordered_json{{"type", "write"},
                        {"sequence", sequence},
                        {"write",
                         {{"kind", "set"},
                          {"collection", "reminders"},
                          {"id", client.uid + "-" + std::to_string(sequence)},
                          {"data", {{"userId", client.uid}, {"n", sequence}}}}}};
  };
  // Every client sends the first half of its writes at once; the server is stopped soon after
  // the first confirmations, while most of them are still on their way, and the second half
  // goes to the stopped server, so some writes are never confirmed at any machine speed.
  constexpr long long kBeforeStop = kWrites / 2;
  {
    std::vector<std::unique_ptr<TestDevice>> devices;
    for (int c = 0; c < kClients; ++c) {
      devices.push_back(std::make_unique<TestDevice>(server->port()));
      ASSERT_TRUE(devices.back()->hello(clients[c].token, "client-" + std::to_string(c)));
      for (long long s = 1; s <= kBeforeStop; ++s) devices.back()->send(writeOf(clients[c], s));
    }
    int acked = 0;
    while (acked < 20) {
      bool any = false;
      for (int c = 0; c < kClients; ++c)
        if (auto ack = devices[c]->next("ack", 1)) {
          ASSERT_FALSE(ack->contains("error")) << ack->dump();
          clients[c].acked.insert((*ack)["sequence"].get<long long>());
          ++acked;
          any = true;
        }
      if (!any) QTest::qWait(1);
    }
    server->freeze();
    for (int c = 0; c < kClients; ++c)
      for (long long s = kBeforeStop + 1; s <= kWrites; ++s)
        devices[c]->send(writeOf(clients[c], s));
    server->killHard();
    for (int c = 0; c < kClients; ++c)
      while (auto ack = devices[c]->next("ack", 50))
        if (!ack->contains("error")) clients[c].acked.insert((*ack)["sequence"].get<long long>());
  }
  int acknowledgedBeforeCrash = 0;
  for (const auto& client : clients) acknowledgedBeforeCrash += client.acked.size();
  ASSERT_LT(acknowledgedBeforeCrash, kClients * kWrites);

  PgConnection db(m_databaseUrl);
  // Every acknowledged write survived the crash.
  for (const auto& client : clients)
    for (const long long s : client.acked)
      EXPECT_EQ(db.exec("SELECT 1 FROM documents WHERE collection = 'reminders' AND id = $1",
                        {client.uid + "-" + std::to_string(s)})
                    .rows(),
                1);

  // The clients send again, in order, what was never confirmed.
  server = startServer();
  ASSERT_TRUE(server->port());
  for (int c = 0; c < kClients; ++c) {
    TestDevice device(server->port());
    ASSERT_TRUE(device.hello(clients[c].token, "client-" + std::to_string(c)));
    int waiting = 0;
    for (long long s = 1; s <= kWrites; ++s)
      if (!clients[c].acked.count(s)) {
        device.send(writeOf(clients[c], s));
        ++waiting;
      }
    for (; waiting > 0; --waiting) {
      const auto ack = device.next("ack");
      ASSERT_TRUE(ack);
      ASSERT_FALSE(ack->contains("error")) << ack->dump();
    }
  }
  // Exactly once: one document and one change per write.
  const auto documents = db.exec("SELECT count(*) FROM documents WHERE collection = 'reminders'");
  EXPECT_EQ(documents.integer(0, 0), kClients * kWrites);
  const auto changes =
      db.exec("SELECT count(*), count(DISTINCT id) FROM changes WHERE collection = 'reminders'");
  EXPECT_EQ(changes.integer(0, 0), kClients * kWrites);
  EXPECT_EQ(changes.integer(0, 1), kClients * kWrites);
}

// The server's descriptors under a limit of the test's choosing: every connection slot
// taken, the database and the mail folder still get theirs.
TEST_F(CloudServerProcessTest, FullConnectionSlotsLeaveDescriptorsForTheDatabaseAndFiles) {
  // Started with a soft limit below its hard one, which the server raises it to. A limit
  // this small keeps half of it back, and the test quick.
  constexpr rlim_t kHardLimit = 200;
  const int connectionSlots = connectionsForDescriptors(kHardLimit);
  ServerProcess server(m_databaseUrl, m_keyFile, m_folder.path(), {"--trusted-proxy", "127.0.0.1"},
                       {.softDescriptors = kHardLimit / 2, .hardDescriptors = kHardLimit});
  ASSERT_NE(server.port(), 0);
  const auto connectTo = [&server] {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server.port());
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
  };
  const auto closedByServer = [](QTcpSocket& socket) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                           5000);
  };
  // The bystander's connection, kept alive, holds the first slot; idle ones take the rest.
  const auto bystander = connectTo();
  std::vector<std::unique_ptr<QTcpSocket>> held;
  for (int i = 1; i < connectionSlots; ++i) held.push_back(connectTo());
  for (int i = 0; i < 5; ++i) {
    const auto refused = connectTo();
    EXPECT_TRUE(closedByServer(*refused)) << "connection " << connectionSlots + i << " was taken";
  }
  // Accepted in order, so a held one refused would have been closed before these.
  EXPECT_EQ(std::count_if(held.begin(), held.end(),
                          [](const auto& socket) {
                            return socket->state() != QAbstractSocket::ConnectedState;
                          }),
            0);

  // The server's listening session is cut: it connects again within a second.
  PgConnection db(m_databaseUrl);
  const std::string listening =
      "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND"
      " query LIKE 'LISTEN %'";
  const auto cut = db.exec(listening);
  ASSERT_EQ(cut.rows(), 1);
  db.exec("SELECT pg_terminate_backend($1)", {cut.text(0, 0)});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto now = db.exec(listening);
        return now.rows() == 1 && now.text(0, 0) != cut.text(0, 0);
      },
      10'000));
  // A sign-up and its mail, which the server writes to a file, on the kept-alive connection.
  const auto signedUp = postOn(*bystander, "/v1/auth/signUp",
                               {{"email", "ann@example.org"}, {"password", "secret1"}});
  ASSERT_EQ(signedUp.status, 200) << signedUp.body.dump();
  EXPECT_EQ(postOn(*bystander, "/v1/auth/sendVerification",
                   {{"sessionToken", signedUp.body["sessionToken"]}})
                .status,
            200);
  EXPECT_EQ(QDir(m_folder.path()).entryList({"*-verifyEmail-*.txt"}, QDir::Files).size(), 1);

  // Slots freed, a new connection is served again.
  held.resize(held.size() / 2);
  EXPECT_EQ(post(server.port(), "/v1/auth/anonymous", ordered_json::object()).status, 200);
}

// Logged lines of a server started with `logFile`: what it wrote so far.
QByteArray logOf(const QString& logFile) {
  QFile file(logFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr const char* kWaitingMessage = "meridale-cloud: waiting for the database";

TEST_F(CloudServerProcessTest, WaitsForADatabaseThatComesUpLater) {
  auto cluster = PostgresFixture::notStarted();
  const QString log = m_folder.path() + "/server.log";
  bool started = false;
  ServerProcess server(cluster->databaseUrl("postgres"), m_keyFile, m_folder.path(), {},
                       {.logFile = log, .whileStarting = [&](ServerProcess&) {
                          // Brought up only once the server has found it down.
                          if (!started && logOf(log).contains(kWaitingMessage)) {
                            cluster->start();
                            started = true;
                          }
                        }});
  ASSERT_TRUE(started) << logOf(log).toStdString();
  ASSERT_NE(server.port(), 0) << logOf(log).toStdString();
  EXPECT_EQ(post(server.port(), "/v1/auth/anonymous", ordered_json::object()).status, 200);
}

TEST_F(CloudServerProcessTest, WaitsForAReadOnlyDatabaseToTakeWritesAgain) {
  const std::string name = m_databaseUrl.substr(m_databaseUrl.rfind('=') + 1);
  PgConnection admin(PostgresFixture::instance().databaseUrl("postgres"));
  admin.exec("ALTER DATABASE " + name + " SET default_transaction_read_only = on");
  const QString log = m_folder.path() + "/server.log";
  bool writable = false;
  ServerProcess server(
      m_databaseUrl, m_keyFile, m_folder.path(), {},
      {.logFile = log, .whileStarting = [&](ServerProcess&) {
         if (!writable && logOf(log).contains(kWaitingMessage)) {
           admin.exec("ALTER DATABASE " + name + " RESET default_transaction_read_only");
           writable = true;
         }
       }});
  ASSERT_TRUE(writable) << logOf(log).toStdString();
  ASSERT_NE(server.port(), 0) << logOf(log).toStdString();
  EXPECT_EQ(post(server.port(), "/v1/auth/anonymous", ordered_json::object()).status, 200);
}

TEST_F(CloudServerProcessTest, StopsCleanlyWhileWaitingForTheDatabase) {
  // A socket folder no cluster listens in.
  const std::string nowhere =
      "host=" + m_folder.path().toStdString() + " port=5432 user=meridale dbname=postgres";
  const QString log = m_folder.path() + "/server.log";
  bool stopped = false;
  ServerProcess server(nowhere, m_keyFile, m_folder.path(), {},
                       {.logFile = log, .whileStarting = [&](ServerProcess& starting) {
                          if (!stopped && logOf(log).contains(kWaitingMessage)) {
                            ::kill(pid_t(starting.pid()), SIGTERM);
                            stopped = true;
                          }
                        }});
  EXPECT_TRUE(stopped);
  EXPECT_EQ(server.port(), 0);
  EXPECT_EQ(server.exitCode(), 0) << logOf(log).toStdString();
}

TEST_F(CloudServerProcessTest, AServingServerEndsCleanlyOnSigterm) {
  ServerProcess server(m_databaseUrl, m_keyFile, m_folder.path());
  ASSERT_NE(server.port(), 0);
  ::kill(pid_t(server.pid()), SIGTERM);
  EXPECT_EQ(server.exitCode(), 0);
}

// A server set up for real mail: its start and its stop log nothing but what they mean to.
TEST_F(CloudServerProcessTest, StartsAndStopsQuietlyWithANamedMailSender) {
  const QString log = m_folder.path() + "/mail-sender.log";
  ServerProcess server(m_databaseUrl, m_keyFile, m_folder.path(),
                       {"--mail-folder", "", "--smtp-url", "smtp://127.0.0.1:9", "--mail-from",
                        "Meridale <no-reply@example.com>"},
                       {.logFile = log});
  ASSERT_NE(server.port(), 0) << logOf(log).toStdString();
  ::kill(pid_t(server.pid()), SIGTERM);
  EXPECT_EQ(server.exitCode(), 0);
  const QByteArray written = logOf(log);
  EXPECT_FALSE(written.contains("QDir::mkpath")) << written.toStdString();
  EXPECT_FALSE(written.contains("killTimer")) << written.toStdString();
}

// Asked by deploy scripts before anything is set up: no database, no key.
TEST(CloudServerCommandLineTest, PrintsItsVersionAndExits) {
  QProcess process;
  process.start(MERIDALE_CLOUD_SERVER_BINARY, {"--version"});
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.readAllStandardOutput().trimmed(),
            QByteArray("meridale-cloud " MERIDALE_VERSION));
}

TEST_F(CloudServerProcessTest, RefusesAMailSenderThatIsNoAddressAtStart) {
  const QString log = m_folder.path() + "/bad-sender.log";
  ServerProcess server(m_databaseUrl, m_keyFile, m_folder.path(),
                       {"--mail-from", "Meridale no-reply"}, {.logFile = log});
  EXPECT_EQ(server.port(), 0);
  EXPECT_EQ(server.exitCode(), 1);
  EXPECT_TRUE(logOf(log).contains("mail sender")) << logOf(log).toStdString();
}

}  // namespace
}  // namespace meridale
