#include <gtest/gtest.h>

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

  const auto snapshot = device.next("snapshot");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ((*snapshot)["target"], 1);
  EXPECT_EQ((*snapshot)["data"], (ordered_json{{"n", 1}}));
}

TEST_F(ChangeFanoutTest, KeepsOnlyTheLastChangesAsWritesGoOn) {
  m_server = anotherServer(3);
  const auto [uid, token] = signUp();
  for (int i = 1; i <= 10; ++i)
    ASSERT_EQ(write(token, i, setOf("accounts", uid, {{"n", i}})).status, 200);
  PgConnection db(m_databaseUrl);
  const auto kept = [&] { return db.exec("SELECT count(*) FROM changes").integer(0, 0); };
  // The trim runs with the server's once-a-second catch-up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kept() <= 3; }, 5000)) << kept();
  EXPECT_EQ(get(token, "accounts", uid).body["data"], (ordered_json{{"n", 10}}));
}

}  // namespace
}  // namespace meridale
