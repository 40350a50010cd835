/*
 * Starts the real server on a free loopback port and talks to it over a socket in the same thread.
 * The fixture supplies what the auth layer and document store would: a set of deleted accounts and
 * a map of reminders, which the server's callbacks look up when asked. tokenFor signs an identity
 * token, post builds a request around it and exchange returns the status with the parsed body.
 * Tests then look at the reply, the stored bindings, the log and, for cancelled reminders, the
 * messages that EmbeddedMessaging devices receive.
 */
#include "platform/app_server/embedded_app_server.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

#include "platform/auth/id_token.h"
#include "platform/document_store/document_store_error.h"
#include "platform/messaging/embedded_messaging.h"
#include "platform/messaging/tests/permission_only_notifications.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

const QByteArray kServerKey = "test-signing-key-0123456789abcdef";

struct Answer {
  int status = 0;
  ordered_json body;
};

// Members are destroyed in reverse order: the server comes last so that it goes first, while the
// containers its callbacks read still exist.
struct EmbeddedAppServerTest : ::testing::Test {
  EmbeddedAppServerTest() { EXPECT_TRUE(server.listen()); }

  // The token lasts 3600 seconds, so a 401 for a deleted account does not come from expiry.
  static std::string tokenFor(const std::string& uid, const QByteArray& key = kServerKey) {
    return IdToken::sign({{"sub", uid}, {"exp", QDateTime::currentSecsSinceEpoch() + 3600}}, key);
  }
  // Sends raw bytes and reads the whole answer (the server closes after it).
  Answer exchange(const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.origin().port());
    // This wait runs no server code; the system completes the connection while the server is
    // merely listening.
    EXPECT_TRUE(socket.waitForConnected(2000));
    socket.write(request);
    QByteArray reply;
    (void)QTest::qWaitFor(
        [&] {
          // qWaitFor processes events between its checks, which the server in this thread needs to
          // read and answer.
          reply += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    reply += socket.readAll();
    Answer answer;
    // "HTTP/1.1 " takes nine characters, so the digits start at index 9. Without a reply the
    // status is 0, and the body is a discarded value, not an exception.
    answer.status = reply.mid(9, 3).toInt();
    answer.body =
        ordered_json::parse(reply.mid(reply.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    return answer;
  }
  // The query string goes with each request built here, so routing must ignore it. An empty bearer
  // leaves the header out.
  Answer post(const QString& path, const QByteArray& body, const std::string& bearer) {
    QByteArray request = "POST /" + path.toUtf8() + "?sandbox=false HTTP/1.1\r\nHost: x\r\n";
    if (!bearer.empty())
      request += "Authorization: Bearer " + QByteArray::fromStdString(bearer) + "\r\n";
    request +=
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n" + body;
    return exchange(request);
  }

  QTemporaryDir dir{test::tempRoot() + "/app-server-XXXXXX"};
  test::LogCapture logs{false};
  std::set<std::string> deletedAccounts;
  // The reminder documents, readable by the user they name.
  std::map<std::string, ordered_json> reminders;
  // Tests reuse these to start a second server, over the same database or a changed path.
  EmbeddedAppServer::Options options{
      .databasePath = dir.path() + "/cloud/push_bindings.sqlite",
      .signingKey = kServerKey,
      .accountExists = [this](const std::string& uid) { return !deletedAccounts.contains(uid); },
      .hubPath = dir.path() + "/cloud/push_hub.sqlite",
      .readDocument = [this](const std::string& uid, const std::string& collection,
                             const std::string& id) -> std::optional<ordered_json> {
        EXPECT_EQ(collection, "reminders");
        const auto found = reminders.find(id);
        if (found == reminders.end()) return std::nullopt;
        // Stands for the store's access rules: a refusal must differ from a missing document, as
        // the server answers 403 and 404.
        if (found->second["userId"] != uid)
          throw DocumentStoreError(DocumentStoreError::kPermissionDenied, "not yours");
        return found->second;
      }};
  EmbeddedAppServer server{options};
};

TEST_F(EmbeddedAppServerTest, RefusesWhatIsNotAnAuthenticatedJsonPost) {
  const std::string valid = tokenFor("user-1");
  const struct {
    const char* name;
    QByteArray raw;  // sent as is when given
    QByteArray body;
    std::string bearer;
    int status;
  } cases[] = {
      {"no token", {}, R"({"token":"t"})", "", 401},
      {"forged token", {}, R"({"token":"t"})", tokenFor("user-1", "another key"), 401},
      {"not a token", {}, R"({"token":"t"})", "abc.def", 401},
      {"a list", {}, "[1]", valid, 400},
      {"not JSON", {}, "{", valid, 400},
      {"a GET", "GET /notifications/register HTTP/1.1\r\n\r\n", {}, valid, 405},
      {"too large",
       "POST /notifications/register HTTP/1.1\r\nContent-Length: 70000\r\n\r\n",
       {},
       valid,
       413},
  };
  // The raw requests carry no token and still get 405 or 413, since method and size are checked
  // first. The large one sends only its headers: the announced 70000 bytes exceed 65536, so no
  // body is awaited.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer =
        c.raw.isEmpty() ? post("notifications/register", c.body, c.bearer) : exchange(c.raw);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(answer.body.is_object());
  }
  EXPECT_EQ(post("nowhere", "{}", valid).status, 404);
  // None of the refused registrations may have stored its token.
  EXPECT_FALSE(server.bindingOf("t"));
}

TEST_F(EmbeddedAppServerTest, BindsTokensToTheBearerAndReleasesThem) {
  const QByteArray body =
      R"({"token":"tok-1","apnsToken":null,"installId":"i1","deviceInfo":{"os":"linux"}})";
  Answer answer = post("notifications/register", body, tokenFor("user-1"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, (ordered_json{{"reassigned", false}}));
  EXPECT_EQ(server.bindingOf("tok-1"), "user-1");
  // The same user again is no reassignment; only another user makes it true.
  EXPECT_EQ(post("notifications/register", body, tokenFor("user-1")).body["reassigned"], false);
  EXPECT_EQ(post("notifications/register", body, tokenFor("user-2")).body["reassigned"], true);
  EXPECT_EQ(server.bindingOf("tok-1"), "user-2");

  // user-1 releases a token now bound to user-2, since holding it is enough. Of the three entries
  // one is bound, one unknown and one not a text, so removed is 1.
  answer =
      post("notifications/unregister", R"({"tokens":["tok-1","unknown",3]})", tokenFor("user-1"));
  EXPECT_EQ(answer.body, (ordered_json{{"removed", 1}}));
  EXPECT_FALSE(server.bindingOf("tok-1"));
  // Device tokens must not reach the log.
  for (const QString& line : logs.messages()) EXPECT_FALSE(line.contains("tok-1"));
}

// Devices register again at every start: a damaged file is set aside, never a dead end.
TEST_F(EmbeddedAppServerTest, ADamagedBindingsFileIsSetAsideOnce) {
  auto damaged = options;
  damaged.databasePath = dir.path() + "/damaged/push_bindings.sqlite";
  QDir().mkpath(dir.path() + "/damaged");
  QFile file(damaged.databasePath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Not a SQLite header, so the file cannot be read as a database.
  file.write(QByteArray(8192, 'x'));
  file.close();
  // The first start moves the file away and creates a fresh one; the second can open that one, so
  // there is one copy and one warning.
  for (int start = 0; start < 2; ++start) {
    EmbeddedAppServer reopened(damaged);
    ASSERT_TRUE(reopened.listen());
    EXPECT_FALSE(reopened.bindingOf("tok-1"));
  }
  EXPECT_TRUE(QFile::exists(damaged.databasePath + ".corrupt-1"));
  EXPECT_FALSE(QFile::exists(damaged.databasePath + ".corrupt-2"));
  EXPECT_EQ(logs.at(LogLevel::warning)
                .count("Set aside a damaged push bindings database; devices register again."),
            1);
}

TEST_F(EmbeddedAppServerTest, DropsTheBindingsOfDeletedAccounts) {
  const auto registerToken = [&](const char* token, const std::string& uid) {
    return post("notifications/register", QByteArray(R"({"token":")") + token + R"("})",
                tokenFor(uid))
        .status;
  };
  ASSERT_EQ(registerToken("tok-1", "user-1"), 200);
  ASSERT_EQ(registerToken("tok-2", "user-2"), 200);
  ASSERT_EQ(registerToken("tok-3", "user-3"), 200);

  deletedAccounts.insert("user-1");
  EXPECT_EQ(registerToken("tok-4", "user-3"), 200);
  EXPECT_FALSE(server.bindingOf("tok-1")) << "dropped at the next request of anyone";
  EXPECT_EQ(server.bindingOf("tok-2"), "user-2");
  EXPECT_EQ(registerToken("tok-1", "user-1"), 401) << "its identity token is still valid";
  EXPECT_FALSE(server.bindingOf("tok-1"));

  // Deleted while this device's server was not running: dropped when it starts.
  deletedAccounts.insert("user-2");
  // No request followed the deletion, so the row of user-2 is still in the file when this server
  // opens it, and listen has to remove it.
  EmbeddedAppServer restarted{options};
  ASSERT_TRUE(restarted.listen());
  EXPECT_FALSE(restarted.bindingOf("tok-2"));
  EXPECT_EQ(restarted.bindingOf("tok-3"), "user-3");
}

TEST_F(EmbeddedAppServerTest, KeepsBindingsWhenTheAccountsCannotBeRead) {
  ASSERT_EQ(post("notifications/register", R"({"token":"tok-1"})", tokenFor("user-1")).status, 200);
  // The callback throws for each uid. Listening must still succeed, and the unknown state must
  // count as an existing account, or the binding would be lost.
  EmbeddedAppServer unsure{{.databasePath = options.databasePath,
                            .signingKey = kServerKey,
                            .accountExists = [](const std::string&) -> bool {
                              throw std::runtime_error("auth database locked");
                            }}};
  ASSERT_TRUE(unsure.listen());
  EXPECT_EQ(unsure.bindingOf("tok-1"), "user-1");
}

TEST_F(EmbeddedAppServerTest, CancelsAReminderOnTheOtherDevicesOfItsUser) {
  test::PermissionOnlyNotifications permission;
  // Each device has its own file but shares the hub, through which the server's message reaches
  // it.
  const auto device = [&](const char* name) {
    return std::make_unique<EmbeddedMessaging>(
        EmbeddedMessaging::Options{.hubPath = options.hubPath,
                                   .devicePath = dir.path() + "/" + name + ".sqlite",
                                   .notifications = &permission,
                                   .pollIntervalMs = 20,
                                   .isActive = [] { return true; }});
  };
  auto bound = device("bound");
  auto excluded = device("excluded");
  auto unbound = device("unbound");
  auto otherUsers = device("other");
  std::map<std::string, std::string> tokens;
  for (auto& [name, messaging] :
       {std::pair{"bound", bound.get()}, std::pair{"excluded", excluded.get()},
        std::pair{"unbound", unbound.get()}, std::pair{"other", otherUsers.get()}})
    tokens[name] = *test::runTask(messaging->getToken());
  // A failed ASSERT_EQ returns from this lambda only, not from the test.
  const auto bind = [&](const std::string& token, const std::string& uid) {
    ASSERT_EQ(post("notifications/register",
                   QByteArray::fromStdString(ordered_json{{"token", token}}.dump()), tokenFor(uid))
                  .status,
              200);
  };
  bind(tokens["bound"], "user-1");
  bind(tokens["excluded"], "user-1");
  bind(tokens["other"], "user-2");
  reminders["r1"] = {
      {"userId", "user-1"},
      {"scheduledLocallyBy",
       {tokens["bound"], tokens["excluded"], tokens["unbound"], tokens["other"], tokens["bound"]}}};
  // Belongs to user-2, so user-1 gets 403 for it.
  reminders["r2"] = {{"userId", "user-2"}, {"scheduledLocallyBy", {tokens["other"]}}};
  // The spies are connected before the request, as they record only signals emitted afterwards.
  QSignalSpy received(bound.get(), &MessagingService::foregroundMessage);
  QSignalSpy elsewhere(excluded.get(), &MessagingService::foregroundMessage);

  const QByteArray body = QByteArray::fromStdString(
      ordered_json{{"reminderId", "r1"}, {"excludeToken", tokens["excluded"]}}.dump());
  const Answer answer = post("reminders/cancel", body, tokenFor("user-1"));
  EXPECT_EQ(answer.status, 200);
  // Going through the list: bound gets the message, excluded is named in the request, unbound has
  // no binding, other belongs to user-2 and the second bound is a repeat, so sent is 1.
  EXPECT_EQ(answer.body, (ordered_json{{"sent", 1}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 2000));
  // The message's data field is itself JSON text, so it is parsed a second time.
  EXPECT_EQ(
      ordered_json::parse(received[0][0].value<RemoteMessage>().data["data"].get<std::string>()),
      (ordered_json{{"type", "reminder-cancel"}, {"userId", "user-1"}, {"reminderId", "r1"}}));

  const struct {
    const char* name;
    ordered_json body;
    int status;
  } refused[] = {
      {"another user's reminder", {{"reminderId", "r2"}}, 403},
      {"a missing reminder", {{"reminderId", "gone"}}, 404},
      {"no id", {{"excludeToken", "x"}}, 400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(post("reminders/cancel", QByteArray::fromStdString(c.body.dump()), tokenFor("user-1"))
                  .status,
              c.status);
  }
  // Gives a wrongly sent message time to arrive: 100 ms is about five polls of 20 ms. Without it
  // the counts below could pass too early.
  QTest::qWait(100);
  EXPECT_EQ(received.size(), 1);
  EXPECT_EQ(elsewhere.size(), 0);
  for (const QString& line : logs.messages())
    for (const auto& [name, token] : tokens)
      EXPECT_FALSE(line.contains(QString::fromStdString(token)));
}

// Private network addresses are refused too, so another machine on the same network gets no
// access.
TEST(EmbeddedAppServerPeerTest, OnlyLoopbackPeersMayTalk) {
  EXPECT_TRUE(EmbeddedAppServer::isAllowedPeer(QHostAddress::LocalHost));
  EXPECT_TRUE(EmbeddedAppServer::isAllowedPeer(QHostAddress::LocalHostIPv6));
  EXPECT_FALSE(EmbeddedAppServer::isAllowedPeer(QHostAddress("192.168.1.20")));
  EXPECT_FALSE(EmbeddedAppServer::isAllowedPeer(QHostAddress("10.0.0.1")));
}

}  // namespace
}  // namespace meridale
