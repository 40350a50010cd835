#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "server/cloud_server.h"
#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"
#include "server/tests/cloud_test_client.h"
#include "server/tests/postgres_fixture.h"
#include "tests/support/smtp_sink.h"

namespace meridale {
namespace {

// A server with a mail server: its mails are queued in the database and go out over SMTP.
class MailQueueTest : public testing::Test {
 protected:
  using ordered_json = nlohmann::ordered_json;

  void SetUp() override {
    m_databaseUrl = PostgresFixture::instance().createDatabase();
    CloudServer::Options options{.databaseUrl = m_databaseUrl,
                                 .signingKey = kTestSigningKey,
                                 .passwordIterations = 1000,
                                 .nowMs = [this] { return m_now; }};
    options.mail.smtpUrl = m_sink.url();
    options.mail.from = "accounts@meridale.test";
    m_server = std::make_unique<CloudServer>(std::move(options));
    m_db = std::make_unique<PgConnection>(m_databaseUrl);
  }

  std::string signUp(const std::string& email) {
    const auto answer =
        post(m_server->port(), "/v1/auth/signUp", {{"email", email}, {"password", "secret1"}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body.value("sessionToken", std::string());
  }

  void sendVerification(const std::string& session) {
    const auto answer =
        post(m_server->port(), "/v1/auth/sendVerification", {{"sessionToken", session}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
  }

  long long queued() { return m_db->exec("SELECT count(*) FROM mail_queue").integer(0, 0); }

  test::SmtpSink m_sink;
  std::string m_databaseUrl;
  qint64 m_now = 1'700'000'000'000;
  std::unique_ptr<CloudServer> m_server;
  std::unique_ptr<PgConnection> m_db;
};

TEST_F(MailQueueTest, AVerificationMailGoesOutAndLeavesTheQueue) {
  sendVerification(signUp("ann@example.org"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 1; }, 20000));
  const test::SmtpSink::Mail& mail = m_sink.mails()[0];
  EXPECT_EQ(mail.from, "<accounts@meridale.test>");
  EXPECT_EQ(mail.recipients, std::vector<QByteArray>{"<ann@example.org>"});
  EXPECT_TRUE(mail.actionLink().contains("mode=verifyEmail&oobCode="));
  EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
}

TEST_F(MailQueueTest, ARefusedMailIsTriedAgainLater) {
  m_sink.setRefusing(true);
  const std::string session = signUp("ann@example.org");
  sendVerification(session);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return m_db->exec("SELECT attempts FROM mail_queue").text(0, 0) == "1"; }, 20000));
  EXPECT_EQ(m_sink.mails().size(), 0u);
  // The waiting mail's link is no use to whoever reads the database.
  const PgResult row = m_db->exec("SELECT sealed_text || sealed_html FROM mail_queue");
  EXPECT_EQ(row.text(0, 0).find("oobCode"), std::string::npos);

  // Not before its pause: a new mail's round leaves it waiting.
  m_sink.setRefusing(false);
  sendVerification(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 1; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 1; }, 5000)) << "the refused one waits";
  m_now += 31'000;
  sendVerification(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 3; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
}

}  // namespace
}  // namespace meridale
