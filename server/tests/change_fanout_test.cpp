/*
 * Checks that servers sharing one database act as one: an account or session ended elsewhere loses
 * its sockets and tokens here too, and listeners keep up when the change log is trimmed. A typical
 * test lets a TestDevice say hello, ends its account or session through a second server or by
 * plain SQL, and waits for the device to be told. The hello has to succeed before the ending step,
 * or the token would be refused at the door and the fan-out would go unchecked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

class ChangeFanoutTest : public CloudServerTest {
 protected:
  // Another server on the same database, as behind a load balancer.
  std::unique_ptr<CloudServer> anotherServer(long long keptChanges = 10'000) {
    // Both servers need the same signing key and database, or an identity token issued by one
    // would not be good on the other. The mail folder and the clock are shared as well, so a test
    // finds every mail in one place and moves time for both.
    return std::make_unique<CloudServer>(CloudServer::Options{.databaseUrl = m_databaseUrl,
                                                              .signingKey = kTestSigningKey,
                                                              .mailFolder = m_mail.path(),
                                                              .passwordIterations = 1000,
                                                              .keptChanges = keptChanges,
                                                              .nowMs = [this] { return m_now; }});
  }

  // A new anonymous account on the server at `at`: its uid, identity and session tokens.
  struct Account {
    std::string uid;
    std::string idToken;
    // Auth calls such as delete take the session token, while hello and the document calls take
    // the identity token.
    std::string sessionToken;
  };
  static Account anonymousAt(quint16 at) {
    const auto answer = post(at, "/v1/auth/anonymous", ordered_json::object());
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return {answer.body["user"]["uid"].get<std::string>(),
            answer.body["idToken"].get<std::string>(),
            answer.body["sessionToken"].get<std::string>()};
  }

  // The device's next message, when it is the end of its identity.
  static bool toldToSignInAgain(TestDevice& device) {
    // A refused listen also arrives as an error but names its target; an error without one is
    // about the device's identity as a whole.
    const auto error = device.next("error", 5000);
    return error && (*error)["code"] == "unauthenticated" && !error->contains("target");
  }
};

TEST_F(ChangeFanoutTest, DeletedAccountEndsItsSocketsOnEveryServer) {
  const auto other = anotherServer();
  const Account account = anonymousAt(other->port());
  const Account bystander = anonymousAt(port());
  TestDevice device(port());
  TestDevice unaffected(port());
  ASSERT_TRUE(device.hello(account.idToken));
  ASSERT_TRUE(unaffected.hello(bystander.idToken));
  // The snapshot shows that the listener is in place before the account goes, so the deletion
  // meets a working socket.
  device.send({{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", account.uid}});
  ASSERT_TRUE(device.next("snapshot"));

  // Deleted through the other server; the device sends nothing and is still told.
  ASSERT_EQ(post(other->port(), "/v1/auth/delete", {{"sessionToken", account.sessionToken}}).status,
            200);
  EXPECT_TRUE(toldToSignInAgain(device));
  unaffected.send(
      {{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", bystander.uid}});
  EXPECT_TRUE(unaffected.next("snapshot"));
}

TEST_F(ChangeFanoutTest, DeletionUnheardWhileDisconnectedIsFoundOnReconnect) {
  const Account account = anonymousAt(port());
  TestDevice device(port());
  ASSERT_TRUE(device.hello(account.idToken));
  // The server's notification connection drops; the deletion's announcement is lost with it.
  PgConnection admin(m_databaseUrl);
  // pg_stat_activity shows the last statement of each session, so the pattern picks the connection
  // that waits for notifications. The database name spares other databases on the same cluster,
  // and pg_backend_pid() spares the admin session itself. The cut must come before the delete, or
  // the announcement could still get through.
  admin.exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
      " AND pid <> pg_backend_pid() AND query LIKE 'LISTEN%'");
  admin.exec("DELETE FROM users WHERE uid = $1", {account.uid});
  EXPECT_TRUE(toldToSignInAgain(device));
}

TEST_F(ChangeFanoutTest, ListenersReadAfreshWhenTheLogWasTrimmedPastThem) {
  const Account account = anonymousAt(port());
  TestDevice device(port());
  ASSERT_TRUE(device.hello(account.idToken));
  device.send({{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", account.uid}});
  ASSERT_TRUE(device.next("snapshot"));

  // Written and trimmed before this server reads the log: the account's change is gone from
  // it, and only later ones remain.
  PgConnection writer(m_databaseUrl);
  DocumentStorage storage(writer);
  // The four writes and the trim follow each other with no wait on the device in between. A wait
  // would give the server time to read the account's change from the log, and the case under test
  // would not arise.
  DocumentWrite write;
  write.kind = DocumentWrite::Kind::set;
  write.collection = "accounts";
  write.id = account.uid;
  write.data = {{"n", 1}};
  ASSERT_FALSE(storage.apply(account.uid, "elsewhere", 1, write).error);
  write.collection = "entities";
  for (long long s = 2; s <= 4; ++s)
    ASSERT_FALSE(storage.apply(account.uid, "elsewhere", s, write).error);
  storage.trimChanges(2);

  // The log no longer holds the account's change, so this data has to come from reading the
  // document again.
  const auto snapshot = device.next("snapshot");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ((*snapshot)["target"], 1);
  EXPECT_EQ((*snapshot)["data"], (ordered_json{{"n", 1}}));
}

TEST_F(ChangeFanoutTest, KeepsOnlyTheLastChangesAsWritesGoOn) {
  // The fixture's server is replaced, not joined: signUp, write and get use m_server's port, so
  // they now reach the server that keeps 3 changes, and the first one no longer runs beside it.
  m_server = anotherServer(3);
  const auto [uid, token] = signUp();
  for (int i = 1; i <= 10; ++i)
    ASSERT_EQ(write(token, i, setOf("accounts", uid, {{"n", i}})).status, 200);
  PgConnection db(m_databaseUrl);
  const auto kept = [&] { return db.exec("SELECT count(*) FROM changes").integer(0, 0); };
  // The trim runs with the server's once-a-second catch-up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kept() <= 3; }, 5000)) << kept();
  // Trimming takes changes, not documents: the result of the tenth write is still there to read.
  EXPECT_EQ(get(token, "accounts", uid).body["data"], (ordered_json{{"n", 10}}));
}

TEST_F(ChangeFanoutTest, SignOutEndsThatSessionOnEveryServerAndLeavesTheOthers) {
  const auto other = anotherServer();
  const ordered_json credentials = {{"email", "ann@example.org"}, {"password", "secret-1"}};
  // Sign-up opens the first session and sign-in a second one of the same account, each with tokens
  // of its own.
  const auto laptop = post(port(), "/v1/auth/signUp", credentials);
  const auto desktop = post(port(), "/v1/auth/signIn", credentials);
  ASSERT_EQ(desktop.status, 200) << desktop.body.dump();
  const std::string uid = laptop.body["user"]["uid"].get<std::string>();
  const std::string laptopToken = laptop.body["idToken"].get<std::string>();
  const std::string desktopToken = desktop.body["idToken"].get<std::string>();
  TestDevice laptopSocket(port());
  TestDevice desktopSocket(port());
  ASSERT_TRUE(laptopSocket.hello(laptopToken));
  ASSERT_TRUE(desktopSocket.hello(desktopToken));

  // Signed out through the other server: that session's token and socket end at once.
  ASSERT_EQ(post(other->port(), "/v1/auth/signOut", {{"sessionToken", laptop.body["sessionToken"]}})
                .status,
            200);
  EXPECT_TRUE(toldToSignInAgain(laptopSocket));
  // The account still exists and the clock has not moved, so the token is refused for its ended
  // session alone.
  EXPECT_EQ(get(laptopToken, "accounts", uid).status, 401);
  EXPECT_EQ(write(laptopToken, 1, setOf("accounts", uid, {{"a", 1}})).status, 401);
  TestDevice again(port());
  again.send({{"type", "hello"}, {"token", laptopToken}, {"clientId", "device-2"}});
  EXPECT_TRUE(again.next("error").has_value());

  // The account's other session goes on.
  EXPECT_EQ(get(desktopToken, "accounts", uid).status, 200);
  desktopSocket.send({{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", uid}});
  EXPECT_TRUE(desktopSocket.next("snapshot"));
}

TEST_F(ChangeFanoutTest, PasswordResetEndsEverySessionOfTheAccountOnly) {
  const auto other = anotherServer();
  const auto account =
      post(port(), "/v1/auth/signUp", {{"email", "ann@example.org"}, {"password", "secret-1"}});
  const Account bystander = anonymousAt(port());
  const std::string uid = account.body["user"]["uid"].get<std::string>();
  const std::string token = account.body["idToken"].get<std::string>();
  TestDevice device(port());
  TestDevice unaffected(port());
  ASSERT_TRUE(device.hello(token));
  ASSERT_TRUE(unaffected.hello(bystander.idToken));

  ASSERT_EQ(post(port(), "/v1/auth/sendReset", {{"email", "ann@example.org"}}).status, 200);
  const auto mails = QDir(m_mail.path()).entryList(QDir::Files);
  ASSERT_EQ(mails.size(), 1);
  QFile mail(m_mail.filePath(mails.front()));
  ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
  // Takes what follows the marker up to the end of that line, so a line ending in "oobCode=abc"
  // gives "abc".
  const std::string code = QString::fromUtf8(mail.readAll())
                               .section("oobCode=", 1)
                               .section('\n', 0, 0)
                               .trimmed()
                               .toStdString();
  // The code was asked for on one server and is spent on the other, so it cannot live in one
  // server's memory alone.
  ASSERT_EQ(
      post(other->port(), "/v1/auth/confirmReset", {{"code", code}, {"newPassword", "secret-2"}})
          .status,
      200);

  EXPECT_TRUE(toldToSignInAgain(device));
  EXPECT_EQ(get(token, "accounts", uid).status, 401);
  unaffected.send(
      {{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", bystander.uid}});
  EXPECT_TRUE(unaffected.next("snapshot"));
  EXPECT_EQ(get(bystander.idToken, "accounts", bystander.uid).status, 200);
}

TEST_F(ChangeFanoutTest, SessionEndedUnheardWhileDisconnectedIsFoundOnReconnect) {
  const Account account = anonymousAt(port());
  TestDevice device(port());
  ASSERT_TRUE(device.hello(account.idToken));
  PgConnection admin(m_databaseUrl);
  admin.exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
      " AND pid <> pg_backend_pid() AND query LIKE 'LISTEN%'");
  // The user's row stays, unlike in the deletion test, so after reconnecting the server has to
  // look for the session and not just for the account.
  admin.exec("DELETE FROM sessions WHERE uid = $1", {account.uid});
  EXPECT_TRUE(toldToSignInAgain(device));
}

}  // namespace
}  // namespace meridale
