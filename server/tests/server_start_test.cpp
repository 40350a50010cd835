#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "server/cloud_server.h"
#include "server/document_storage.h"
#include "server/log_limiter.h"
#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

DocumentStorage::PendingWrite accountWrite(const std::string& uid, long long sequence) {
  // Each account's own client, so every write applies.
  DocumentWrite write;
  write.kind = DocumentWrite::Kind::merge;
  write.collection = "accounts";
  write.id = uid;
  write.data = {{"n", sequence}};
  return {uid, "writer-" + uid, sequence, write};
}

CloudServer::Options serverOn(const std::string& databaseUrl, const QString& mailFolder) {
  return {.databaseUrl = databaseUrl,
          .signingKey = kTestSigningKey,
          .mailFolder = mailFolder,
          .passwordIterations = 1000,
          .databaseThreads = 2,
          .authThreads = 1};
}

// A restart under load: servers start one after another while batches of writes run on the
// same tables. None may meet a deadlock or a lock it waits for, and no batch may fail.
TEST(ServerStartTest, AServerStartingWhileAnotherWritesNeitherDeadlocksNorFailsTheBatch) {
  const std::string url = PostgresFixture::instance().createDatabase();
  QTemporaryDir mail;
  // The schema as a running server left it.
  CloudServer first(serverOn(url, mail.path()));
  std::atomic<bool> writing = true;
  std::atomic<int> failedWrites = 0;
  std::atomic<int> batches = 0;
  // Writers as several servers' writer threads would run them, each on accounts of its own.
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w)
    writers.emplace_back([&, w] {
      PgConnection db(url);
      DocumentStorage storage(db, {}, {}, SchemaStep::done);
      for (long long sequence = 1; writing; ++sequence) {
        std::vector<DocumentStorage::PendingWrite> writes;
        for (int i = 0; i < 16; ++i)
          writes.push_back(accountWrite("u" + std::to_string(w * 100 + i), sequence));
        for (const auto& answer : storage.applyAll(writes))
          if (answer.error) ++failedWrites;
        ++batches;
      }
    });
  // Every start's schema step, and whole servers.
  int started = 0;
  std::string failure;
  for (int i = 0; i < 16 && failure.empty(); ++i) {
    try {
      if (i % 8 == 7) {
        CloudServer next(serverOn(url, mail.path()));
      } else {
        PgConnection db(url);
        DocumentStorage storage(db);
      }
      ++started;
    } catch (const PgError& error) {
      failure = error.sqlState() + " " + error.what();
    }
  }
  writing = false;
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(started, 16);
  EXPECT_EQ(failedWrites, 0);
  EXPECT_GT(batches, 0);
}

// A read-only database is one to wait for at start; sign-in on one is "unavailable" (503).
TEST(ServerStartTest, AReadOnlyDatabaseIsWaitedForAndAnswersSignInUnavailable) {
  const std::string url = PostgresFixture::instance().createDatabase();
  QTemporaryDir mail;
  CloudServer running(serverOn(url, mail.path()));
  // A device that came back once: its account is marked used, so renewals write nothing more.
  const auto session = post(running.port(), "/v1/auth/anonymous", ordered_json::object())
                           .body["sessionToken"]
                           .get<std::string>();
  ASSERT_EQ(post(running.port(), "/v1/auth/token", {{"sessionToken", session}}).status, 200);
  const std::string name = url.substr(url.rfind('=') + 1);
  PgConnection admin(PostgresFixture::instance().databaseUrl("postgres"));
  admin.exec("ALTER DATABASE " + name + " SET default_transaction_read_only = on");
  // Connections opened from now on take no writes.
  try {
    CloudServer next(serverOn(url, mail.path()));
    ADD_FAILURE() << "a server started on a read-only database";
  } catch (const PgError& error) {
    EXPECT_TRUE(isWorthWaitingFor(error)) << error.sqlState() << " " << error.what();
  }
  PgConnection readOnly(url);
  try {
    readOnly.exec("CREATE TABLE t (x int)");
    ADD_FAILURE() << "the database took a write";
  } catch (const PgError& error) {
    EXPECT_TRUE(isWorthWaitingFor(error)) << error.sqlState();
  }
  // The running server's connections are opened again as the database drops them.
  admin.exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND pid <> "
      "pg_backend_pid()",
      {name});
  HttpAnswer answer;
  for (int i = 0; i < 3; ++i) {
    answer = post(running.port(), "/v1/auth/anonymous", ordered_json::object());
    if (answer.status != 503 || answer.body["error"]["code"] == "unavailable") break;
  }
  EXPECT_EQ(answer.status, 503) << answer.body.dump();
  EXPECT_EQ(answer.body["error"]["code"], "unavailable");
  // Reads go on.
  HttpAnswer renewed;
  for (int i = 0; i < 3; ++i)
    if ((renewed = post(running.port(), "/v1/auth/token", {{"sessionToken", session}})).status ==
        200)
      break;
  EXPECT_EQ(renewed.status, 200) << renewed.body.dump();
  admin.exec("ALTER DATABASE " + name + " RESET default_transaction_read_only");
}

TEST(ServerStartTest, KindsOfDatabaseErrorsAreEachWorthWaitingForOrNot) {
  const struct {
    const char* state;
    bool wait;
  } cases[] = {{"", true},       {"08006", true}, {"53100", true}, {"57P01", true},
               {"40P01", true},  {"55P03", true}, {"25006", true}, {"42601", false},
               {"23505", false}, {"22P02", false}};
  for (const auto& c : cases)
    EXPECT_EQ(isWorthWaitingFor(PgError("x", c.state)), c.wait) << c.state;
}

// A full database fails every request: its log takes one line of each kind a minute.
TEST(ServerStartTest, RepeatedDatabaseErrorsLogOneLinePerKindAMinute) {
  LogLimiter limiter(60'000);
  EXPECT_EQ(limiter.admit("53100", 0), 0);
  for (int i = 1; i <= 1000; ++i) EXPECT_FALSE(limiter.admit("53100", i * 10));
  EXPECT_EQ(limiter.admit("25006", 10'000), 0) << "another kind has a line of its own";
  EXPECT_FALSE(limiter.admit("53100", 59'999));
  EXPECT_EQ(limiter.admit("53100", 60'000), 1001) << "the next line tells how many were held";
  EXPECT_FALSE(limiter.admit("53100", 60'001));

  static int lines = 0;
  const auto previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("database error 53100")) ++lines;
      });
  for (int i = 0; i < 500; ++i)
    logPgError(PgError("could not extend file: No space left", "53100"));
  qInstallMessageHandler(previous);
  EXPECT_LE(lines, 1) << "another test may have had this kind's line this minute";
}

}  // namespace
}  // namespace meridale
